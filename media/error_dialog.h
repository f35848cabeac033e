// The error report as the window shows it: a box over the picture with the
// error number and text and a yes/no question, answered with the keys or a
// click. Drawn and answered on the window thread.
#pragma once

#include <string>

struct DialogRect {
    int x = 0, y = 0, w = 0, h = 0;  // window pixels, y downward
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct DialogLayout {
    DialogRect box, yes, no;
};

enum DialogAnswer { DIALOG_NONE = -1, DIALOG_NO = 0, DIALOG_YES = 1 };

// The box centred in a window of the given size, the buttons along its foot.
DialogLayout dialog_layout(int window_width, int window_height);
// Y or Enter answers yes, N or Esc no; any other key nothing.
DialogAnswer dialog_answer_for_key(unsigned char key);
DialogAnswer dialog_answer_for_click(const DialogLayout& layout, int x, int y);
// The lines the box shows (also what goes to stderr).
std::string dialog_message(int number, const std::string& text);
// Draws the box with OpenGL over whatever the window shows.
void draw_error_dialog(int window_width, int window_height, int number, const std::string& text);
