// The real program's frame: window thread, program thread, audio device.
#pragma once

// Calls settings (the game's apply_window_settings) before the window is
// created, makes the executable's folder current, opens audio, runs program
// on its own thread and the window on the calling thread. Returns only by
// ending the process.
int run_windowed_program(void (*settings)(), void (*program)());
