// Keyboard input and hit judgement.
#pragma once

// Consecutive update steps with Space down, counting the current one.
extern float space_hold_steps;
// Double-tap timers (game-clock seconds, 0 idle).
extern float tap_time_left, tap_time_right, tap_time_up, tap_time_down, tap_time_space, tap_time_enter;
// game_clock at the start of the current call.
extern float input_now;

void handle_input();
