// Frame pacing and the fixed-step update loop.
#pragma once

// Pacing state, kept for the life of the program (visible to tests).
extern double prev_game_clock;  // real_clock at the start of the current frame
extern float step_dt;           // measured step while waiting; one update step after
extern double last_timer;       // timer reading of the latest waiting pass
extern float midnight_count;    // times the timer has wrapped at midnight
extern double pause_offset;     // seconds of removed gaps (each plus 0.02)
extern float slow_score;        // late-frame score, 0 to 60

void sync_frame();
void run_update_steps();
