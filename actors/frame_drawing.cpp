// One displayed frame: the listed actors layer by layer into the frame
// texture, the frame texture onto hardware layer 0 scaled from the camera's
// view, the HUD of a running stage on the screen page, the hand-over, and a
// transparent page for the next frame.
//
// The frame texture is never cleared: what a frame does not draw over keeps
// the previous picture.
#include "actors/frame_drawing.h"

#include "actors/hud.h"
#include "actors/sprite_drawing.h"
#include "core/data_model.h"
#include "media/display.h"
#include "media/images.h"
#include "media/text.h"

// Shows the quads' outlines; nothing turns it on in play.
float debug_overlay = 0;

namespace {

void reset_overlay() { debug_overlay = 0; }

[[maybe_unused]] const bool registered = (register_state_reset(reset_overlay), true);

constexpr int LOWEST_LAYER = -1;
constexpr int HIGHEST_LAYER = 5;

void draw_layer(int layer) {
    for (long n = 1;; ++n) {
        const float entry = active_actors(n);
        if (entry == 0) break;
        const Actor& actor = actors(entry);
        if (actor.kind >= 1 && actor.layer == layer && is_multiple(actor.blink_count, 3) != 0)
            draw_actor_frame(actor, scripts(actor.kind, actor.action, actor.frame));
    }
}

// The second actor table is walked like the first but drawn whatever its
// layer and without the blink test. Nothing stores an actor there in play.
void draw_second_table() {
    for (long n = 1;; ++n) {
        const float entry = active_actors_b(n);
        if (entry == 0) break;
        const Actor& actor = actors_b(entry);
        if (actor.kind != 0) draw_actor_frame(actor, scripts(actor.kind, actor.action, actor.frame));
    }
}

// Quad outlines in world coordinates with their slot numbers, drawn into the
// current destination, which is the page from the previous frame on.
void draw_quad_overlay() {
    for (long n = 1;; ++n) {
        const float entry = active_quads(n);
        if (entry == 0) break;
        const Quad& q = quads(entry);
        if (q.kind == 0 || !(q.corner_x[1] < camera.right && q.corner_x[3] > camera.left)) continue;
        const uint32_t colour = rgb_colour(60.0 * q.kind, nearest(255.0 / q.kind), 0);
        draw_line(q.corner_x[1], q.corner_y[1], q.corner_x[2], q.corner_y[2], colour, LINE_PLAIN);
        draw_line(q.corner_x[1], q.corner_y[1], q.corner_x[3], q.corner_y[3], colour, LINE_PLAIN);
        draw_line(q.corner_x[2], q.corner_y[2], q.corner_x[4], q.corner_y[4], colour, LINE_PLAIN);
        draw_line(q.corner_x[3], q.corner_y[3], q.corner_x[4], q.corner_y[4], colour, LINE_PLAIN);
        print_text_at(q.corner_x[1] + 1.0, q.corner_y[1] + 3.0, single_to_text(entry));
    }
}

}  // namespace

float is_multiple(float p, float q) {
    const float ratio = p / q;
    if (ratio == to_single(INT(ratio)) || p == 0) return 1;
    return 0;
}

void draw_world_hook() {}

void draw_hud_hook() {}

void draw_frame() {
    reset_frame_draw_budget();
    for (int layer = LOWEST_LAYER; layer <= HIGHEST_LAYER; ++layer) {
        draw_layer(layer);
        if (layer == 2) draw_second_table();
    }
    if (debug_overlay != 0) draw_quad_overlay();
    draw_world_hook();

    // The page stays the destination afterwards, so what the scene logic
    // prints during the next update steps lands on it.
    set_dest_image(screen_image);
    // The camera's view size acts as a zoom.
    put_image(0, 0, screen.width - 1, screen.height - 1, textures(0).handle, NO_IMAGE, 0, 0, camera.width - 1.0,
              camera.height - 1.0, true);
    set_font(fonts(2));
    if (scene.phase == 0) draw_hud();
    draw_hud_hook();

    display_frame();
    clear_image(0, rgba_colour(0, 0, 0, 0));
}
