/*
 * Tests font loading, font selection and text printing on the simulated media backend. Each test
 * runs inside a SimScope, whose sim.errors collects any error codes reported. The backdrop colour
 * depends on each pixel's position, so a pixel that text changed no longer equals backdrop(x, y).
 * text_page sets up the destination image, font, print mode 2 and red before print_text_at is
 * called. Results are checked by comparing whole pixel vectors or by scanning single pixels
 * against the backdrop.
 */
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

#include "media/images.h"
#include "media/sim_backend.h"
#include "support/image_helpers.h"

namespace {

const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
constexpr uint32_t RED = 0xFFFF0000u;

// Background: a different opaque colour at every pixel.
uint32_t backdrop(int x, int y) { return 0xFF000000u | (x * 7 & 0xFF) << 8 | (y * 5 & 0xFF); }

// A channel of p lies between those of a and b.
bool between(uint32_t p, uint32_t a, uint32_t b) {
    // All four 8-bit channels are checked, alpha included. For example, if the backdrop's green is
    // 0x46 and red's green is 0x00, then p's green must lie in 0..0x46.
    for (int shift : {0, 8, 16, 24}) {
        const int c = p >> shift & 0xFF, lo = std::min(a >> shift & 0xFF, b >> shift & 0xFF),
                  hi = std::max(a >> shift & 0xFF, b >> shift & 0xFF);
        if (c < lo || c > hi) return false;
    }
    return true;
}

std::vector<uint32_t> pixels_of(int32_t img) {
    // Casting width to size_t before the multiply keeps the product out of int arithmetic.
    const size_t n = static_cast<size_t>(image_width(img)) * image_height(img);
    return std::vector<uint32_t>(image_pixels(img), image_pixels(img) + n);
}

// An image with the backdrop, made the destination, text in mode 2 and red.
int32_t text_page(int32_t font, int w = 120, int h = 60) {
    int32_t img = make_image(w, h, backdrop);
    set_dest_image(img);
    set_font(font);
    // Mode and image are checked together. A bad image or an unknown mode reports an error instead
    // of applying the setting, as the selection test shows.
    set_print_mode(2, img);
    set_colour(RED);
    return img;
}

}  // namespace

TEST(Fonts, LoadsTheFontAtTwoHeightsAndFailsQuietly) {
    SimScope s;
    int32_t big = load_font(FONT, 24, "monospace,bold");
    int32_t small = load_font(FONT, 12, "MONOSPACE, Bold");
    EXPECT_GT(big, 0);
    EXPECT_GT(small, 0);
    EXPECT_NE(big, small);
    const std::string dir = temp_folder("fonts_fail");
    std::ofstream(dir + "/f.TTF") << "not a font";
    // A .TTF file holding plain text must return -1, like a missing file or a zero height, without
    // adding to sim.errors.
    EXPECT_EQ(load_font(dir + "/f.TTF", 24, "monospace,bold"), -1);
    EXPECT_EQ(load_font(dir + "/missing.ttf", 24, "monospace,bold"), -1);
    EXPECT_EQ(load_font(FONT, 0, ""), -1);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(Fonts, SelectingABadFontIsError258AndLeavesTheFont) {
    SimScope s;
    int32_t font = load_font(FONT, 24, "monospace,bold");
    int32_t img = text_page(font);
    EXPECT_TRUE(s.sim.errors.empty());
    set_font(-1);
    set_font(font + 100);
    set_print_mode(2, -55);
    set_print_mode(7, img);
    // The three 258s come from set_font(-1), set_font(font + 100) and the bad image -55. The 5
    // comes from mode 7.
    EXPECT_EQ(s.sim.errors, (std::vector<int>{258, 258, 258, 5}));
    print_text_at(10, 10, "4");  // still in the font that was selected
    // A freshly made backdrop image is the reference for untouched pixels.
    EXPECT_NE(pixels_of(img), pixels_of(make_image(120, 60, backdrop)));
}

TEST(Fonts, NoFontSelectedPrintsNothing) {
    SimScope s;
    int32_t img = make_image(40, 40, backdrop);
    set_dest_image(img);
    print_text_at(2, 2, "14");
    // Without set_font, printing changes no pixel and reports nothing.
    EXPECT_EQ(pixels_of(img), pixels_of(make_image(40, 40, backdrop)));
    EXPECT_TRUE(s.sim.errors.empty());
}

// Mode 2: only glyph pixels change, each toward the foreground colour; the
// fully covered ones are exactly the foreground; all within the text's line.
TEST(Fonts, PrintModeTwoKeepsTheBackground) {
    SimScope s;
    int32_t font = load_font(FONT, 24, "monospace,bold");
    int32_t img = text_page(font);
    print_text_at(20, 10, " 14");
    int changed = 0, solid = 0, left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t p = pixel_at(img, x, y), bg = backdrop(x, y);
            if (p == bg) continue;
            ++changed;
            solid += p == RED;
            EXPECT_TRUE(between(p, bg, RED)) << x << "," << y;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_GT(changed, 50);
    EXPECT_GT(solid, 20);
    // The leading blank draws nothing; the digits stand on one line below y.
    EXPECT_GT(left, 20 + 5);
    EXPECT_GE(top, 10);
    EXPECT_LT(bottom, 10 + 30);
    // Each of the three characters in " 14" is expected to take under 16 columns from x = 20.
    EXPECT_LT(right, 20 + 3 * 16);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(Fonts, PrintModeOneFillsTheCellsWithTheBackgroundColour) {
    SimScope s;
    int32_t font = load_font(FONT, 12, "monospace,bold");
    int32_t img = make_image(60, 30, backdrop);
    set_dest_image(img);
    set_font(font);
    // The second colour is the background. Print mode is never set here, and the blanks fill their
    // cells with it.
    set_colour(RED, 0xFF0000FFu);
    print_text_at(5, 5, "  ");  // blanks: only the cells
    int blue = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (pixel_at(img, x, y) == 0xFF0000FFu) {
                ++blue;
                EXPECT_TRUE(x >= 5 && y >= 5) << x << "," << y;
            } else {
                EXPECT_EQ(pixel_at(img, x, y), backdrop(x, y));
            }
    // Two cells of at least 6 x 12 pixels give more than 144 blue pixels.
    EXPECT_GT(blue, 2 * 6 * 12);
}

// "monospace": every character advances by the same width, so "iW" is "i"
// and then "W" one advance further, the advance that "ii" shows.
TEST(Fonts, MonospaceAdvancesAreEqual) {
    SimScope s;
    int32_t font = load_font(FONT, 24, "monospace,bold");
    auto printed = [&](std::vector<std::pair<int, std::string>> parts) {
        int32_t img = text_page(font);
        for (auto& [x, text] : parts) print_text_at(x, 10, text);
        return pixels_of(img);
    };
    const auto ii = printed({{4, "ii"}});
    int advance = 0;
    // The smallest offset at which two separate "i"s reproduce "ii" is taken as the font's
    // advance. The search stops at 39.
    for (int a = 1; a < 40 && !advance; ++a)
        if (printed({{4, "i"}, {4 + a, "i"}}) == ii) advance = a;
    ASSERT_GT(advance, 0);
    EXPECT_EQ(printed({{4, "iW"}}), printed({{4, "i"}, {4 + advance, "W"}}));
    EXPECT_EQ(printed({{4, "W."}}), printed({{4, "W"}, {4 + advance, "."}}));
}

TEST(Fonts, TextIsEightBitAndClipped) {
    SimScope s;
    int32_t font = load_font(FONT, 24, "monospace,bold");
    auto printed = [&](double x, double y, const std::string& text) {
        int32_t img = text_page(font, 40, 40);
        print_text_at(x, y, text);
        return pixels_of(img);
    };
    const auto blank = pixels_of(make_image(40, 40, backdrop));
    // A single byte above 127 must print a glyph of its own, different from "e".
    const auto e = printed(5, 5, "e"), e_acute = printed(5, 5, "\xE9");
    EXPECT_NE(e_acute, blank);
    EXPECT_NE(e_acute, e);
    // Text lying partly past each edge still draws its visible part.
    for (auto [x, y] : {std::pair{-8.0, 5.0}, {30.0, 5.0}, {5.0, -15.0}, {5.0, 25.0}})
        EXPECT_NE(printed(x, y, "W"), blank) << x << "," << y;
    // Coordinates far off the image, and a 10000-character line, leave the image unchanged without
    // errors.
    EXPECT_EQ(printed(-1e6, 5, "WWWW"), blank);
    EXPECT_EQ(printed(1e6, 5, std::string(10000, 'W')), blank);
    EXPECT_TRUE(s.sim.errors.empty());
}
