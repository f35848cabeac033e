/*
 * Lays out, answers and draws the yes/no error box with immediate-mode OpenGL and GLUT bitmap
 * text. Drawing and click handling both take their rectangles from dialog_layout, so a click hits
 * exactly what was drawn as long as both are given the same window size. Drawing sets its own
 * projection, then fills and outlines the box, writes the message and question, and finishes with
 * the two buttons.
 */
#include "media/error_dialog.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <algorithm>

namespace {
constexpr int BOX_W = 440, BOX_H = 150;
constexpr int BUTTON_W = 100, BUTTON_H = 32, BUTTON_GAP = 40, BUTTON_FOOT = 16;
void* const FONT = GLUT_BITMAP_9_BY_15;

void fill(const DialogRect& r, float red, float green, float blue) {
    glColor3f(red, green, blue);
    glBegin(GL_QUADS);
    glVertex2i(r.x, r.y);
    glVertex2i(r.x + r.w, r.y);
    glVertex2i(r.x + r.w, r.y + r.h);
    glVertex2i(r.x, r.y + r.h);
    glEnd();
}

void outline(const DialogRect& r) {
    glColor3f(1, 1, 1);
    glBegin(GL_LINE_LOOP);
    // Offsetting by half a pixel puts the line on pixel centres, so the outline falls on the
    // rectangle's edge pixels.
    glVertex2f(r.x + 0.5f, r.y + 0.5f);
    glVertex2f(r.x + r.w - 0.5f, r.y + 0.5f);
    glVertex2f(r.x + r.w - 0.5f, r.y + r.h - 0.5f);
    glVertex2f(r.x + 0.5f, r.y + r.h - 0.5f);
    glEnd();
}

int text_width(const std::string& s) {
    return glutBitmapLength(FONT, reinterpret_cast<const unsigned char*>(s.c_str()));
}

// baseline_y is the text's baseline; the text is centred on centre_x.
void centred_text(const std::string& s, int centre_x, int baseline_y) {
    glColor3f(1, 1, 1);
    // Integer division centres the text. With a width of 81, it starts 40 pixels left of the
    // centre.
    glRasterPos2i(centre_x - text_width(s) / 2, baseline_y);
    glutBitmapString(FONT, reinterpret_cast<const unsigned char*>(s.c_str()));
}
}  // namespace

DialogLayout dialog_layout(int window_width, int window_height) {
    DialogLayout l;
    // The box shrinks to fit a small window but is never narrower than 1. A 300-wide window gives
    // w 300 and x 0; a 1000-wide window gives w 440 and x 280.
    l.box.w = std::min(BOX_W, std::max(window_width, 1));
    l.box.h = std::min(BOX_H, std::max(window_height, 1));
    l.box.x = (window_width - l.box.w) / 2;
    l.box.y = (window_height - l.box.h) / 2;
    int centre = l.box.x + l.box.w / 2;
    // The buttons' top is 48 above the box foot. A 600-high window gives box.y 225 and top 327.
    int top = l.box.y + l.box.h - BUTTON_FOOT - BUTTON_H;
    // The buttons sit either side of a 40-pixel gap. With a centre of 500, yes starts at 380 and
    // no at 520.
    l.yes = {centre - BUTTON_GAP / 2 - BUTTON_W, top, BUTTON_W, BUTTON_H};
    l.no = {centre + BUTTON_GAP / 2, top, BUTTON_W, BUTTON_H};
    return l;
}

DialogAnswer dialog_answer_for_key(unsigned char key) {
    switch (key) {
        case 'y': case 'Y': case 13: return DIALOG_YES;
        case 'n': case 'N': case 27: return DIALOG_NO;
        default: return DIALOG_NONE;
    }
}

DialogAnswer dialog_answer_for_click(const DialogLayout& layout, int x, int y) {
    // The gap keeps the buttons apart, so a point matches at most one of them.
    if (layout.yes.contains(x, y)) return DIALOG_YES;
    if (layout.no.contains(x, y)) return DIALOG_NO;
    return DIALOG_NONE;
}

std::string dialog_message(int number, const std::string& text) {
    return "Error " + std::to_string(number) + ": " + text;
}

void draw_error_dialog(int window_width, int window_height, int number, const std::string& text) {
    DialogLayout l = dialog_layout(window_width, window_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Swapping bottom and top puts y at 0 at the top, growing downward as DialogRect expects.
    glOrtho(0, window_width, window_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Texturing and blending are switched off so the fills come out as flat, opaque colour.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);

    fill(l.box, 0.15f, 0.15f, 0.25f);
    outline(l.box);
    int centre = l.box.x + l.box.w / 2;
    centred_text(dialog_message(number, text), centre, l.box.y + 36);
    centred_text("Continue?", centre, l.box.y + 66);
    fill(l.yes, 0.3f, 0.3f, 0.45f);
    outline(l.yes);
    centred_text("Yes", l.yes.x + l.yes.w / 2, l.yes.y + 21);
    fill(l.no, 0.3f, 0.3f, 0.45f);
    outline(l.no);
    centred_text("No", l.no.x + l.no.w / 2, l.no.y + 21);
}
