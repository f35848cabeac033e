/*
 * Checks the drawing layer against a simulated backend: each test opens a SimScope, builds images
 * with make_image or new_image, draws with draw_line, clear_image, put_image or map_triangle, then
 * compares pixels with pixel_at and checks the error numbers the simulation recorded.
 * Half-transparent white over grey blends to a known value once and another value twice, so a
 * pixel drawn twice by touching edges or triangles shows up as a mismatch. Table-driven tests make
 * a fresh SimScope and destination for each case, so nothing carries from one case to the next.
 */
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "media/display.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/image_helpers.h"

namespace {

// Each HALF_WHITE draw moves every colour channel of GREY roughly half way to 0xFF, 0x40 to 0xA0
// and then to 0xD0, with alpha ending at 0xFF; the tests depend on these exact values.
constexpr uint32_t GREY = 0xFF404040u;
constexpr uint32_t HALF_WHITE = 0x80FFFFFFu;
// HALF_WHITE over GREY once, and twice.
constexpr uint32_t ONCE = 0xFFA0A0A0u;
constexpr uint32_t TWICE = 0xFFD0D0D0u;

// Inclusive on all four sides, so {3, 4, 8, 6} covers 6 by 3 pixels; a rect with l > r, such as
// {1, 1, 0, 0}, contains nothing.
struct Rect {
    int l, t, r, b;
    bool contains(int x, int y) const { return x >= l && x <= r && y >= t && y <= b; }
};

// Every pixel of img: inside(x, y) ? in : out.
template <typename F>
int count_mismatches(int32_t img, F inside, uint32_t in, uint32_t out) {
    // Counts every wrong pixel of the whole image rather than stopping at the first, so stray
    // pixels outside the expected shape count as well.
    int bad = 0;
    for (int y = 0; y < image_height(img); ++y)
        for (int x = 0; x < image_width(img); ++x)
            if (pixel_at(img, x, y) != (inside(x, y) ? in : out)) ++bad;
    return bad;
}

// Fills with opaque GREY and makes the image the destination of the later draw_line and
// clear_image calls.
int32_t grey_dest(int w, int h) {
    int32_t img = make_image(w, h, [](int, int) { return GREY; });
    set_dest_image(img);
    return img;
}

}  // namespace

// Pixel 0 is drawn once and pixel 1 twice, which fixes ONCE and TWICE before the other tests use
// them to catch double drawing.
TEST(Drawing, BlendsOnceAreTheValuesTheseTestsExpect) {
    SimScope s;
    int32_t img = grey_dest(2, 1);
    draw_line(0, 0, 0, 0, HALF_WHITE, LINE_PLAIN);
    draw_line(1, 0, 1, 0, HALF_WHITE, LINE_PLAIN);
    draw_line(1, 0, 1, 0, HALF_WHITE, LINE_PLAIN);
    EXPECT_EQ(pixel_at(img, 0, 0), ONCE);
    EXPECT_EQ(pixel_at(img, 1, 0), TWICE);
}

TEST(Drawing, FilledBoxesRoundCornersTiesToEvenIncludeBothAndClip) {
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        Rect want;
    };
    // Corners round half to even (10.5 to 10, 13.5 to 14, 20.5 to 20, 22.5 to 22), so the box is
    // 10..14 by 20..22 whichever corner comes first; both corners are included and the box is
    // clipped to 0..29. The outside case expects an empty rect, so every pixel must stay GREY.
    const Case cases[] = {
        {"whole pixels", 3, 4, 8, 6, {3, 4, 8, 6}},
        {"halves to even", 10.5, 20.5, 13.5, 22.5, {10, 20, 14, 22}},
        {"reversed corners", 13.5, 22.5, 10.5, 20.5, {10, 20, 14, 22}},
        {"one pixel", 2.5, 2.5, 2.4, 1.6, {2, 2, 2, 2}},
        {"left edge", -5, 3, 2, 5, {0, 3, 2, 5}},
        {"right edge", 25, 3, 1040, 5, {25, 3, 29, 5}},
        {"top edge", 3, -7.5, 5, 0.5, {3, 0, 5, 0}},
        {"bottom edge", 3, 28, 5, 40, {3, 28, 5, 29}},
        {"all edges", -1e6, -1e6, 1e6, 1e6, {0, 0, 29, 29}},
        {"outside", 31, 0, 40, 29, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SimScope s;
        int32_t img = grey_dest(30, 30);
        draw_line(c.x1, c.y1, c.x2, c.y2, HALF_WHITE, LINE_FILLED_BOX);
        EXPECT_EQ(count_mismatches(img, [&](int x, int y) { return c.want.contains(x, y); }, ONCE, GREY), 0)
            << c.what;
        // Coordinates far off the image are clipped, not reported as errors.
        EXPECT_TRUE(s.sim.errors.empty()) << c.what;
    }
}

// Destination 0 draws onto the image given to set_screen. The red box's x2 of 1040 runs past the
// 960-wide page and its y2 of 540 past the last row, and both are clipped; rows 520..539 end up
// red and the rest keep the zero that new_image starts with.
TEST(Drawing, TheLoadingBarCoversTheLastTwentyRows) {
    SimScope s;
    int32_t page = new_image(960, 540, 32);
    set_screen(page);
    set_dest_image(0);
    draw_line(0, 520, 960, 540, 0xFF000000u, LINE_FILLED_BOX);
    draw_line(0, 520, 1040, 540, 0xFFFF0000u, LINE_FILLED_BOX);
    EXPECT_EQ(count_mismatches(page, [](int, int y) { return y >= 520; }, 0xFFFF0000u, 0u), 0);
}

TEST(Drawing, BoxOutlinesDrawEachEdgePixelOnce) {
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        Rect box;
    };
    // on_edge accepts only the border of the expected box, and a corner drawn by two edges would
    // blend to TWICE. Rounded: 2.5 to 2, 3.5 to 4, 7.5 to 8, 6.5 to 6. Clipped: the edges at -3
    // fall outside, so only x = 5 and y = 5 remain visible.
    const Case cases[] = {
        {"box", 2, 3, 8, 7, {2, 3, 8, 7}},
        {"rounded", 2.5, 3.5, 7.5, 6.5, {2, 4, 8, 6}},
        {"one row", 2, 3, 8, 3, {2, 3, 8, 3}},
        {"one column", 4, 1, 4, 9, {4, 1, 4, 9}},
        {"two rows", 1, 1, 3, 2, {1, 1, 3, 2}},
        {"one pixel", 5, 5, 5, 5, {5, 5, 5, 5}},
        {"clipped", -3, -3, 5, 5, {-3, -3, 5, 5}},
    };
    for (const Case& c : cases) {
        SimScope s;
        int32_t img = grey_dest(12, 12);
        draw_line(c.x1, c.y1, c.x2, c.y2, HALF_WHITE, LINE_BOX);
        const Rect& b = c.box;
        auto on_edge = [&](int x, int y) {
            return b.contains(x, y) && (x == b.l || x == b.r || y == b.t || y == b.b);
        };
        EXPECT_EQ(count_mismatches(img, on_edge, ONCE, GREY), 0) << c.what;
    }
}

TEST(Drawing, LinesIncludeBothEndsAndClip) {
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    };
    // Both ends are drawn. Rounded ends: (0.5, 1.5) goes to (0, 2) and (2.5, 1.4) to (2, 1), with
    // (1, 1) between them. Clipped cases keep only the 0..5 part of the 6 by 6 image.
    const Case cases[] = {
        {"horizontal", 1, 2, 4, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"vertical up", 3, 4, 3, 1, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"rounded ends", 0.5, 1.5, 2.5, 1.4, {{0, 2}, {1, 1}, {2, 1}}},
        {"point", 2, 2, 2, 2, {{2, 2}}},
        {"clipped", -100, 5, 100, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {"steep clipped", 1, -50, 1, 1e7, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}},
    };
    for (const Case& c : cases) {
        SimScope s;
        int32_t img = grey_dest(6, 6);
        draw_line(c.x1, c.y1, c.x2, c.y2, HALF_WHITE, LINE_PLAIN);
        auto listed = [&](int x, int y) {
            for (auto [px, py] : c.pixels)
                if (px == x && py == y) return true;
            return false;
        };
        EXPECT_EQ(count_mismatches(img, listed, ONCE, GREY), 0) << c.what;
    }
}

// INFINITY, NAN and an x2 of 3e12 each make their call report error 6 and draw nothing, so img,
// which is both source and destination of put_image, stays all GREY.
TEST(Drawing, CoordinatesThatAreNotNumbersAreOverflow) {
    SimScope s;
    int32_t img = grey_dest(4, 4);
    draw_line(0, 0, INFINITY, 3, HALF_WHITE, LINE_FILLED_BOX);
    draw_line(NAN, 0, 3, 3, HALF_WHITE, LINE_FILLED_BOX);
    put_image(0, 0, 3e12, 3, img, img, 0, 0, 3, 3, false);
    EXPECT_EQ(s.sim.errors, (std::vector<int>{6, 6, 6}));
    EXPECT_EQ(count_mismatches(img, [](int, int) { return false; }, 0, GREY), 0);
}

// clear_image(0, c) writes c exactly, alpha 0 included, instead of blending it; clear_image(1)
// uses the destination's background colour, which the second argument of set_colour changes.
TEST(Drawing, ClearSetsEveryPixelWithoutBlending) {
    SimScope s;
    int32_t img = grey_dest(5, 4);
    clear_image(0, 0x00000000u);
    EXPECT_EQ(count_mismatches(img, [](int, int) { return true; }, 0u, 0u), 0);
    clear_image(1);  // the background colour: opaque black at first
    EXPECT_EQ(count_mismatches(img, [](int, int) { return true; }, 0xFF000000u, 0u), 0);
    set_colour(0xFFFFFFFFu, 0x80102030u);
    clear_image(1);
    EXPECT_EQ(count_mismatches(img, [](int, int) { return true; }, 0x80102030u, 0u), 0);
    clear_image(0, 0x12345678u);
    EXPECT_EQ(count_mismatches(img, [](int, int) { return true; }, 0x12345678u, 0u), 0);
    // The colours belong to the image: another destination keeps its own.
    int32_t other = new_image(2, 2, 32);
    set_dest_image(other);
    clear_image(1);
    EXPECT_EQ(pixel_at(other, 1, 1), 0xFF000000u);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(Drawing, ColourComponentsAreRoundedAndLimited) {
    struct Case {
        double r, g, b, a;
        uint32_t want;
    };
    // Each component rounds half to even and is limited to 0..255: 127.5 to 128, 128.5 to 128, 0.5
    // to 0, 254.5 to 254 (0xFE); -3 to 0, 300 and 1e9 to 255, NAN to 0. Packing puts alpha, red,
    // green and blue from the top byte down, and rgb_colour forces alpha to 0xFF.
    const Case cases[] = {
        {255, 0, 0, 255, 0xFFFF0000u},      {127.5, 128.5, 0.5, 255, 0xFF808000u},
        {1.5, 2.5, 3.49, 254.5, 0xFE020203u}, {-3, 300, 1e9, -1, 0x0000FFFFu},
        {NAN, 10, 20, 30, 0x1E000A14u},     {200, 200, 255, 0, 0x00C8C8FFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgba_colour(c.r, c.g, c.b, c.a), c.want) << c.r << "," << c.g << "," << c.b << "," << c.a;
        EXPECT_EQ(rgba_pack(c.r, c.g, c.b, c.a), c.want);
        EXPECT_EQ(rgb_colour(c.r, c.g, c.b), c.want | 0xFF000000u);
    }
}

// The two triangles of an unrotated, unscaled cell (vertices as the sprite
// drawing computes them for anchor (100, 400), w 40, h 60) cover exactly the
// footprint of the plain copy, each pixel once, in both facings.
TEST(Triangles, UnrotatedCellCoversThePlainFootprintOnce) {
    for (bool mirrored : {false, true}) {
        SimScope s;
        // Some pixels half transparent, so a pixel drawn twice shows.
        auto colour = [](int x, int y) {
            // Pixels with (x + y) % 3 == 0 get alpha 0x80, so a pixel covered by both triangles
            // blends twice and differs from the plain copy.
            return ((x + y) % 3 == 0 ? 0x80000000u : 0xFF000000u) | (position_colour(x, y) & 0xFFFFFFu);
        };
        int32_t sheet = make_image(160, 60, colour);
        int32_t plain = make_image(200, 420, [](int, int) { return GREY; });
        int32_t tri = make_image(200, 420, [](int, int) { return GREY; });
        // Plain copy of source columns 80..119 to 80..119 by 340..399; swapping the destination x
        // corners mirrors it.
        put_image(mirrored ? 119 : 80, 340, mirrored ? 80 : 119, 399, sheet, plain, 80, 0, 119, 59, true);
        const double L = 80, R = 119, T = 0, B = 59;
        const double X0 = 80, Y0 = 340, X1 = 80, Y1 = 400, X2 = 120, Y2 = 400, X3 = 120, Y3 = 340;
        const double ul = mirrored ? R : L, ur = mirrored ? L : R;
        // Both triangles share the diagonal from (X0, Y0) to (X2 - 1, Y2 - 1), that is (80, 340)
        // to (119, 399); the -1 on right and bottom vertices makes the exclusive corner (120, 400)
        // into the last covered pixel.
        map_triangle(ul, T, ul, B, ur, B, sheet, X0, Y0, X1, Y1 - 1, X2 - 1, Y2 - 1, tri);
        map_triangle(ul, T, ur, T, ur, B, sheet, X0, Y0, X3 - 1, Y3, X2 - 1, Y2 - 1, tri);
        const size_t n = 200 * 420;
        std::vector<uint32_t> a(image_pixels(plain), image_pixels(plain) + n);
        std::vector<uint32_t> b(image_pixels(tri), image_pixels(tri) + n);
        int differ = 0;
        for (size_t i = 0; i < n; ++i) differ += a[i] != b[i];
        EXPECT_EQ(differ, 0) << "mirrored " << mirrored;
        // When mirrored, the top-left pixel takes source column 119, which shows the facing really
        // swapped.
        EXPECT_EQ(pixel_at(tri, 80, 340), mirrored ? colour(119, 0) : colour(80, 0));
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

// A 5 x 3 cell turned a quarter clockwise onto whole-pixel vertices: source
// (u, v) lands on (x0 + 2 - v, y0 + u), every pixel once, nothing else.
TEST(Triangles, QuarterTurnMapsEveryPixelExactly) {
    SimScope s;
    int32_t cell = make_image(5, 3, position_colour);
    int32_t half = make_image(5, 3, [](int, int) { return HALF_WHITE; });
    for (int32_t src : {cell, half}) {
        int32_t dst = make_image(12, 12, [](int, int) { return GREY; });
        const int x0 = 4, y0 = 3;
        // Source (0, 0) goes to (6, 3), (0, 2) to (4, 3) and (4, 2) to (4, 7); the second call
        // covers the other half, sharing the edge from (6, 3) to (4, 7).
        map_triangle(0, 0, 0, 2, 4, 2, src, x0 + 2, y0, x0, y0, x0, y0 + 4, dst);
        map_triangle(0, 0, 4, 0, 4, 2, src, x0 + 2, y0, x0 + 2, y0 + 4, x0, y0 + 4, dst);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                // Inverts the mapping: pixel (5, 4) gives u = 1, v = 1. The half-white source
                // checks that no pixel is blended twice.
                const int u = y - y0, v = x0 + 2 - x;
                const bool inside = u >= 0 && u < 5 && v >= 0 && v < 3;
                const uint32_t want = !inside ? GREY : src == cell ? position_colour(u, v) : ONCE;
                EXPECT_EQ(pixel_at(dst, x, y), want) << x << "," << y;
            }
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

namespace {

// The corners of a rotated sprite as the sprite drawing computes them
// (anchor (x, y) equal to the actor's position), then its two triangles.
void draw_rotated_cell(int32_t sheet, int32_t dst, double x, double y, int facing, double r, int w, int h,
                       int cell) {
    const float k = 1.0f;
    // Corners around the cell's centre, in the order top-left, bottom-left, bottom-right,
    // top-right; below, they are turned by -r degrees and rounded to whole pixels.
    const float px[4] = {-w / 2.0f, -w / 2.0f, w / 2.0f, w / 2.0f};
    const float py[4] = {-h / 2.0f, h / 2.0f, h / 2.0f, -h / 2.0f};
    const float theta = static_cast<float>(-r / 57.2957795131);
    const float sn = std::sin(theta), cs = std::cos(theta);
    float X[4], Y[4];
    for (int n = 0; n < 4; ++n) {
        X[n] = static_cast<float>(std::nearbyint((px[n] * cs + py[n] * sn) * k + x));
        Y[n] = static_cast<float>(std::nearbyint((py[n] * cs - px[n] * sn) * k + y));
        // Lifts the cell by h / 2 so the anchor is its bottom centre. With w 40, h 60, r 90,
        // corner 0 at (-20, -30) lands at (130, 380) before this step and at (130, 350) after it.
        Y[n] = static_cast<float>(Y[n] - h * 0.5 * k);
    }
    // cell counts from 1, so cell 3 of width 40 covers source columns 80..119. Facing 2 maps left
    // to right; any other facing swaps L and R, which mirrors the cell.
    const double L = w * (cell - 1), R = w * cell - 1, T = 0, B = h - 1;
    const double a = facing == 2 ? L : R, b = facing == 2 ? R : L;
    map_triangle(a, T, a, B, b, B, sheet, X[0], Y[0], X[1], Y[1] - 1, X[2] - 1, Y[2] - 1, dst);
    map_triangle(a, T, b, T, b, B, sheet, X[0], Y[0], X[3] - 1, Y[3], X[2] - 1, Y[2] - 1, dst);
}

}  // namespace

// r = 90: facing 2 turns the cell's top edge to its right side; facing 1
// (whose rotation the sprite drawing negates) to its left side.
TEST(Triangles, QuarterTurnedSpriteInBothFacings) {
    struct Case {
        int facing;
        double r;
        int red_min_x, red_max_x;
    };
    // The red bounds bracket the column where the turned top row lands: for facing 2, source
    // corner (80, 0) goes to (130, 350), so red stays within x 128..130.
    const Case cases[] = {{2, 90, 128, 130}, {1, -90, 69, 71}};
    for (const Case& c : cases) {
        SimScope s;
        // Cell 3 of a strip of 40 x 60 cells: top row red, the rest blue.
        int32_t sheet = make_image(160, 60, [](int, int y) { return y == 0 ? 0xFFFF0000u : 0xFF0000FFu; });
        int32_t dst = new_image(200, 420, 32);
        draw_rotated_cell(sheet, dst, 100, 400, c.facing, c.r, 40, 60, 3);
        int covered = 0, red_top = 1000, red_bottom = -1;
        for (int y = 0; y < 420; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint32_t p = pixel_at(dst, x, y);
                if (p == 0) continue;
                ++covered;
                // The turned cell stands 60 wide and 40 high above the anchor.
                EXPECT_TRUE(x >= 69 && x <= 130 && y >= 349 && y <= 390) << x << "," << y;
                if (p == 0xFFFF0000u) {
                    red_top = std::min(red_top, y);
                    red_bottom = std::max(red_bottom, y);
                    EXPECT_GE(x, c.red_min_x) << "facing " << c.facing << " y " << y;
                    EXPECT_LE(x, c.red_max_x) << "facing " << c.facing << " y " << y;
                }
            }
        // The area is about 40 by 60; the allowance of 60 absorbs the rounding of the corners and
        // the -1 on two of the vertices.
        EXPECT_NEAR(covered, 40 * 60, 60) << "facing " << c.facing;
        // The top edge runs down the side (the -1 of the right and bottom
        // vertices tilts it by one pixel, so it shows along part of it).
        EXPECT_GE(red_bottom - red_top, 15) << "facing " << c.facing;
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

// A triangle across an edge draws the same pixels as into a larger image.
TEST(Triangles, ClippedAtEveryEdge) {
    struct Case {
        const char* edge;
        double ox, oy;
    };
    // Each offset pushes the triangle over one or two edges of the 20 by 20 image; shifted by 20,
    // the same triangle lies wholly inside the 60 by 60 image, so any clipping error shows as a
    // difference. The vertices at 17.5 and 16.25 test edges that fall between pixels.
    const Case cases[] = {{"left", -10, 5}, {"right", 15, 5}, {"top", 5, -12}, {"bottom", 5, 14}, {"corner", -9, -9}};
    for (const Case& c : cases) {
        SimScope s;
        int32_t src = make_image(16, 16, position_colour);
        int32_t small = new_image(20, 20, 32);
        int32_t big = new_image(60, 60, 32);
        auto draw = [&](int32_t dst, double shift) {
            map_triangle(0, 0, 15, 0, 3, 15, src, c.ox + shift, c.oy + shift, c.ox + shift + 17.5,
                         c.oy + shift + 2, c.ox + shift + 4, c.oy + shift + 16.25, dst);
        };
        draw(small, 0);
        draw(big, 20);
        int differ = 0, drawn = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                differ += pixel_at(small, x, y) != pixel_at(big, x + 20, y + 20);
                drawn += pixel_at(small, x, y) != 0;
            }
        EXPECT_EQ(differ, 0) << c.edge;
        // Catches a triangle clipped away entirely, which would pass the comparison with both
        // windows empty.
        EXPECT_GT(drawn, 0) << c.edge;
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

TEST(Triangles, HardwareTrianglesWaitForTheFrame) {
    SimScope s;
    int32_t page = new_image(960, 540, 32);
    set_screen(page);
    int32_t sheet = make_hardware_image(4, 4, [](int, int) { return 0xFF00FF00u; });
    int32_t blank = new_image(960, 540, 32);
    int32_t texture = copy_image(blank, IMAGE_HARDWARE);
    // With a hardware source and destination the triangle is only queued: the texture keeps 0
    // until display_frame draws it. (13, 13) lies outside the triangle with corners (10, 10), (13,
    // 10), (10, 13).
    map_triangle(0, 0, 3, 0, 0, 3, sheet, 10, 10, 13, 10, 10, 13, texture);
    EXPECT_EQ(pixel_at(texture, 10, 10), 0u);
    display_frame();
    EXPECT_EQ(pixel_at(texture, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(pixel_at(texture, 13, 13), 0u);
    // A software sheet cannot draw into the hardware texture.
    map_triangle(0, 0, 3, 0, 0, 3, blank, 10, 10, 13, 10, 10, 13, texture);
    EXPECT_EQ(s.sim.errors, std::vector<int>{5});
}
