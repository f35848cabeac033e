// Beat clock, cue engine, result and grading, and the scene scripts.
#pragma once

void update_scene_logic();
