// Window and display.
#pragma once

#include <string>

void set_window_title(const std::string& title);
// (2, 1, 0, 0): hardware layer 0 first, the software page over it.
void set_display_order(int a, int b, int c, int d);
// Hands the composed frame (queued hardware work, then the visible page with
// alpha) to the window thread and returns at once. The first call ends the
// automatic display of the page.
void display_frame();

enum FullscreenMode { FULLSCREEN_OFF = 0, FULLSCREEN_STRETCH = 1, FULLSCREEN_SQUARE = 2 };
void set_fullscreen(int mode, bool smooth);
// Current mode, or the requested one while a switch is pending.
int get_fullscreen();
// Waits until the window exists, then hides the pointer over it.
void mouse_hide();

// Window settings asked for before the window is created.
void set_window_resizable(bool resizable);
void set_window_stretch_smooth(bool smooth);
