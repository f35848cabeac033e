// Translation of the window's key events into PC set-1 scan codes, laid out
// as on a standard US keyboard. Key up is the same code plus 128.
#pragma once

#include <string>

// A character key from the window system (already shifted, or a control
// character when Ctrl is held). 0 when the key has no scan code.
int scan_code_for_char(unsigned char key, bool ctrl_down);
// A special key (freeglut's GLUT_KEY_* numbers). 0 when unknown.
int scan_code_for_special(int key);
// The text a character key types into the key-text buffer ("" for none).
std::string key_text_for_char(unsigned char key);
