/*
 * Turns freeglut key callbacks into PC set-1 scan codes and typed text. Character keys fold
 * control bytes back to their letter and shifted symbols onto their unshifted key, then share one
 * lookup table. Special keys go through a second table. The functions keep no state, so any
 * callback may call them in any order.
 */
#include "media/window_keys.h"

#include <GL/freeglut.h>

namespace {

// Both the plain and the shifted character of a key give its code, so a
// key released after Shift was let go still matches its press.
int printable_code(unsigned char c) {
    // Upper-case letters fold to lower case, so 'Q' and 'q' both give 16.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    switch (c) {
        case '1': case '!': return 2;
        case '2': case '@': return 3;
        case '3': case '#': return 4;
        case '4': case '$': return 5;
        case '5': case '%': return 6;
        case '6': case '^': return 7;
        case '7': case '&': return 8;
        case '8': case '*': return 9;
        case '9': case '(': return 10;
        case '0': case ')': return 11;
        case '-': case '_': return 12;
        case '=': case '+': return 13;
        case 'q': return 16;
        case 'w': return 17;
        case 'e': return 18;
        case 'r': return 19;
        case 't': return 20;
        case 'y': return 21;
        case 'u': return 22;
        case 'i': return 23;
        case 'o': return 24;
        case 'p': return 25;
        case '[': case '{': return 26;
        case ']': case '}': return 27;
        case 'a': return 30;
        case 's': return 31;
        case 'd': return 32;
        case 'f': return 33;
        case 'g': return 34;
        case 'h': return 35;
        case 'j': return 36;
        case 'k': return 37;
        case 'l': return 38;
        case ';': case ':': return 39;
        case '\'': case '"': return 40;
        case '`': case '~': return 41;
        case '\\': case '|': return 43;
        case 'z': return 44;
        case 'x': return 45;
        case 'c': return 46;
        case 'v': return 47;
        case 'b': return 48;
        case 'n': return 49;
        case 'm': return 50;
        case ',': case '<': return 51;
        case '.': case '>': return 52;
        case '/': case '?': return 53;
        case ' ': return 57;
        // Characters with no key on this layout, and every byte above 126, give 0.
        default: return 0;
    }
}

}  // namespace

int scan_code_for_char(unsigned char key, bool ctrl_down) {
    // With Ctrl held the window system hands over control characters; give
    // back the letter key that was pressed.
    if (ctrl_down && key >= 1 && key <= 26) return printable_code(static_cast<unsigned char>('a' + key - 1));
    switch (key) {
        case 8: return 14;    // Backspace
        case 9: return 15;    // Tab
        case 13: return 28;   // Enter
        case 27: return 1;    // Esc
        // Gives 83, the same code as GLUT_KEY_DELETE, so both callbacks report Delete alike.
        case 127: return 83;  // Delete
        default: break;
    }
    // Other control bytes map to their letter even without Ctrl, e.g. 1 becomes 'a' and code 30;
    // Esc (27) lies outside this range.
    if (key >= 1 && key <= 26) return printable_code(static_cast<unsigned char>('a' + key - 1));
    return printable_code(key);
}

int scan_code_for_special(int key) {
    // GLUT numbers F1 to F10 in sequence, so F3 gives 59 + 2 = 61. F11 and F12 sit apart in set 1
    // (87, 88) and are listed below.
    if (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F10) return 59 + (key - GLUT_KEY_F1);
    switch (key) {
        case GLUT_KEY_F11: return 87;
        case GLUT_KEY_F12: return 88;
        case GLUT_KEY_HOME: return 71;
        case GLUT_KEY_UP: return 72;
        case GLUT_KEY_PAGE_UP: return 73;
        case GLUT_KEY_LEFT: return 75;
        case GLUT_KEY_BEGIN: return 76;
        case GLUT_KEY_RIGHT: return 77;
        case GLUT_KEY_END: return 79;
        case GLUT_KEY_DOWN: return 80;
        case GLUT_KEY_PAGE_DOWN: return 81;
        case GLUT_KEY_INSERT: return 82;
        case GLUT_KEY_DELETE: return 83;
        case GLUT_KEY_NUM_LOCK: return 69;
        case GLUT_KEY_SHIFT_L: return 42;
        case GLUT_KEY_SHIFT_R: return 54;
        // Left and right Ctrl share 29 and both Alts share 56, while the two Shift keys keep
        // separate codes.
        case GLUT_KEY_CTRL_L: case GLUT_KEY_CTRL_R: return 29;
        case GLUT_KEY_ALT_L: case GLUT_KEY_ALT_R: return 56;
        default: return 0;
    }
}

std::string key_text_for_char(unsigned char key) {
    // Only printable ASCII 32 to 126 becomes text, so Enter, Tab, Backspace and Esc type nothing.
    if (key >= 32 && key <= 126) return std::string(1, static_cast<char>(key));
    return "";
}
