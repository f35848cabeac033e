#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "actors/light_beam.h"
#include "core/data_model.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/image_helpers.h"

namespace {

constexpr uint32_t BEAM = 0x00FFFFBEu;  // pale yellow, alpha in the top byte

uint32_t beam(uint32_t alpha) { return alpha << 24 | BEAM; }

// A blank screen-sized page as the destination and a screen-sized view.
int32_t page_and_view(float left = 0) {
    screen.width = 960;
    screen.height = 540;
    camera.left = left;
    camera.right = left + 959;
    const int32_t page = new_image(960, 540, 32);
    set_dest_image(page);
    return page;
}

int count_drawn(int32_t page) {
    int n = 0;
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) n += pixel_at(page, x, y) != 0;
    return n;
}

}  // namespace

TEST(LightBeam, CulledOutsideTheViewWithA30PixelMargin) {
    struct Case {
        float x, width;
        bool drawn;
    };
    const Case cases[] = {
        {-100, 50, false},  // right end 30 short of the view's left
        {-100, 70, true},   // right end exactly 30 left of it
        {990, 50, false},   // left end 31 right of the view's right
        {989, 50, true},
        {400, 100, true},
    };
    for (const Case& c : cases) {
        SimScope s;
        const int32_t page = page_and_view();
        game_clock = 12.5;
        beam_level = 2;
        beam_rising = -1;
        beam_ticks = 17;
        beam_last_clock = 3;
        draw_light_beam(c.x, c.width);
        if (c.drawn) {
            EXPECT_EQ(beam_ticks, 18) << c.x;
            EXPECT_EQ(beam_last_clock, 12.5f) << c.x;
            EXPECT_FLOAT_EQ(beam_level, 2.01f) << c.x;
        } else {
            EXPECT_EQ(count_drawn(page), 0) << c.x;
            EXPECT_EQ(beam_level, 2) << c.x;
            EXPECT_EQ(beam_rising, -1) << c.x;
            EXPECT_EQ(beam_ticks, 17) << c.x;
            EXPECT_EQ(beam_last_clock, 3) << c.x;
        }
    }
}

// The first visible call pulls the level up to 1.7: the top row is the
// brightest at alpha 230, leaning 540/7 pixels right of the bottom.
TEST(LightBeam, FirstCallDrawsAtLevel17) {
    SimScope s;
    const int32_t page = page_and_view(100);
    game_clock = 5;
    draw_light_beam(300, 50);  // screen x 200
    EXPECT_EQ(beam_level, 1.7f);
    EXPECT_EQ(beam_ticks, 1);
    EXPECT_EQ(beam_rising, 0);

    struct Row {
        int y, x1, x2;
        uint32_t alpha;
    };
    const Row rows[] = {
        {0, 277, 327, 230},    // i 540: 200 + 77.14 .. 250 + 77.14
        {270, 239, 289, 115},  // i 270: alpha 135 x 0.85 = 114.75
        {530, 201, 251, 4},    // i 10: alpha 4.25
    };
    for (const Row& r : rows) {
        EXPECT_EQ(pixel_at(page, r.x1 - 1, r.y), 0u) << r.y;
        EXPECT_EQ(pixel_at(page, r.x1, r.y), beam(r.alpha)) << r.y;
        EXPECT_EQ(pixel_at(page, r.x2, r.y), beam(r.alpha)) << r.y;
        EXPECT_EQ(pixel_at(page, r.x2 + 1, r.y), 0u) << r.y;
    }
    // The faintest rows near the bottom round to nothing.
    EXPECT_EQ(pixel_at(page, 201, 539), 0u);
    uint32_t brightest = 0;
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) brightest = std::max(brightest, pixel_at(page, x, y) >> 24);
    EXPECT_EQ(brightest, 230u);
}

TEST(LightBeam, PulseMovesOncePerClockValue) {
    SimScope s;
    page_and_view();
    game_clock = 7;
    draw_light_beam(100, 10);
    draw_light_beam(500, 10);
    EXPECT_EQ(beam_ticks, 1);
    EXPECT_EQ(beam_level, 1.7f);
    game_clock = 7.016;
    draw_light_beam(100, 10);
    EXPECT_EQ(beam_ticks, 2);
    EXPECT_EQ(beam_last_clock, 7.016f);
}

// 300 updates at 1.7, up by 0.01 per update to 2.6, held there until the
// 600th, down to 1.7 again: a period of 600 updates.
TEST(LightBeam, PulsePeriodOf600Updates) {
    SimScope s;
    const int32_t page = page_and_view();
    game_clock = 1000;
    float level[1201] = {};
    for (int n = 1; n <= 1200; ++n) {
        game_clock += 0.016;
        draw_light_beam(480, 1);
        level[n] = beam_level;
        if (n == 300 || n == 900) {
            EXPECT_EQ(beam_rising, -1) << n;
            EXPECT_EQ(beam_ticks, 0) << n;
        }
        if (n == 600 || n == 1200) {
            EXPECT_EQ(beam_rising, 0) << n;
            EXPECT_EQ(beam_ticks, 0) << n;
        }
    }
    EXPECT_EQ(level[1], 1.7f);
    EXPECT_EQ(level[299], 1.7f);
    EXPECT_FLOAT_EQ(level[300], 1.71f);
    EXPECT_FLOAT_EQ(level[345], 2.16f);
    EXPECT_NEAR(level[390], 2.6f, 1e-5);
    for (int n = 391; n <= 599; ++n) ASSERT_EQ(level[n], 2.6f) << n;
    EXPECT_FLOAT_EQ(level[600], 2.59f);
    EXPECT_NEAR(level[690], 1.7f, 1e-5);
    for (int n = 691; n <= 899; ++n) ASSERT_EQ(level[n], 1.7f) << n;
    for (int n = 900; n <= 1200; ++n) EXPECT_NEAR(level[n], level[n - 600], 1e-5) << n;

    // At the bright level every row from i 392 upward is opaque.
    game_clock = 3000;
    beam_level = 2.6f;
    beam_rising = -1;
    beam_ticks = 10;
    clear_image(0, 0);
    draw_light_beam(480, 1);
    EXPECT_EQ(pixel_at(page, 480 + 56, 540 - 392), beam(255));
    EXPECT_EQ(pixel_at(page, 480 + 56, 540 - 391), beam(254));
}
