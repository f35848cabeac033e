// Beat clock, cue engine, result and grading, and the scene scripts.
#pragma once

// One update step of the scene logic: song end, section change, map step,
// title step, stage script, beat clock, cue engine, miss check.
void update_scene_logic();

// The phases, each for the scene current when it begins.
// Song end; true when the call ends here (the result screen).
bool song_end_step();
void section_change_step();

// Beat clock, cue engine and miss check (cue_engine.cpp).
void beat_clock_step();
void cue_engine_step();
void miss_check_step();

// Result screen and grading (grading.cpp).
void set_up_result_screen();
void grade_stage();

// Title and map (title_map.cpp).
void title_step();
void map_step();

// Stage scripts behind the play-mode gate (stage_scripts.cpp).
void stage_script_step();
void stage_1_script();
void stage_2_script();
