#include "actors/light_beam.h"

#include "core/data_model.h"
#include "media/images.h"

float beam_level = 0;
float beam_rising = 0;
float beam_ticks = 0;
float beam_last_clock = 0;

namespace {

void reset_beam() {
    beam_level = 0;
    beam_rising = 0;
    beam_ticks = 0;
    beam_last_clock = 0;
}
[[maybe_unused]] const bool registered = (register_state_reset(reset_beam), true);

// Half a period of 300 updates, then the pulse turns.
void pulse() {
    const float now = to_single(game_clock);
    // However often the beam is drawn, the pulse moves once per clock value.
    if (now == beam_last_clock) return;
    beam_ticks = to_single(double{beam_ticks} + 1);
    beam_last_clock = now;
    if (beam_ticks == 300) {
        beam_rising = to_single(~to_integer(beam_rising));
        beam_ticks = 0;
    }
    beam_level = to_single(beam_rising != 0 ? double{beam_level} + 0.01 : double{beam_level} - 0.01);
    if (beam_level < 1.7) beam_level = to_single(1.7);
    if (beam_level > 2.6) beam_level = to_single(2.6);
}

}  // namespace

void draw_light_beam(float x, float width) {
    if (camera.left > double{x} + width + 30 || double{x} - 30 > camera.right) return;
    pulse();
    const float sx = to_single(double{x} - camera.left);
    const float h = screen.height;
    // Row i up from the bottom leans right by i/7 and grows brighter.
    for (float i = h; i >= 0; i = to_single(double{i} - 1)) {
        const double alpha = nearest(i / 2.0 * (beam_level / 2.0));
        const uint32_t colour = rgba_colour(255, 255, 190, alpha);
        draw_line(sx + i / 7.0, h - i, double{sx} + width + i / 7.0, h - i, colour, LINE_PLAIN);
    }
}
