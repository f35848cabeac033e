// Scene set-up and music.
#pragma once

void start_stage(float& code);
void start_stage(float&& code);
void load_stage_images(float& code);
void stop_all_sounds();
// Kept for completeness; no scene calls these two.
void reset_scene_state(float& code);
void reset_scene_state(float&& code);
void step_map_cursor();
