/*
 * Checks the translation from window-system keys to set-one scan codes and key text. Character
 * keys map the same whether shifted or not, special keys map through their GLUT codes, and keys
 * without a mapping give code 0. Only printable characters produce key text. Each table case
 * prints its inputs when it fails.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "media/keyboard.h"
#include "media/window_keys.h"

// Character keys as the window system hands them over, shifted or not.
TEST(WindowKeys, CharacterKeysGiveTheirSetOneCodes) {
    // ctrl says whether Ctrl was held: byte 8 gives 14 without the flag and 35 with it, because
    // with Ctrl a letter arrives as its control character.
    struct Case {
        unsigned char key;
        bool ctrl;
        int code;
    } cases[] = {
        {27, false, SC_ESC},  {'1', false, SC_1},   {'!', false, SC_1},   {'9', false, 10},
        {'0', false, 11},     {')', false, 11},     {'-', false, 12},     {'=', false, 13},
        {8, false, 14},       {9, false, 15},       {'q', false, 16},     {'Q', false, 16},
        {'p', false, 25},     {'[', false, 26},     {'}', false, 27},     {13, false, SC_ENTER},
        {'a', false, 30},     {'l', false, 38},     {';', false, 39},     {'"', false, 40},
        {'`', false, 41},     {'|', false, 43},     {'z', false, 44},     {'M', false, 50},
        {'<', false, 51},     {'.', false, 52},     {'?', false, 53},     {' ', false, SC_SPACE},
        {127, false, 83},     {'e', false, 18},     {'E', false, 18},     {'y', false, 21},
        // With Ctrl held the letter keys arrive as control characters.
        {1, true, 30},        {8, true, 35},        {13, true, 50},       {26, true, 44},
        {3, false, 46},
        // Keys without a code.
        {0, false, 0},        {200, false, 0},      {31, false, 0},
    };
    // Some control characters still map without the flag, as byte 3 giving 46 shows, while bytes
    // 0, 31 and 200 give 0.
    for (const Case& c : cases)
        EXPECT_EQ(scan_code_for_char(c.key, c.ctrl), c.code) << "key " << int(c.key) << " ctrl " << c.ctrl;
}

TEST(WindowKeys, SpecialKeysGiveTheirSetOneCodes) {
    struct Case {
        int key;
        int code;
    } cases[] = {
        {GLUT_KEY_F1, 59},         {GLUT_KEY_F10, 68},     {GLUT_KEY_F11, 87},
        {GLUT_KEY_F12, 88},        {GLUT_KEY_UP, SC_UP},   {GLUT_KEY_LEFT, SC_LEFT},
        {GLUT_KEY_RIGHT, SC_RIGHT}, {GLUT_KEY_DOWN, SC_DOWN}, {GLUT_KEY_HOME, 71},
        {GLUT_KEY_END, 79},        {GLUT_KEY_PAGE_UP, 73}, {GLUT_KEY_PAGE_DOWN, 81},
        {GLUT_KEY_INSERT, 82},     {GLUT_KEY_DELETE, 83},  {GLUT_KEY_SHIFT_L, 42},
        {GLUT_KEY_SHIFT_R, 54},    {GLUT_KEY_CTRL_L, 29},  {GLUT_KEY_ALT_R, 56},
        {GLUT_KEY_NUM_LOCK, 69},   {0, 0},                 {0x200, 0},
    };
    // 0 and 0x200 are not special keys, so each maps to 0.
    for (const Case& c : cases) EXPECT_EQ(scan_code_for_special(c.key), c.code) << "key " << c.key;
}

// Characters from space to '~' give themselves as text, while Enter (13), Esc (27), 127 and bytes
// above 127 give "".
TEST(WindowKeys, OnlyPrintableKeysType) {
    EXPECT_EQ(key_text_for_char('a'), "a");
    EXPECT_EQ(key_text_for_char(' '), " ");
    EXPECT_EQ(key_text_for_char('~'), "~");
    EXPECT_EQ(key_text_for_char(13), "");
    EXPECT_EQ(key_text_for_char(27), "");
    EXPECT_EQ(key_text_for_char(127), "");
    EXPECT_EQ(key_text_for_char(200), "");
}
