/*
 * Checks two camera and drawing routines: zoom_view, which moves the camera's width and height
 * toward a target size in fixed steps about a fixed centre, and draw_quads, which copies the part
 * of texture 1 under each drawable quad onto the destination image. Zoom tests use a 960 x 540
 * screen; drawing tests build a 400 x 300 world picture and a blank page of the same size. Each
 * test sets the camera with set_view, calls the routine under test, and compares camera fields or
 * page pixels exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "actors/quad_textures.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/image_helpers.h"

namespace {

// Right and bottom are inclusive, one less than left plus width, so set_view(0, 0, 960, 540) gives
// right 959 and bottom 539, and a centred camera has left + right equal to 959.
void set_view(float left, float top, float width, float height) {
    camera.left = left;
    camera.top = top;
    camera.width = width;
    camera.height = height;
    camera.right = left + width - 1;
    camera.bottom = top + height - 1;
}

void use_screen_size() {
    screen.width = 960;
    screen.height = 540;
}

}  // namespace

TEST(QuadTextures, ZoomInToHalfTheScreenIn40Steps) {
    SimScope s;
    use_screen_size();
    set_view(0, 0, 960, 540);
    // At rate 1, each call takes 12 off the width and 6.75 off the height, half from either side.
    // Forty calls take 960 x 540 to 480 x 270, and the 41st finds the target met and changes
    // nothing.
    for (int call = 1; call <= 40; ++call) {
        zoom_view(1, 1);
        EXPECT_EQ(camera.width, 960 - 12 * call);
        EXPECT_EQ(camera.height, 540 - 6.75f * call);
        // The centre stays where it was.
        EXPECT_EQ(camera.left + camera.right, 959);
        EXPECT_EQ(camera.top + camera.bottom, 539);
    }
    EXPECT_EQ(camera.width, 480);
    EXPECT_EQ(camera.height, 270);
    EXPECT_EQ(camera.left, 240);
    EXPECT_EQ(camera.right, 719);
    EXPECT_EQ(camera.top, 135);
    EXPECT_EQ(camera.bottom, 404);
    zoom_view(1, 1);
    EXPECT_EQ(camera.width, 480);
    EXPECT_EQ(camera.height, 270);
    EXPECT_EQ(camera.left, 240);
    EXPECT_EQ(camera.top, 135);
}

TEST(QuadTextures, ZoomOutIsLimitedAndSnapsToItsTarget) {
    SimScope s;
    use_screen_size();
    set_view(240, 135, 480, 270);
    // Too large a zoom and rate act as 1.998 and 1.
    for (int call = 1; call <= 39; ++call) {
        zoom_view(2.5, 3);
        EXPECT_EQ(camera.width, 480 + 12 * call);
        EXPECT_EQ(camera.height, 270 + 6.75f * call);
        EXPECT_EQ(camera.left, 240 - 6 * call);
    }
    // After 39 calls the width is 948. A full step would make it 960, past the 959.04 target, so
    // the size snaps to the target while left still drops by the full 6, to 0.
    zoom_view(2.5, 3);
    EXPECT_EQ(camera.width, 959.04f);
    EXPECT_EQ(camera.height, 539.46f);
    // The snap leaves the edges where the full step put them.
    EXPECT_EQ(camera.left, 0);
    EXPECT_EQ(camera.right, 959);
    zoom_view(2.5, 3);
    EXPECT_EQ(camera.width, 959.04f);
    EXPECT_EQ(camera.left, 0);
}

TEST(QuadTextures, ZoomStepsAndSnaps) {
    struct Case {
        std::string what;
        double zoom, rate;
        float width, height;
        float new_width, new_height, new_left;
    };
    // In the second case a full step would leave 476, below 480, so the width stops at 480 and the
    // height jumps from 293.25 to 270, while left still moves the full 6. A width within one pixel
    // of its target stops the step entirely, whatever the height.
    const Case cases[] = {
        // 500 -> 488, then past 480: snapped to the target size, positive.
        {"shrink", 1, 1, 500, 300, 488, 293.25f, 6},
        {"shrink past the target", 1, 1, 488, 293.25f, 480, 270, 6},
        {"half rate", 1, 0.5, 960, 540, 954, 536.625f, 3},
        {"within one pixel: nothing", 1, 1, 480.5f, 999, 480.5f, 999, 0},
        {"grow past the target", 1.5, 1, 715, 400, 720, 405, -6},
    };
    for (const Case& c : cases) {
        SimScope s;
        use_screen_size();
        set_view(0, 0, c.width, c.height);
        zoom_view(c.zoom, c.rate);
        EXPECT_EQ(camera.width, c.new_width) << c.what;
        EXPECT_EQ(camera.height, c.new_height) << c.what;
        EXPECT_EQ(camera.left, c.new_left) << c.what;
    }
}

namespace {

constexpr int W = 400, H = 300;

// Texture 1 holds the world picture; the destination is a blank page.
int32_t world_and_page() {
    textures(1).handle = make_image(W, H, position_colour);
    const int32_t page = new_image(W, H, 32);
    set_dest_image(page);
    set_view(0, 0, W, H);
    return page;
}

int count_drawn(int32_t page) {
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) n += pixel_at(page, x, y) != 0;
    return n;
}

}  // namespace

TEST(QuadTextures, DrawQuadsCopiesTheWorldUnderTheBox) {
    SimScope s;
    const int32_t page = world_and_page();
    spawn_quad(1, 50, 100, 20, 60, 20, 60);
    draw_quads();
    // Both corners included: a 51 x 41 block, pixel for pixel.
    EXPECT_EQ(count_drawn(page), 51 * 41);
    EXPECT_EQ(pixel_at(page, 50, 20), position_colour(50, 20));
    EXPECT_EQ(pixel_at(page, 100, 60), position_colour(100, 60));
    EXPECT_EQ(pixel_at(page, 73, 44), position_colour(73, 44));
    EXPECT_TRUE(s.sim.errors.empty());
}

// After a move the copy goes to the current corners, from the box the quad
// had when it was made; clipping to the view moves the source edge along.
TEST(QuadTextures, DrawQuadsUsesCurrentCornersAndClipsToTheView) {
    SimScope s;
    const int32_t page = world_and_page();
    spawn_quad(2, 50, 100, 20, 60, 20, 60);
    move_quad(1, 30, 5);  // now x 80 to 130, y 25 to 65
    // The view now starts at x 110, 30 columns into the moved quad, so the copy's source starts 30
    // columns in as well, at x 80. Columns 110 to 130 are drawn, 21 of them.
    set_view(110, 0, 290, H);
    draw_quads();
    EXPECT_EQ(pixel_at(page, 109, 25), 0u);
    EXPECT_EQ(pixel_at(page, 110, 25), position_colour(80, 20));
    EXPECT_EQ(pixel_at(page, 130, 65), position_colour(100, 60));
    EXPECT_EQ(count_drawn(page), 21 * 41);

    // Clipped at the bottom and the right as well.
    SimScope s2;
    const int32_t page2 = world_and_page();
    spawn_quad(5, 50, 100, 20, 60, 20, 60);
    set_view(0, 0, 91, 51);  // right 90, bottom 50
    draw_quads();
    // Kind 5 is drawn too. With right 90 and bottom 50, the block runs over x 50 to 90 and y 20 to
    // 50, 41 by 31 pixels.
    EXPECT_EQ(pixel_at(page2, 90, 50), position_colour(90, 50));
    EXPECT_EQ(count_drawn(page2), 41 * 31);
}

TEST(QuadTextures, DrawQuadsSkipsOtherKindsAndQuadsOnlyTouchingTheView) {
    struct Case {
        std::string what;
        float kind;
        float view_left, view_width;
    };
    // A quad whose box shares only its edge column with the view is not drawn, though edges count
    // as inside elsewhere. A view with right 50 still holds x 50, and a view with left 100 holds
    // the quad's x 100.
    const Case cases[] = {
        {"wall kind 4", 4, 0, W},
        {"quad-command kind 6", 6, 0, W},
        {"trigger kind 3", 3, 0, W},
        {"left edge on the view's right", 1, -350, 401},  // right = 50
        {"right edge on the view's left", 1, 100, 300},
    };
    for (const Case& c : cases) {
        SimScope s;
        const int32_t page = world_and_page();
        spawn_quad(c.kind, 50, 100, 20, 60, 20, 60);
        set_view(c.view_left, 0, c.view_width, H);
        draw_quads();
        EXPECT_EQ(count_drawn(page), 0) << c.what;
    }
}
