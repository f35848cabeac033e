// Start-up, the main loop and exit.
#pragma once

void apply_window_settings();
// The game's main procedure, entered once on the program thread; returns only
// by ending the program.
void main_program();
void free_texture_memory();

// 1 once Esc outside a stage has ended the main loop.
extern float quit_flag;
