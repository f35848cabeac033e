// One actor's sprite cells, drawn into the frame texture through the camera.
//
// Every displayed frame reads the actor's graphics block afresh. An entry
// with no scale, rotation or "a" value is a plain rectangle copy; any other
// goes through two mapped triangles. A handful of image numbers show the
// running song's state (hits, beat steps, the scene) by choosing their cell.
//
// The sprites of one displayed frame share one budget, given afresh by
// draw_frame: FRAME_ENTRY_BUDGET entries read, and FRAME_AREA_BUDGET pixels
// drawn. A script may name 16,000 entries, each a cell scaled over the whole
// frame, for each of 100 actors: without the budget, minutes of drawing for
// one frame. An entry is paid before it is read, a cell before it is drawn,
// by the box that its corners span in the frame texture, clipped to it; once
// either is spent, the rest of that frame's entries are not drawn. The
// demo's frames spend a small part of either, so they draw as before; the
// worst frame that data can make costs about 22 ms of processor time in the
// optimised build (tests/draw_frame_bench.cpp), against the 50 ms a frame
// may take.
#include "actors/sprite_drawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "actors/script_text.h"
#include "media/images.h"
#include "media/text.h"

float draw_x = 0;
float draw_y = 0;

namespace {

// What a draw can cover of the frame texture.
constexpr double TEXTURE_WIDTH = 960;
constexpr double TEXTURE_HEIGHT = 540;

long entries_left = FRAME_ENTRY_BUDGET;  // below 0 once spent
long area_left = FRAME_AREA_BUDGET;      // below 0 once spent

bool draw_budget_spent() { return entries_left < 0 || area_left < 0; }

bool pay_entry() {
    if (entries_left < 1) {
        entries_left = -1;
        return false;
    }
    --entries_left;
    return true;
}

// The box from (x1, y1) to (x2, y2), corners in either order, each side
// taken out to the next whole pixel and clipped to the frame texture; its
// rows pay for their edges besides their pixels. A box with a coordinate
// that is not a number draws nothing (the platform reports it).
bool pay_box(double x1, double y1, double x2, double y2) {
    const double left = std::max(0.0, std::floor(std::min(x1, x2)));
    const double right = std::min(TEXTURE_WIDTH - 1, std::ceil(std::max(x1, x2)));
    const double top = std::max(0.0, std::floor(std::min(y1, y2)));
    const double bottom = std::min(TEXTURE_HEIGHT - 1, std::ceil(std::max(y1, y2)));
    if (!(left <= right && top <= bottom)) return true;
    const long columns = static_cast<long>(right - left) + 1, rows = static_cast<long>(bottom - top) + 1;
    const long cost = rows * (columns + DRAW_ROW_PIXELS);
    if (area_left < cost) {
        area_left = -1;
        return false;
    }
    area_left -= cost;
    return true;
}

void reset_draw_position() {
    draw_x = 0;
    draw_y = 0;
    reset_frame_draw_budget();
}

[[maybe_unused]] const bool registered = (register_state_reset(reset_draw_position), true);

// The values of one graphics entry as the script gives them.
struct GraphicsEntry {
    int16_t g = 0, i = 0, x = 0, y = 0, r = 0, a = 0;
    double s = 0;
};

// The keys of one walk over a graphics block.
struct GraphicsKeys {
    EntryKey i{"i"}, x{"x"}, y{"y"}, r{"r"}, s{"s"}, a{"a"};
};

GraphicsEntry read_graphics_entry(const ScriptBlock& fg, int at, GraphicsKeys& keys) {
    GraphicsEntry e;
    e.g = entry_number(fg, at);
    e.i = entry_key_integer(fg, keys.i, at);
    e.x = entry_key_integer(fg, keys.x, at);
    e.y = entry_key_integer(fg, keys.y, at);
    e.r = entry_key_integer(fg, keys.r, at);
    e.s = entry_key_value(fg, keys.s, at);
    // The "a" key only matters on a 32-bit screen.
    if (screen.depth == 32) e.a = entry_key_integer(fg, keys.a, at);
    return e;
}

// The cells that show the song's state. Each rule sees what the rules
// before it left; the result thresholds are those of the grading.
void apply_special_images(GraphicsEntry& e) {
    const float clear_threshold = to_single(INT(beat.response_total * 0.75));
    const bool perfect = beat.hits == static_cast<float>(beat.response_total);

    // Grows by two cells every 2.1 hits.
    if (e.g == 20 && e.i <= 2) e.i = to_integer(e.i + 2 * INT(beat.hits / 2.1));
    // Slides left during the second half of the response interval while the
    // partner is in one of its reacting actions.
    if (e.g == 20 && e.i == 25 && actors(2).action > 5 &&
        beat.response_step - beat.beat_step <= beat.response_interval / 2.0) {
        e.x = to_integer(nearest(e.x + (beat.response_step - beat.beat_step - beat.response_interval / 2.0) * 20));
    }
    if (e.g == 22 && beat.hits > 14 && e.i <= 3) e.i = to_integer(e.i + 3);
    if (e.g == 22 && e.i == 7) {
        switch (beat.response_interval) {
            case 2: e.i = 12; break;
            case 8: e.i = 8; break;
            case 16: e.i = 9; break;
            default: break;
        }
    }
    if (e.g == 23 && e.i == 2) e.i = to_integer(scene.scene_code + 1);
    // Three cells per stage: perfect, cleared, failed; stages past the
    // fourth continue on image 26.
    if (e.g == 24) {
        if (beat.hits <= clear_threshold) {
            e.i = to_integer(3 * scene.scene_code);
        } else {
            e.i = to_integer(3 * scene.scene_code - 1);
        }
        if (perfect) e.i = to_integer(3 * scene.scene_code - 2);
        if (e.i > 12) {
            e.i = to_integer(e.i - 12);
            e.g = 26;
        }
    }
    if (e.g == 25 && e.i == 1) {
        e.i = beat.hits <= clear_threshold ? 3 : 2;
        if (perfect) e.i = 1;
    }
}

// A plain copy of the cell; any facing but 2 gives reversed x corners, which
// mirrors the copy.
void put_plain_cell(const Actor& actor, const GraphicsEntry& e) {
    const ImageEntry& sheet = images(e.g);
    const double w = sheet.cell_width, h = sheet.cell_height;
    const double X = actor.pos_x + e.x, Y = actor.pos_y + e.y;
    double left = X - w / 2, right = X + w / 2 - 1;
    if (!pay_box(left, Y - h, right, Y - 1)) return;
    if (actor.facing != 2) std::swap(left, right);
    put_image(left, Y - h, right, Y - 1, sheet.handle, textures(0).handle,
              w * (e.i - 1), 0, w * e.i - 1, h - 1, true);
}

}  // namespace

void draw_actor_frame(const Actor& actor, const std::string& script) {
    if (draw_budget_spent()) return;
    const ScriptBlock fg = locate_block(script, "fg");
    GraphicsKeys keys;
    for (int at = next_entry(fg, 'g', 0); at != 0; at = next_entry(fg, 'g', at)) {
        if (draw_budget_spent() || !pay_entry()) return;
        GraphicsEntry e = read_graphics_entry(fg, at, keys);
        if (actor.facing == 1) {
            e.x = to_integer(-e.x);
            e.r = to_integer(-e.r);
        }
        draw_x = to_single(actor.pos_x);
        draw_y = to_single(actor.pos_y);

        // An image number outside the table fails this entry as a whole;
        // the table access reports it.
        if (e.g < images.lo() || e.g > images.hi()) {
            (void)images(e.g);
            continue;
        }
        const double k = (e.s + 1) * global_scale;
        const double w = images(e.g).cell_width, h = images(e.g).cell_height;

        // The box ignores rotation, so the test stays four comparisons.
        const float box_left = to_single(actor.pos_x + e.x - w / 2 * k);
        const float box_right = to_single(actor.pos_x + e.x + w / 2 * k - 1);
        const float box_top = to_single(actor.pos_y + e.y - h * k);
        const float box_bottom = to_single(actor.pos_y + e.y + 2);
        if (!(box_left < camera.right && box_right > camera.left && box_bottom > camera.top &&
              box_top < camera.bottom))
            continue;

        apply_special_images(e);

        e.x = to_integer(nearest(e.x - double{camera.left}));
        e.y = to_integer(nearest(e.y - double{camera.top}));

        if (e.s == 0 && e.r == 0 && e.a == 0) {
            put_plain_cell(actor, e);
        } else {
            draw_sprite_rotated(to_long(nearest(actor.pos_x + e.x)), to_long(nearest(actor.pos_y + e.y)),
                                actor.facing, e.g, e.i, to_single(k), e.r, e.a);
        }
    }
}

void draw_sprite_rotated(int32_t x, int32_t y, int16_t facing, int32_t image, int32_t cell, float scale,
                         float rotation, float /*a*/) {
    const ImageEntry& sheet = images(image);
    const int32_t w = sheet.cell_width, h = sheet.cell_height;
    const double k = scale;

    // Corners around the cell's centre: top left, bottom left, bottom right,
    // top right.
    const float half_w = to_single(w / 2.0), half_h = to_single(h / 2.0);
    const float corner_x[4] = {-half_w, -half_w, half_w, half_w};
    const float corner_y[4] = {-half_h, half_h, half_h, -half_h};

    // A positive rotation turns clockwise on the screen, whose y grows down.
    const double theta = -rotation / 57.2957795131;
    const float sn = to_single(sine(theta));
    const float cs = to_single(cosine(theta));

    // The anchor's distance from the actor is kept whole until the store.
    const double anchor_x = x, anchor_y = y;
    float X[4], Y[4];
    for (int n = 0; n < 4; ++n) {
        const double px = corner_x[n], py = corner_y[n];
        const double xn = nearest((px * cs + py * sn) * k + x);
        const double yn = nearest((py * cs - px * sn) * k + y);
        // Stand the cell on the anchor, and let the scale also stretch the
        // distance between the anchor and the actor's position.
        Y[n] = to_single(yn - h * 0.5 * k + (anchor_y - draw_y) * (k - 1));
        X[n] = to_single(xn + (anchor_x - draw_x) * (k - 1));
    }

    const double L = w * (cell - 1.0), R = w * static_cast<double>(cell) - 1, T = 0, B = h - 1.0;
    // The right and bottom vertices step back one pixel, so an unturned cell
    // covers exactly the columns and rows of the plain copy.
    const double d0x = X[0], d0y = Y[0];
    const double d1x = X[1], d1y = Y[1] - 1.0;
    const double d2x = X[2] - 1.0, d2y = Y[2] - 1.0;
    const double d3x = X[3] - 1.0, d3y = Y[3];
    if (!pay_box(std::min({d0x, d1x, d2x, d3x}), std::min({d0y, d1y, d2y, d3y}), std::max({d0x, d1x, d2x, d3x}),
                 std::max({d0y, d1y, d2y, d3y})))
        return;
    const int32_t dst = textures(0).handle;
    if (facing == 2) {
        map_triangle(L, T, L, B, R, B, sheet.handle, d0x, d0y, d1x, d1y, d2x, d2y, dst);
        map_triangle(L, T, R, T, R, B, sheet.handle, d0x, d0y, d3x, d3y, d2x, d2y, dst);
    } else {
        // Mirrored: the same destination, the source columns taken the other
        // way round.
        map_triangle(R, T, R, B, L, B, sheet.handle, d0x, d0y, d1x, d1y, d2x, d2y, dst);
        map_triangle(R, T, L, T, L, B, sheet.handle, d0x, d0y, d3x, d3y, d2x, d2y, dst);
    }
}

void reset_frame_draw_budget() {
    entries_left = FRAME_ENTRY_BUDGET;
    area_left = FRAME_AREA_BUDGET;
}

long frame_entries_spent() { return entries_left < 0 ? FRAME_ENTRY_BUDGET : FRAME_ENTRY_BUDGET - entries_left; }

long frame_area_spent() { return area_left < 0 ? FRAME_AREA_BUDGET : FRAME_AREA_BUDGET - area_left; }
