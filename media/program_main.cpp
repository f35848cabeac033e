// The game's entry point: the window settings, then the game on its program
// thread and the window on this one.
#include "core/startup.h"
#include "media/window.h"

int main() { return run_windowed_program(apply_window_settings, main_program); }
