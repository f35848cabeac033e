/*
 * draws each visible quad of kind 1, 2 or 5 by copying the matching rectangle of texture 1 into
 * the current destination, and steps the view's size toward a zoom target. draw_quads builds each
 * quad's screen box from its current corners and its creation-time height, culls it against the
 * camera edges, then clips destination and source together. zoom_view changes camera width, height
 * and all four edges by amounts derived from the half-screen size, so repeated calls converge on
 * the target.
 */
#include "actors/quad_textures.h"

#include <cmath>

#include "core/data_model.h"
#include "media/images.h"

void draw_quads() {
    for (long s = 1; s <= 100; ++s) {
        const Quad& q = quads.at(s);
        if (q.kind != 1 && q.kind != 2 && q.kind != 5) continue;
        // The box top is the higher of corners 1 and 3.
        const float top = q.corner_y[1] < q.corner_y[3] ? q.corner_y[1] : q.corner_y[3];
        // Current corners, but the height the box had at creation.
        const float lx = q.corner_x[1], rx = q.corner_x[4];
        const float ty = top, by = to_single(double{top} + q.box_height);
        if (!(lx < camera.right && rx > camera.left && by > camera.top && ty < camera.bottom)) continue;

        float sx1 = q.box_left, sy1 = q.box_top;
        float sx2 = to_single(q.box_left + q.box_width);
        float sy2 = to_single(q.box_top + q.box_height);
        // Clipping moves the source edge by as much as the destination edge.
        float dx1 = lx, dx2 = rx, dy1 = ty, dy2 = by;
        // Example: lx 90 and camera.left 100 give dx1 100 and shift sx1 right by 10, so the
        // picture under the quad stays aligned.
        if (lx < camera.left) {
            dx1 = camera.left;
            sx1 = to_single(double{sx1} + (double{camera.left} - lx));
        }
        if (rx > camera.right) {
            dx2 = camera.right;
            sx2 = to_single(double{sx2} - (double{rx} - camera.right));
        }
        if (ty < camera.top) {
            dy1 = camera.top;
            sy1 = to_single(double{sy1} + (double{camera.top} - ty));
        }
        if (by > camera.bottom) {
            dy2 = camera.bottom;
            sy2 = to_single(double{sy2} - (double{by} - camera.bottom));
        }
        put_image(dx1, dy1, dx2, dy2, textures(1).handle, NO_IMAGE, sx1, sy1, sx2, sy2, false);
    }
}

void zoom_view(double zoom, double rate) {
    // The limit is compared as 32-bit floats.
    if (to_single(zoom) > to_single(1.998)) zoom = 1.998;
    if (rate > 1) rate = 1;
    float hw = to_single(screen.width / 2.0);
    float hh = to_single(screen.height / 2.0);
    // Within one unit of the target nothing moves.
    if (std::fabs(camera.width - hw * zoom) <= 1) return;
    // Shrinking negates the step, so every sign below reverses. Example: width 960 gives hw 480;
    // at rate 1 a growing width gains 12 per call and each horizontal edge moves 6.
    if (camera.width > to_single(hw * zoom)) {
        hw = -hw;
        hh = -hh;
    }
    // Each edge moves by half the size change, so the centre stays put.
    camera.width = to_single(camera.width + hw / 40.0 * rate);
    camera.height = to_single(camera.height + hh / 40.0 * rate);
    camera.left = to_single(camera.left - hw / 80.0 * rate);
    camera.right = to_single(camera.right + hw / 80.0 * rate);
    camera.top = to_single(camera.top - hh / 80.0 * rate);
    camera.bottom = to_single(camera.bottom + hh / 80.0 * rate);
    // A step past the target ends on it; only the size snaps, not the edges.
    const float target_w = to_single(hw * zoom), target_h = to_single(hh * zoom);
    // With hw negated the targets are negative, hence the absolute values.
    if (hw < 0 && camera.width < std::fabs(target_w)) {
        camera.width = std::fabs(target_w);
        camera.height = std::fabs(target_h);
    } else if (hw > 0 && camera.width > target_w) {
        camera.width = target_w;
        camera.height = target_h;
    }
}
