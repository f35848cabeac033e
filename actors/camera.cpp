#include "actors/camera.h"

#include <cmath>

#include "core/data_model.h"

namespace {

// One glide step of an edge toward its target; a remaining distance of at
// most the speed snaps onto the target.
float glide(float edge, int16_t target) {
    const float d = to_single(target - edge);
    const double speed = camera.glide_speed;
    if (std::fabs(d) > speed) return to_single(edge + speed * d / std::fabs(d));
    return target;
}

void apply_clamp_box() {
    if (camera.clamp_min_x == 0 && camera.clamp_max_x == 0 && camera.clamp_min_y == 0 && camera.clamp_max_y == 0)
        return;
    Actor& a = actors.at(1);
    if (camera.clamp_min_x != 0 && a.pos_x < camera.clamp_min_x) a.pos_x = camera.clamp_min_x;
    if (camera.clamp_max_x != 0 && a.pos_x > camera.clamp_max_x) a.pos_x = camera.clamp_max_x;
    if (camera.clamp_min_y != 0 && a.pos_y < camera.clamp_min_y) a.pos_y = camera.clamp_min_y;
    if (camera.clamp_max_y != 0 && a.pos_y > camera.clamp_max_y) a.pos_y = camera.clamp_max_y;
}

// Resets the view to the screen's size and keeps it inside the world. The
// world clamp sets the edges a full screen size apart, one more than the
// other steps do.
void fit_view_to_world(float sw, float sh) {
    // A view larger than the screen keeps its top-left corner.
    if (camera.right > camera.left + sw) camera.right = to_single(camera.left + sw - 1);
    if (camera.bottom > camera.top + sh) camera.bottom = to_single(camera.top + sh - 1);
    camera.width = sw;
    camera.height = sh;
    const float world_right = to_single(scene.world_width - 1);
    const float world_bottom = to_single(scene.world_height - 1);
    if (camera.left <= 0) {
        camera.left = 0;
        camera.right = sw;
    }
    if (camera.right >= world_right) {
        camera.right = world_right;
        camera.left = to_single(camera.right - sw);
    }
    if (camera.top <= 0) {
        camera.top = 0;
        camera.bottom = sh;
    }
    if (camera.bottom >= world_bottom) {
        camera.bottom = world_bottom;
        camera.top = to_single(camera.bottom - sh);
    }
}

// Keeps actor 1 within the middle of the view horizontally and between a
// half and three quarters of its height vertically. The tests use whole
// margins, the moves the exact ones.
void follow_actor_one() {
    const Actor& a = actors.at(1);
    const float ax = to_single(a.pos_x);
    const float ay = to_single(a.pos_y);
    const double w = camera.width;
    const double h = camera.height;
    if (ax < camera.left + INT(w * 0.5)) {
        camera.left = to_single(ax - w * 0.5);
        camera.right = to_single(camera.left + w - 1);
    }
    if (ax > camera.right - INT(w * 0.5)) {
        camera.right = to_single(ax + w * 0.5);
        camera.left = to_single(camera.right - w + 1);
    }
    if (ay < camera.top + INT(h * 0.5)) {
        camera.top = to_single(ay - h * 0.5);
        camera.bottom = to_single(camera.top + h - 1);
    }
    if (ay > camera.bottom - INT(h * 0.25)) {
        camera.bottom = to_single(ay + h * 0.25);
        camera.top = to_single(camera.bottom - h + 1);
    }
}

// When both bounds of an axis are violated the highest one is applied last
// and wins.
void apply_limits() {
    const double w = camera.width;
    const double h = camera.height;
    float lowest_left, highest_right, lowest_top, highest_bottom;
    if (camera.custom_limits == 1) {
        lowest_left = camera.limit_left;
        highest_right = camera.limit_right;
        lowest_top = camera.limit_top;
        highest_bottom = camera.limit_bottom;
    } else {
        lowest_left = 25;
        highest_right = to_single(scene.world_width - 25);
        lowest_top = 10;
        highest_bottom = to_single(scene.world_height - 1);
    }
    const float right_of_lowest_left = to_single(lowest_left + w - 1);
    const float left_of_highest_right = to_single(highest_right - w + 1);
    const float bottom_of_lowest_top = to_single(lowest_top + h - 1);
    const float top_of_highest_bottom = to_single(highest_bottom - h + 1);

    if (camera.left < lowest_left) {
        camera.left = lowest_left;
        camera.right = right_of_lowest_left;
    }
    if (camera.right > highest_right) {
        camera.right = highest_right;
        camera.left = left_of_highest_right;
    }
    if (camera.top < lowest_top) {
        camera.top = lowest_top;
        camera.bottom = bottom_of_lowest_top;
    }
    if (camera.bottom > highest_bottom) {
        camera.bottom = highest_bottom;
        camera.top = top_of_highest_bottom;
    }
}

}  // namespace

void update_camera() {
    apply_clamp_box();

    if (camera.follow_mode != 0) {
        camera.left = glide(camera.left, camera.target_x);
        camera.top = glide(camera.top, camera.target_y);
        const double w = camera.width;
        const double h = camera.height;
        camera.right = to_single(camera.left + w - 1);
        camera.bottom = to_single(camera.top + h - 1);
        return;
    }

    const float sw = screen.width;
    const float sh = screen.height;
    // A view smaller than the screen both ways keeps its size and skips the
    // world clamp.
    if (camera.width >= sw || camera.height >= sh) fit_view_to_world(sw, sh);
    follow_actor_one();
    apply_limits();
}

void set_camera_target(float mode, float x, float y, float speed) {
    if (mode == 4) {
        // x is an offset from actor 1; the clamp box it builds keeps the
        // target on the side the offset points to.
        const Actor& a = actors.at(1);
        if (x < 0) {
            if (camera.clamp_min_x < camera.left) camera.clamp_min_x = to_integer(camera.left);
            x = a.pos_x + x < camera.clamp_min_x ? camera.clamp_min_x : to_single(a.pos_x + x);
        } else {
            if (camera.clamp_max_x == 0) camera.clamp_max_x = to_integer(a.pos_x + x);
            if (camera.clamp_max_x > camera.right) camera.clamp_max_x = to_integer(camera.right);
            const double w = camera.width;
            x = a.pos_x + x > camera.clamp_max_x ? to_single(camera.clamp_max_x - (w - 1))
                                                 : to_single(a.pos_x + x - (w - 1));
        }
        mode = 1;
    }

    if (mode == 0) {
        camera.follow_mode = 0;
        camera.target_x = 0;
        camera.target_y = 0;
        camera.glide_speed = 0;
        return;
    }

    const bool takes_x = mode == 1 || mode == 2;
    const bool takes_y = mode == 1 || mode == 3;
    // A target outside the world is refused and the previous one stays.
    // The world margin is compared unrounded, not as a 32-bit difference.
    const double room_x = static_cast<double>(scene.world_width) - camera.width;
    const double room_y = static_cast<double>(scene.world_height) - camera.height;
    const bool refuse_x = takes_x && (x > room_x || x < 0);
    const bool refuse_y = takes_y && (y > room_y || y < 0);
    camera.follow_mode = to_integer(mode);
    if (takes_x && !refuse_x) camera.target_x = to_integer(x);
    if (takes_y && !refuse_y) camera.target_y = to_integer(y);
    camera.glide_speed = speed;
}

void set_camera_limits(float enable, float left, float top, float right, float bottom) {
    camera.custom_limits = 0;
    camera.limit_left = 0;
    camera.limit_right = 0;
    camera.limit_top = 0;
    camera.limit_bottom = 0;
    if (enable != 1) return;
    camera.custom_limits = 1;
    camera.limit_left = to_integer(left);
    camera.limit_top = to_integer(top);
    camera.limit_right = to_integer(right);
    camera.limit_bottom = to_integer(bottom);
}

void set_clamp_box(float min_x, float max_x, float min_y, float max_y) {
    camera.clamp_min_x = to_integer(min_x);
    camera.clamp_max_x = to_integer(max_x);
    camera.clamp_min_y = to_integer(min_y);
    camera.clamp_max_y = to_integer(max_y);
}
