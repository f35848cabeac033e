// The HUD band across the top of the page. During the song's first cues the
// beat guide strip counts the beat steps down to the press; after them the
// hit meter sets the song's hits against the clear threshold and the perfect
// count. The band turns red while the hit key is locked.
#include "actors/hud.h"

#include "core/data_model.h"
#include "media/images.h"

namespace {

// The shade that pulses with the beat: later tests override earlier ones.
double beat_shade(double step) {
    double c = 0;
    if (INT(step / 2) == step / 2) c = -10;
    if (INT(step / 3) == step / 3) c = -15;
    if (INT(step / 4) == step / 4) c = -20;
    return c;
}

void filled_box(double x1, double y1, double x2, double y2, uint32_t colour) {
    draw_line(x1, y1, x2, y2, colour, LINE_FILLED_BOX);
}

// The colour of strip cell k: the two marked cells move inward with every
// beat step and meet in the centre cell at the response step; the others
// are shaded by the beat.
uint32_t strip_colour(float k, double ri, double d) {
    double m = 0, c = 0;
    if (d == ri - k || d == k - ri) {
        c = -155;
        if (beat.beat_step > beat.response_step) c = -100;
    }
    if (beat.response_step == beat.beat_step) c = -155;
    if (c == 0) {
        c = beat_shade(beat.beat_step + static_cast<double>(k));
        m = -15;
    }
    return rgb_colour(255 + m, 255 + c, 235 + c);
}

void centre_box(float k, float cw, uint32_t colour) {
    const double left = static_cast<double>(k) * cw + 2.0 * k;
    filled_box(left - 10, 2, left + cw + 10, 38, colour);
}

void draw_beat_guide_strip() {
    const double ri = beat.response_interval;
    if (ri < 0) return;
    const double d = beat.response_step - beat.beat_step;
    const float cells = to_single(2 * ri + 1);
    const float cw = to_single((958 - 4 * ri) / cells);
    // One cell past the last, off the right edge of the page.
    for (float k = 0; k <= cells; ++k) {
        const uint32_t colour = strip_colour(k, ri, d);
        const double left = static_cast<double>(k) * cw + 2.0 * k;
        filled_box(left, 10, left + cw, 30, colour);
        if (k == ri) centre_box(k, cw, colour);
    }
    // Again on top, so the centre box covers both of its neighbours.
    const float centre = to_single(ri);
    centre_box(centre, cw, strip_colour(centre, ri, d));
}

void draw_hit_meter() {
    const double rt = beat.response_total;
    const float t = to_single(INT(rt * 0.75));
    const float w2 = to_single(950 / rt);
    const double c = beat_shade(beat.beat_step);

    // A staircase: up to the clear threshold, up to the last slot, and the
    // last slot to the right edge.
    const double threshold_x = static_cast<double>(w2) * t + 10;
    const double last_x = w2 * (rt - 1) + 10;
    const uint32_t ground = rgb_colour(255, 235, 200);
    filled_box(9, 15, threshold_x, 31, ground);
    filled_box(threshold_x, 11, last_x, 31, ground);
    filled_box(last_x, 7, 960, 31, ground);
    const uint32_t pulse = rgb_colour(255 + c, 255 + c, 255 + c);
    draw_line(9, 15, threshold_x, 31, rgb_colour(255, 255, 255), LINE_BOX);
    draw_line(threshold_x, 11, last_x, 31, pulse, LINE_BOX);
    draw_line(last_x, 7, 960, 31, pulse, LINE_BOX);

    // Hits past the threshold stand taller and whiten; the perfect one is
    // the tallest. A box keeps the heights and tints of the box before it
    // unless its own rule changes them.
    double g = 0, b = 0, m = 0;
    for (float k = 1; k <= beat.hits; ++k) {
        if (k < t) g = k / static_cast<double>(t) * 125;
        if (k > t) {
            m = 4;
            g = 155;
            b = (k - static_cast<double>(t)) / (rt - t) * 100;
        }
        if (k == rt) {
            m = 8;
            b = 155;
        }
        filled_box(w2 * (k - 1.0) + 10, 16 - m, static_cast<double>(w2) * k + 10, 30,
                   rgb_colour(100 + b + c, 100 + g + c, 255 + c));
    }
}

}  // namespace

void draw_hud() {
    filled_box(0, 0, screen.width, 40, rgb_colour(200, 200, 255));
    if (beat.hit_state < 0) filled_box(0, 0, screen.width, 40, rgb_colour(255, 0, 0));

    // Compared as real numbers: at the guided cues' last response step
    // itself neither row shows.
    const double guided_end = static_cast<double>(beat.guide_cue_count) + 1;
    const double cue = beat.cue_index;
    if (cue < guided_end || (cue == guided_end && beat.beat_step < beat.response_step)) draw_beat_guide_strip();
    if ((cue > guided_end || (cue == guided_end && beat.beat_step > beat.response_step)) && beat.hits > 0)
        draw_hit_meter();
}
