// Scene set-up and music.
#pragma once

void start_stage(float& code);
void start_stage(float&& code);
void load_stage_images(float& code);
void stop_all_sounds();
void reset_scene_state();
void step_map_cursor();
