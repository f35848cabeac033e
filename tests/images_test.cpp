#include <algorithm>
#include <cmath>
#include <ctime>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <lodepng.h>

#include "media/display.h"
#include "media/frame_handover.h"
#include "media/image_store.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/cpu_time.h"
#include "support/image_helpers.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;

// Source-over in real numbers, rounded at the end: what every blend of the
// platform must give.
uint32_t reference_over(uint32_t d, uint32_t s) {
    const double sa = (s >> 24) / 255.0, da = (d >> 24) / 255.0;
    const double oa = sa + da * (1 - sa);
    if (oa == 0) return d;
    auto ch = [&](int shift) {
        const double sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        return static_cast<uint32_t>(std::floor((sc * sa + dc * da * (1 - sa)) / oa + 0.5 + 1e-9)) << shift;
    };
    return static_cast<uint32_t>(std::floor(oa * 255 + 0.5 + 1e-9)) << 24 | ch(16) | ch(8) | ch(0);
}

// The game's screen set-up: a 960 x 540 visible page that is also the
// destination, a blank hardware frame texture, layer 0 under the page.
struct Screen {
    int32_t page, texture;
    Screen() {
        page = new_image(960, 540, 32);
        set_screen(page);
        set_dest_image(page);
        int32_t blank = new_image(960, 540, 32);
        texture = copy_image(blank, IMAGE_HARDWARE);
        free_image(blank);
        set_display_order(2, 1, 0, 0);
    }
    void texture_to_layer0() { put_image(0, 0, 959, 539, texture, NO_IMAGE, 0, 0, 959, 539, true); }
    ShownFrame show() {
        display_frame();
        ShownFrame f;
        EXPECT_TRUE(take_latest_frame(f));
        EXPECT_EQ(f.width, 960);
        EXPECT_EQ(f.height, 540);
        return f;
    }
};

uint32_t at(const ShownFrame& f, int x, int y) { return f.pixels[static_cast<size_t>(y) * f.width + x]; }

}  // namespace

TEST(Images, NewImagesAreZeroFilledAndHandlesAreChecked) {
    SimScope s;
    int32_t a = new_image(3, 2, 32);
    EXPECT_LT(a, -1);
    EXPECT_EQ(image_width(a), 3);
    EXPECT_EQ(image_height(a), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image_pixels(a)[i], 0u);
    int32_t b = copy_image(a, IMAGE_HARDWARE);
    EXPECT_LT(b, -1);
    EXPECT_NE(a, b);
    EXPECT_TRUE(s.sim.errors.empty());

    free_image(a);
    EXPECT_EQ(image_pixels(a), nullptr);
    free_image(a);           // twice
    free_image(-1);          // a failed load
    free_image(12345);       // never given out
    set_dest_image(a);       // a freed image
    EXPECT_EQ(image_width(a), 0);
    EXPECT_EQ(s.sim.errors, (std::vector<int>{258, 258, 258, 258, 258}));
}

TEST(Images, IllegalRequestsAreError5) {
    SimScope s;
    int32_t page = new_image(10, 10, 32);
    set_screen(page);
    int32_t soft = new_image(4, 4, 32);
    int32_t hard = copy_image(soft, IMAGE_HARDWARE);
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"new image of depth 8", [] { EXPECT_EQ(new_image(4, 4, 8), -1); }},
        {"new image of width 0", [] { EXPECT_EQ(new_image(0, 4, 32), -1); }},
        {"copy in mode 5", [&] { EXPECT_EQ(copy_image(soft, 5), -1); }},
        {"copy of a hardware image", [&] { EXPECT_EQ(copy_image(hard, IMAGE_HARDWARE), -1); }},
        {"hardware destination", [&] { set_dest_image(hard); }},
        {"hardware visible page", [&] { set_screen(hard); }},
        {"free the visible page", [&] { free_image(page); }},
        {"free image 0", [] { free_image(0); }},
        {"software into hardware", [&] { put_image(0, 0, 3, 3, soft, hard, 0, 0, 3, 3, false); }},
        {"hardware into software", [&] { put_image(0, 0, 3, 3, hard, soft, 0, 0, 3, 3, false); }},
        {"clear method 2", [] { clear_image(2, 0u); }},
        {"display order 3", [] { set_display_order(3, 1, 0, 0); }},
        {"display order twice 1", [] { set_display_order(1, 1, 0, 0); }},
    };
    for (const Case& c : cases) {
        s.sim.errors.clear();
        c.call();
        EXPECT_EQ(s.sim.errors, std::vector<int>{5}) << c.what;
    }
    // The refused requests changed nothing.
    EXPECT_EQ(dest_image(), 0);
    EXPECT_NE(image_pixels(page), nullptr);
}

TEST(Images, UnloadedSourcesAreError258AndDrawNothing) {
    SimScope s;
    Screen screen;
    int32_t missing = load_image("no such file.png", IMAGE_HARDWARE);
    EXPECT_EQ(missing, -1);
    EXPECT_TRUE(s.sim.errors.empty());
    put_image(80, 340, 119, 399, missing, screen.texture, 0, 0, 39, 59, true);
    int32_t freed = copy_image(screen.page, IMAGE_HARDWARE);
    free_image(freed);
    put_image(80, 340, 119, 399, freed, screen.texture, 0, 0, 39, 59, true);
    put_image_at(0, 0, missing);
    map_triangle(0, 0, 1, 0, 0, 1, missing, 0, 0, 1, 0, 0, 1, screen.texture);
    put_image(0, 0, 9, 9, screen.page, -77, 0, 0, 9, 9, false);  // bad destination
    EXPECT_EQ(s.sim.errors, (std::vector<int>{258, 258, 258, 258, 258}));
    screen.texture_to_layer0();
    ShownFrame f = screen.show();
    for (uint32_t p : f.pixels) ASSERT_EQ(p, BLACK);
}

TEST(Images, PutRoundsCornersTiesToEvenAndIncludesBoth) {
    SimScope s;
    struct Case {
        double x, y;
        int left, top;
    };
    const Case cases[] = {{0.5, 1.5, 0, 2}, {2.5, 3.5, 2, 4}, {-0.5, 0.4, 0, 0}, {1.49, 0.51, 1, 1}};
    for (const Case& c : cases) {
        SimScope fresh;
        int32_t dst = new_image(8, 8, 32);
        set_dest_image(dst);
        int32_t src = make_image(2, 3, position_colour);
        put_image_at(c.x, c.y, src);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= c.left && x < c.left + 2 && y >= c.top && y < c.top + 3;
                EXPECT_EQ(pixel_at(dst, x, y), inside ? position_colour(x - c.left, y - c.top) : 0u)
                    << c.x << "," << c.y << " at " << x << "," << y;
            }
        EXPECT_TRUE(fresh.sim.errors.empty());
    }
}

TEST(Images, EachCornerIsRoundedOnItsOwn) {
    SimScope s;
    struct Case {
        double x1, x2;
        int first, last;
    };
    const Case cases[] = {{0.5, 1.5, 0, 2}, {2.5, 3.5, 2, 4}, {1.5, 2.5, 2, 2}, {3.4, 0.6, 1, 3}, {-1.5, 0.5, 0, 0}};
    int32_t src = make_image(1, 1, [](int, int) { return 0xFFFFFFFFu; });
    for (const Case& c : cases) {
        int32_t dst = new_image(6, 1, 32);
        put_image(c.x1, 0, c.x2, 0, src, dst, 0, 0, 0, 0, false);
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixel_at(dst, x, 0), x >= c.first && x <= c.last ? 0xFFFFFFFFu : 0u)
                << c.x1 << "-" << c.x2 << " at " << x;
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

// Cell 3 of a strip of 40 x 60 cells, anchor (100, 400): source columns
// 80..119, destination columns 80..119 and rows 340..399; mirrored when the
// x corners are reversed. Through software images and through the frame
// texture and layer 0.
TEST(Images, SpriteCellCopiedPixelForPixelAndMirrored) {
    for (bool hardware : {false, true})
        for (bool mirror : {false, true}) {
            SimScope s;
            Screen screen;
            auto colour = [](int x, int y) { return position_colour(x, y); };
            int32_t sheet = hardware ? make_hardware_image(160, 60, colour) : make_image(160, 60, colour);
            int32_t dst = hardware ? screen.texture : new_image(960, 540, 32);
            const double x1 = mirror ? 119 : 80, x2 = mirror ? 80 : 119;
            put_image(x1, 340, x2, 399, sheet, dst, 80, 0, 119, 59, true);
            const uint32_t* px;
            ShownFrame f;
            uint32_t outside;
            if (hardware) {
                screen.texture_to_layer0();
                f = screen.show();
                px = f.pixels.data();
                outside = BLACK;
            } else {
                px = image_pixels(dst);
                outside = 0;
            }
            int wrong = 0;
            for (int y = 0; y < 540; ++y)
                for (int x = 0; x < 960; ++x) {
                    const bool inside = x >= 80 && x <= 119 && y >= 340 && y <= 399;
                    const int sx = mirror ? 80 + 119 - x : x;
                    const uint32_t want = inside ? position_colour(sx, y - 340) : outside;
                    if (px[y * 960 + x] != want && wrong++ < 5)
                        ADD_FAILURE() << "hardware " << hardware << " mirror " << mirror << " at " << x << ","
                                      << y;
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_TRUE(s.sim.errors.empty());
        }
}

TEST(Images, PutsAreClippedAtEveryEdge) {
    struct Case {
        const char* edge;
        double x, y;
    };
    const Case cases[] = {{"left", -3, 2}, {"right", 8, 2}, {"top", 2, -4}, {"bottom", 2, 7},
                          {"all", -3, -4}, {"far away", 5000, -5000}};
    for (const Case& c : cases)
        for (bool mirror : {false, true}) {
            SimScope s;
            int32_t src = make_image(5, 6, position_colour);
            int32_t dst = new_image(10, 10, 32);
            const double l = c.x, r = c.x + 4;
            put_image(mirror ? r : l, c.y, mirror ? l : r, c.y + 5, src, dst, 0, 0, 4, 5, false);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) {
                    const int u = x - static_cast<int>(c.x), v = y - static_cast<int>(c.y);
                    const bool inside = u >= 0 && u < 5 && v >= 0 && v < 6;
                    const uint32_t want = inside ? position_colour(mirror ? 4 - u : u, v) : 0u;
                    EXPECT_EQ(pixel_at(dst, x, y), want) << c.edge << " mirror " << mirror << " at " << x << "," << y;
                }
            EXPECT_TRUE(s.sim.errors.empty());
        }
}

TEST(Images, SourcePixelsOutsideTheSourceImageDrawNothing) {
    SimScope s;
    int32_t src = make_image(4, 4, position_colour);
    int32_t dst = make_image(6, 6, [](int, int) { return 0xFF112233u; });
    // Cell 2 of a strip that has only one cell of width 4: columns 4..7.
    put_image(0, 0, 3, 3, src, dst, 2, 0, 5, 3, false);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool copied = x < 2 && y < 4;
            EXPECT_EQ(pixel_at(dst, x, y), copied ? position_colour(x + 2, y) : 0xFF112233u) << x << "," << y;
        }
}

TEST(Images, BlendingIsSourceOver) {
    SimScope s;
    const uint32_t sources[] = {0x00FF0000u, 0x01FF0000u, 0x40FF8000u, 0x80FF0000u, 0xC8102030u, 0xFEFFFFFFu,
                                0xFF0000FFu};
    const uint32_t dests[] = {0x00000000u, 0x0012FF34u, 0x01000000u, 0x64804020u, 0xB4FFFFFFu, 0xFF0000FFu,
                              0xFF7F7F7Fu};
    const int n = 7;
    int32_t src = make_image(n, 1, [&](int x, int) { return sources[x]; });
    for (uint32_t d : dests) {
        int32_t dst = make_image(n, 1, [&](int, int) { return d; });
        put_image(0, 0, n - 1, 0, src, dst, 0, 0, n - 1, 0, true);
        for (int x = 0; x < n; ++x)
            EXPECT_EQ(pixel_at(dst, x, 0), reference_over(d, pixel_at(src, x, 0)))
                << std::hex << "source " << sources[x] << " over " << d;
    }
    // Half-transparent red over opaque blue, worked by hand.
    EXPECT_EQ(reference_over(0xFF0000FFu, 0x80FF0000u), 0xFF80007Fu);
    EXPECT_TRUE(s.sim.errors.empty());
    // No visible page yet, so no destination either.
    put_image_at(0, 0, src);
    EXPECT_EQ(s.sim.errors, std::vector<int>{258});
}

TEST(Images, SmoothingOnlyWhenTheSizeChanges) {
    SimScope s;
    // Black and white, 2 x 1.
    int32_t src = make_image(2, 1, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    auto grey = [](uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; };
    struct Case {
        int width;
        bool smooth;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {2, true, {grey(0), grey(255)}},                                // same size: exact copy
        {4, false, {grey(0), grey(0), grey(255), grey(255)}},           // nearest
        {4, true, {grey(0), grey(64), grey(191), grey(255)}},           // bilinear, 1/4 and 3/4
        {1, false, {grey(255)}},                                        // centre of 2 -> pixel 1
    };
    for (const Case& c : cases) {
        int32_t dst = new_image(c.width, 1, 32);
        put_image(0, 0, c.width - 1, 0, src, dst, 0, 0, 1, 0, c.smooth);
        std::vector<uint32_t> got(image_pixels(dst), image_pixels(dst) + c.width);
        EXPECT_EQ(got, c.want) << c.width << " smooth " << c.smooth;
    }
    // A same-size put with smoothing of a detailed picture stays exact.
    int32_t detail = make_image(7, 5, position_colour);
    int32_t dst = new_image(7, 5, 32);
    put_image(0, 0, 6, 4, detail, dst, 0, 0, 6, 4, true);
    EXPECT_EQ(std::vector<uint32_t>(image_pixels(dst), image_pixels(dst) + 35),
              std::vector<uint32_t>(image_pixels(detail), image_pixels(detail) + 35));
    // Bilinear takes no colour from transparent neighbours.
    int32_t half = make_image(2, 1, [](int x, int) { return x ? 0x00000000u : 0xFF00FF00u; });
    int32_t wide = new_image(4, 1, 32);
    put_image(0, 0, 3, 0, half, wide, 0, 0, 1, 0, true);
    EXPECT_EQ(pixel_at(wide, 1, 0), 0xBF00FF00u);  // alpha 255 x 3/4
    EXPECT_TRUE(s.sim.errors.empty());
}

// Bilinear filtering in two directions against the rule in real numbers:
// destination pixel j of dw samples source position (j + 0.5) sw / dw - 0.5,
// held inside the source rectangle, weights in 1/256.
TEST(Images, BilinearMatchesTheRuleInRealNumbers) {
    SimScope s;
    auto colour = [](int x, int y) {
        return 0xFF000000u | static_cast<uint32_t>((x * 73 + y * 31) % 256) << 16 |
               static_cast<uint32_t>((x * 17 + y * 101) % 256) << 8 | static_cast<uint32_t>((x * y * 45) % 256);
    };
    int32_t src = make_image(5, 4, colour);
    struct Axis {
        int i0, i1;
        double f;
    };
    auto axis = [](int j, int sw, int dw) {
        double u = (j + 0.5) * sw / dw - 0.5;
        if (u < 0) u = 0;
        int i0 = static_cast<int>(std::floor(u));
        double f = std::floor((u - i0) * 256 + 0.5);
        if (f == 256) {
            ++i0;
            f = 0;
        }
        if (i0 >= sw - 1) {
            i0 = sw - 1;
            f = 0;
        }
        return Axis{i0, std::min(i0 + 1, sw - 1), f};
    };
    for (auto [dw, dh] : {std::pair{11, 7}, {3, 9}, {13, 2}}) {
        int32_t dst = new_image(dw, dh, 32);
        put_image(0, 0, dw - 1, dh - 1, src, dst, 0, 0, 4, 3, true);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const Axis ax = axis(x, 5, dw), ay = axis(y, 4, dh);
                uint32_t want = 0xFF000000u;
                for (int shift : {16, 8, 0}) {
                    auto c = [&](int sx, int sy) { return static_cast<double>(colour(sx, sy) >> shift & 0xFF); };
                    const double v = c(ax.i0, ay.i0) * (256 - ax.f) * (256 - ay.f) + c(ax.i1, ay.i0) * ax.f * (256 - ay.f) +
                                     c(ax.i0, ay.i1) * (256 - ax.f) * ay.f + c(ax.i1, ay.i1) * ax.f * ay.f;
                    want |= static_cast<uint32_t>(std::floor(v / 65536 + 0.5)) << shift;
                }
                EXPECT_EQ(pixel_at(dst, x, y), want) << dw << "x" << dh << " at " << x << "," << y;
            }
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(Images, LoadsPngAndJpegByContentWhateverTheName) {
    SimScope s;
    const std::string dir = temp_folder("load_by_content");
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            rgba.push_back(static_cast<unsigned char>(x * 50));
            rgba.push_back(static_cast<unsigned char>(y * 100));
            rgba.push_back(7);
            rgba.push_back(static_cast<unsigned char>(x == 0 ? 128 : 255));
        }
    std::vector<unsigned char> png;
    ASSERT_EQ(lodepng::encode(png, rgba, 5, 3), 0u);
    for (const char* name : {"/sheet.imf", "/sheet.jpg", "/noext"}) {
        std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        int32_t img = load_image(dir + name, IMAGE_SOFTWARE);
        ASSERT_LT(img, -1) << name;
        EXPECT_EQ(image_width(img), 5);
        EXPECT_EQ(image_height(img), 3);
        EXPECT_EQ(pixel_at(img, 0, 0), 0x80000007u);
        EXPECT_EQ(pixel_at(img, 4, 2), 0xFFC8C807u);
    }
    // Names are matched without regard to letter case.
    std::ofstream(dir + "/Chara1.IMF", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    EXPECT_LT(load_image(dir + "/chara1.imf", IMAGE_HARDWARE), -1);
    // A flat grey JPEG named .png.
    std::vector<unsigned char> rgb(16 * 8 * 3, 120);
    const std::vector<unsigned char> jpeg = encode_jpeg(rgb, 16, 8, 3, 95);
    ASSERT_FALSE(jpeg.empty());
    std::ofstream(dir + "/logo.png", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    int32_t jpg = load_image(dir + "/logo.png", IMAGE_HARDWARE);
    ASSERT_LT(jpg, -1);
    EXPECT_EQ(image_width(jpg), 16);
    EXPECT_EQ(image_height(jpg), 8);
    const uint32_t p = pixel_at(jpg, 7, 3);
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 120, 2);
    // A hardware load is a hardware image: it cannot become the destination.
    set_dest_image(jpg);
    EXPECT_EQ(s.sim.errors, std::vector<int>{5});
}

TEST(Images, FailedLoadsGiveMinusOneWithoutError) {
    SimScope s;
    const std::string dir = temp_folder("failed_loads");
    std::vector<unsigned char> png;
    std::vector<unsigned char> rgba(4 * 4 * 4, 200);
    ASSERT_EQ(lodepng::encode(png, rgba, 4, 4), 0u);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> cut(png.begin(), png.begin() + png.size() / 2);
    std::vector<unsigned char> bad_jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 1, 2, 3};
    std::vector<unsigned char> text = {'h', 'e', 'l', 'l', 'o'};
    const Case cases[] = {{"cut.png", cut}, {"bad.jpg", bad_jpeg}, {"text.png", text}, {"empty.png", {}}};
    for (const Case& c : cases) {
        std::ofstream(dir + "/" + c.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(load_image(dir + "/" + c.name, IMAGE_SOFTWARE), -1) << c.name;
    }
    EXPECT_EQ(load_image(dir + "/missing.png", IMAGE_HARDWARE), -1);
    EXPECT_EQ(load_image(dir + "/no folder/x.png", IMAGE_HARDWARE), -1);
    EXPECT_TRUE(s.sim.errors.empty());
}

namespace {

using Bytes = std::vector<unsigned char>;

struct Chunk {
    std::string type;
    Bytes data;
};

std::vector<Chunk> chunks_of(const Bytes& png) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t n = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        chunks.push_back({std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                          Bytes(png.begin() + long(at) + 8, png.begin() + long(at + 8 + n))});
        at += 12 + n;
    }
    return chunks;
}

Bytes assemble(const std::vector<Chunk>& chunks) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Chunk& c : chunks) append_chunk(png, c.type, c.data);
    return png;
}

// A picture in one colour type and depth, its samples varied, as LodePNG
// writes it. palette_size entries (of 2^depth indices) with alpha on the
// first transparent_entries; a grey or RGB picture with a transparent key
// takes the colour of its first pixel, or the key given.
struct PngMode {
    LodePNGColorType type;
    unsigned depth;
    unsigned palette_size = 0;
    unsigned transparent_entries = 0;
    bool key = false;
    int key_value = -1;  // -1: the first pixel's colour
};

Bytes encode_mode(const PngMode& m, unsigned w, unsigned h, bool interlaced) {
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.encoder.zlibsettings.windowsize = 1024;
    state.info_png.interlace_method = interlaced ? 1 : 0;
    state.info_png.color.colortype = m.type;
    state.info_png.color.bitdepth = m.depth;
    for (unsigned i = 0; i < m.palette_size; ++i) {
        const auto c = static_cast<unsigned char>(i * 37 + 11);
        const unsigned char alpha = i < m.transparent_entries ? static_cast<unsigned char>(i * 29 % 255) : 255;
        lodepng_palette_add(&state.info_png.color, c, static_cast<unsigned char>(255 - c), static_cast<unsigned char>(i * 3), alpha);
    }
    lodepng_color_mode_copy(&state.info_raw, &state.info_png.color);
    Bytes raw(lodepng_get_raw_size(w, h, &state.info_raw));
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i * 131 + i / 7);
    const unsigned bpp = lodepng_get_bpp(&state.info_raw);
    if (m.type == LCT_PALETTE && raw.size() > 1) raw[1] = 0xFF;  // indices past a short palette
    if (m.depth == 16 && raw.size() >= 2 * bpp / 8) {
        // The second pixel's samples differ from the first's only in their low byte.
        for (unsigned b = 0; b < bpp / 8; ++b) raw[bpp / 8 + b] = b % 2 ? raw[b] ^ 1 : raw[b];
    }
    if (m.key) {
        auto sample = [&](unsigned s) -> unsigned {
            if (m.depth == 16) return unsigned{raw[2 * s]} << 8 | raw[2 * s + 1];
            if (m.depth == 8) return raw[s];
            return (raw[0] >> (8 - m.depth * (s + 1))) & ((1u << m.depth) - 1);
        };
        state.info_png.color.key_defined = 1;
        if (m.type == LCT_GREY) {
            state.info_png.color.key_r = state.info_png.color.key_g = state.info_png.color.key_b =
                m.key_value >= 0 ? unsigned(m.key_value) : sample(0);
        } else {
            state.info_png.color.key_r = m.key_value >= 0 ? unsigned(m.key_value) : sample(0);
            state.info_png.color.key_g = m.key_value >= 0 ? unsigned(m.key_value) : sample(1);
            state.info_png.color.key_b = m.key_value >= 0 ? unsigned(m.key_value) : sample(2);
        }
    }
    unsigned char* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(lodepng_encode(&out, &size, raw.data(), w, h, &state), 0u);
    lodepng_state_cleanup(&state);
    Bytes png(out, out + size);
    free(out);
    return png;
}

// The chunks before the first IDAT, extra ones, the rest.
Bytes with_chunks_before_data(const Bytes& png, const std::vector<Chunk>& extra) {
    std::vector<Chunk> chunks = chunks_of(png);
    size_t idat = 0;
    while (idat < chunks.size() && chunks[idat].type != "IDAT") ++idat;
    chunks.insert(chunks.begin() + long(idat), extra.begin(), extra.end());
    return assemble(chunks);
}

// The image data cut into IDAT chunks of the given size, with an empty one
// after each.
Bytes with_data_in_pieces(const Bytes& png, size_t piece) {
    std::vector<Chunk> out;
    Bytes data;
    for (const Chunk& c : chunks_of(png)) {
        if (c.type == "IDAT") {
            data.insert(data.end(), c.data.begin(), c.data.end());
            continue;
        }
        if (c.type == "IEND")
            for (size_t at = 0; at < data.size(); at += piece) {
                out.push_back({"IDAT", Bytes(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + piece)))});
                out.push_back({"IDAT", {}});
            }
        out.push_back(c);
    }
    return assemble(out);
}

Bytes compressed_text(const std::string& keyword, const Bytes& text) {
    Bytes data(keyword.begin(), keyword.end());
    data.push_back(0);
    data.push_back(0);
    const Bytes z = zlib_compress(text);
    data.insert(data.end(), z.begin(), z.end());
    return data;
}

// Loads the bytes as a picture: its pixels, or nothing when it does not load.
bool load_bytes(const std::string& dir, const Bytes& png, std::vector<uint32_t>& pixels, unsigned& w, unsigned& h) {
    std::ofstream(dir + "/picture.imf", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    const int32_t img = load_image(dir + "/picture.imf", IMAGE_SOFTWARE);
    pixels.clear();
    if (img == -1) return false;
    w = unsigned(image_width(img));
    h = unsigned(image_height(img));
    pixels.assign(image_pixels(img), image_pixels(img) + size_t{w} * h);
    free_image(img);
    return true;
}

}  // namespace

// Every colour type and depth, transparency of every kind, interlaced or
// not, and the chunks the game leaves unread: each picture gives exactly the
// pixels that LodePNG decodes it to (8-bit RGBA, 16-bit samples by their
// high byte, no gamma or profile applied, an index past the palette opaque
// black), which are the pixels the game has always shown.
TEST(Images, PngPixelsAreLodePngsForEveryColourTypeAndDepth) {
    SimScope s;
    const std::string dir = temp_folder("png_pixels");
    const PngMode modes[] = {
        {LCT_GREY, 1}, {LCT_GREY, 2}, {LCT_GREY, 4}, {LCT_GREY, 8}, {LCT_GREY, 16},
        {LCT_GREY, 1, 0, 0, true}, {LCT_GREY, 2, 0, 0, true}, {LCT_GREY, 4, 0, 0, true},
        {LCT_GREY, 8, 0, 0, true}, {LCT_GREY, 16, 0, 0, true},
        {LCT_GREY, 1, 0, 0, true, 3}, {LCT_GREY, 4, 0, 0, true, 16}, {LCT_GREY, 8, 0, 0, true, 256 + 7},
        {LCT_RGB, 8}, {LCT_RGB, 16}, {LCT_RGB, 8, 0, 0, true}, {LCT_RGB, 16, 0, 0, true},
        {LCT_RGB, 8, 0, 0, true, 256 + 9},
        {LCT_PALETTE, 1, 2}, {LCT_PALETTE, 2, 4, 4}, {LCT_PALETTE, 4, 16, 5}, {LCT_PALETTE, 8, 256, 256},
        {LCT_PALETTE, 8, 256, 17}, {LCT_PALETTE, 2, 3, 1}, {LCT_PALETTE, 4, 9, 9}, {LCT_PALETTE, 8, 200, 40},
        {LCT_GREY_ALPHA, 8}, {LCT_GREY_ALPHA, 16}, {LCT_RGBA, 8}, {LCT_RGBA, 16},
    };
    const std::pair<unsigned, unsigned> sizes[] = {{1, 1}, {3, 1}, {1, 9}, {7, 5}, {33, 6}, {130, 17}};
    // Chunks the game does not read, with the data: a gamma, a profile, the
    // sRGB intent, chromaticities, significant bits, a background, a text
    // compressed and not, and an unknown ancillary chunk.
    const Bytes profile(300, 9);
    const std::vector<Chunk> unread = {
        {"gAMA", {0, 1, 0x86, 0xA0}}, {"iCCP", compressed_text("a profile", profile)}, {"sRGB", {0}},
        {"cHRM", Bytes(32, 1)}, {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}}, {"tEXt", {'k', 0, 'v'}},
        {"zTXt", compressed_text("Comment", Bytes(500, 'x'))}, {"anYt", Bytes(70, 3)},
    };
    for (const PngMode& m : modes)
        for (const auto& [w, h] : sizes)
            for (bool interlaced : {false, true}) {
                const Bytes plain = encode_mode(m, w, h, interlaced);
                std::vector<Bytes> variants = {plain, with_chunks_before_data(plain, unread), with_data_in_pieces(plain, 1)};
                if (m.type != LCT_PALETTE && m.depth <= 8) {
                    const Bytes sbit = m.type == LCT_GREY ? Bytes{1} : m.type == LCT_GREY_ALPHA ? Bytes{1, 1} : m.type == LCT_RGB ? Bytes{1, 2, 3} : Bytes{1, 2, 3, 4};
                    variants.push_back(with_chunks_before_data(plain, {{"sBIT", sbit}}));
                }
                for (size_t v = 0; v < variants.size(); ++v) {
                    SCOPED_TRACE("colour type " + std::to_string(m.type) + ", depth " + std::to_string(m.depth) +
                                 ", palette " + std::to_string(m.palette_size) + ", key " + std::to_string(m.key) +
                                 " " + std::to_string(m.key_value) + ", " + std::to_string(w) + " x " +
                                 std::to_string(h) + (interlaced ? " interlaced" : "") + ", variant " + std::to_string(v));
                    unsigned char* want = nullptr;
                    unsigned ww = 0, wh = 0;
                    ASSERT_EQ(lodepng_decode32(&want, &ww, &wh, variants[v].data(), variants[v].size()), 0u);
                    std::vector<uint32_t> got;
                    unsigned gw = 0, gh = 0;
                    const bool loaded = load_bytes(dir, variants[v], got, gw, gh);
                    EXPECT_TRUE(loaded);
                    if (loaded) {
                        ASSERT_EQ(gw, ww);
                        ASSERT_EQ(gh, wh);
                        int differ = 0;
                        for (size_t i = 0; i < got.size(); ++i) {
                            const unsigned char* p = want + 4 * i;
                            const uint32_t expected = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
                            if (got[i] != expected && differ++ < 3)
                                ADD_FAILURE() << "pixel " << i << ": " << std::hex << got[i] << " for " << expected;
                        }
                        EXPECT_EQ(differ, 0);
                        // The second raw byte is all ones: indices past a short palette.
                        if (m.type == LCT_PALETTE && m.palette_size < (1u << m.depth) && size_t{h} * ((w * m.depth + 7) / 8) > 1) {
                            EXPECT_NE(std::find(got.begin(), got.end(), BLACK), got.end());
                        }
                    }
                    free(want);
                }
            }
    EXPECT_TRUE(s.sim.errors.empty());
}

// Damaged pictures fail as a missing one does (-1, no error report); odd
// but whole ones load with the pixels they would have without the oddity.
// The chunks the game does not read are skipped unread, damaged or not; a
// deflate stream whose header claims a smaller window than it uses loads,
// as it did with LodePNG.
TEST(Images, DamagedPngsFailAndOddOnesLoad) {
    SimScope s;
    const std::string dir = temp_folder("png_damaged");
    const Bytes rgba = encode_mode({LCT_RGBA, 8}, 7, 5, false);
    const Bytes palette = encode_mode({LCT_PALETTE, 2, 4}, 6, 3, false);
    const Bytes grey = encode_mode({LCT_GREY, 8}, 5, 4, false);
    // Rows of 100 varied grey pixels, unfiltered, every three of them
    // repeated: the stream copies rows from 303 bytes back.
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.encoder.filter_strategy = LFS_ZERO;
    state.info_png.color.colortype = LCT_GREY;
    state.info_raw.colortype = LCT_GREY;
    Bytes rows(100 * 9);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>((i % 300) * (i % 300) * 7 + i % 300 / 3);
    unsigned char* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(lodepng_encode(&out, &size, rows.data(), 100, 9, &state), 0u);
    lodepng_state_cleanup(&state);
    const Bytes far_copies(out, out + size);
    free(out);

    auto edit = [](const Bytes& png, const std::function<void(std::vector<Chunk>&)>& change) {
        std::vector<Chunk> chunks = chunks_of(png);
        change(chunks);
        return assemble(chunks);
    };
    auto find = [](std::vector<Chunk>& chunks, const std::string& type) -> Chunk& {
        for (Chunk& c : chunks)
            if (c.type == type) return c;
        ADD_FAILURE() << "no " << type;
        return chunks[0];
    };
    auto insert_before = [](std::vector<Chunk>& chunks, const std::string& type, const Chunk& extra) {
        for (size_t i = 0; i < chunks.size(); ++i)
            if (chunks[i].type == type) {
                chunks.insert(chunks.begin() + long(i), extra);
                return;
            }
    };
    auto flip_crc_of = [](const Bytes& png, const std::string& type) {
        Bytes b = png;
        for (size_t at = 8; at + 12 <= b.size();) {
            const size_t n = size_t{b[at]} << 24 | size_t{b[at + 1]} << 16 | size_t{b[at + 2]} << 8 | b[at + 3];
            if (std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8) == type) b[at + 8 + n + 3] ^= 1;
            at += 12 + n;
        }
        return b;
    };
    struct Case {
        const char* what;
        Bytes png;
        Bytes same_pixels_as;  // empty: the picture fails
    };
    const Case cases[] = {
        {"image data whose check sum is wrong", edit(rgba, [&](auto& c) { find(c, "IDAT").data.back() ^= 1; }), {}},
        {"a wrong chunk check sum on the image data", flip_crc_of(rgba, "IDAT"), {}},
        {"a wrong chunk check sum on the header", flip_crc_of(rgba, "IHDR"), {}},
        {"no end chunk", edit(rgba, [](auto& c) { c.pop_back(); }), {}},
        {"an unknown critical chunk", edit(rgba, [&](auto& c) { insert_before(c, "IDAT", {"CRIT", {1, 2}}); }), {}},
        {"a palette picture without its palette", edit(palette, [](auto& c) { c.erase(c.begin() + 1); }), {}},
        {"more transparent entries than the palette",
         edit(palette, [&](auto& c) { insert_before(c, "IDAT", {"tRNS", {1, 2, 3, 4, 5}}); }), {}},
        {"a grey transparent colour of three bytes", edit(grey, [&](auto& c) { insert_before(c, "IDAT", {"tRNS", {0, 1, 2}}); }), {}},
        {"an unknown ancillary chunk with a wrong check sum",
         flip_crc_of(edit(rgba, [&](auto& c) { insert_before(c, "IDAT", {"anYt", {1, 2, 3}}); }), "anYt"), rgba},
        {"an unknown ancillary chunk of 9 MB",
         edit(rgba, [&](auto& c) { insert_before(c, "IDAT", {"anYt", Bytes(9u << 20, 5)}); }), rgba},
        {"a text of 1 MB after the image data",
         edit(rgba, [&](auto& c) { insert_before(c, "IEND", {"tEXt", Bytes(1u << 20, 'x')}); }), rgba},
        {"two colour profiles",
         edit(rgba, [&](auto& c) {
             insert_before(c, "IDAT", {"iCCP", compressed_text("one", Bytes(200, 1))});
             insert_before(c, "IDAT", {"iCCP", compressed_text("two", Bytes(200, 2))});
         }),
         rgba},
        {"a colour profile that does not inflate",
         edit(rgba, [&](auto& c) { insert_before(c, "IDAT", {"iCCP", {'p', 0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF}}); }), rgba},
        {"a stream header that claims a window of 256 bytes",
         edit(far_copies,
              [&](auto& c) {
                  Bytes& z = find(c, "IDAT").data;
                  z[0] = 0x08;
                  z[1] = static_cast<unsigned char>(31 - (0x08 * 256) % 31);
              }),
         far_copies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> got;
        unsigned w = 0, h = 0;
        const bool loaded = load_bytes(dir, c.png, got, w, h);
        EXPECT_EQ(loaded, !c.same_pixels_as.empty());
        if (!loaded || c.same_pixels_as.empty()) continue;
        unsigned char* want = nullptr;
        unsigned ww = 0, wh = 0;
        ASSERT_EQ(lodepng_decode32(&want, &ww, &wh, c.same_pixels_as.data(), c.same_pixels_as.size()), 0u);
        EXPECT_EQ(w, ww);
        EXPECT_EQ(h, wh);
        int differ = 0;
        for (size_t i = 0; i < got.size() && w == ww && h == wh; ++i) {
            const unsigned char* p = want + 4 * i;
            differ += got[i] != (uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
        EXPECT_EQ(differ, 0);
        free(want);
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

// Sprites into the frame texture, the texture onto layer 0, and the page
// over it with alpha, in call order, at display_frame.
TEST(Composition, LayerZeroThenThePageWithAlpha) {
    SimScope s;
    Screen screen;
    int32_t red = make_hardware_image(10, 10, [](int, int) { return 0xFFFF0000u; });
    int32_t green = make_hardware_image(10, 10, [](int, int) { return 0x8000FF00u; });
    put_image(0, 0, 9, 9, red, screen.texture, 0, 0, 9, 9, false);
    put_image(5, 5, 14, 14, green, screen.texture, 0, 0, 9, 9, false);  // later: on top
    screen.texture_to_layer0();
    draw_line(0, 0, 20, 6, 0x400000FFu, LINE_FILLED_BOX);               // page, blended over
    const uint64_t before = frames_published();
    ShownFrame f = screen.show();
    EXPECT_EQ(frames_published(), before + 1);
    const uint32_t red_green = reference_over(0xFFFF0000u, 0x8000FF00u);
    const uint32_t black_green = reference_over(BLACK, 0x8000FF00u);
    EXPECT_EQ(at(f, 1, 1), reference_over(0xFFFF0000u, 0x400000FFu));
    EXPECT_EQ(at(f, 1, 8), 0xFFFF0000u);
    EXPECT_EQ(at(f, 6, 8), red_green);
    EXPECT_EQ(at(f, 12, 12), black_green);
    EXPECT_EQ(at(f, 12, 6), reference_over(black_green, 0x400000FFu));
    EXPECT_EQ(at(f, 30, 30), BLACK);
    EXPECT_EQ(at(f, 20, 2), reference_over(BLACK, 0x400000FFu));
    // Taken once; nothing newer until the next display_frame.
    EXPECT_FALSE(take_latest_frame(f));
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(Composition, HardwareWorkRunsInCallOrderAtDisplayFrame) {
    SimScope s;
    Screen screen;
    int32_t red = make_hardware_image(4, 4, [](int, int) { return 0xFFFF0000u; });
    put_image(0, 0, 3, 3, red, screen.texture, 0, 0, 3, 3, false);
    // Queued: the texture is unchanged until the frame is displayed.
    EXPECT_EQ(pixel_at(screen.texture, 0, 0), 0u);
    screen.texture_to_layer0();
    // Drawn after the put onto layer 0: not in this frame.
    put_image(10, 10, 13, 13, red, screen.texture, 0, 0, 3, 3, false);
    // The sheet may go before the work is done; the queue still draws it.
    free_image(red);
    ShownFrame f1 = screen.show();
    EXPECT_EQ(at(f1, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(f1, 10, 10), BLACK);
    EXPECT_EQ(pixel_at(screen.texture, 10, 10), 0xFFFF0000u);

    // The texture is never cleared; layer 0 starts black every frame.
    screen.texture_to_layer0();
    ShownFrame f2 = screen.show();
    EXPECT_EQ(at(f2, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(f2, 10, 10), 0xFFFF0000u);
    ShownFrame f3 = screen.show();  // nothing put onto layer 0
    EXPECT_EQ(at(f3, 0, 0), BLACK);
    EXPECT_GT(f3.serial, f2.serial);
    EXPECT_EQ(frames_published(), 3u);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(Composition, DefaultOrderShowsTheHardwareLayerOverThePage) {
    SimScope s;
    int32_t page = new_image(960, 540, 32);
    set_screen(page);
    set_dest_image(page);
    draw_line(0, 0, 959, 539, 0xFF0000FFu, LINE_FILLED_BOX);
    int32_t red = make_hardware_image(4, 4, [](int, int) { return 0x80FF0000u; });
    put_image(0, 0, 3, 3, red, NO_IMAGE, 0, 0, 3, 3, false);
    display_frame();
    ShownFrame f;
    ASSERT_TRUE(take_latest_frame(f));
    EXPECT_EQ(at(f, 0, 0), reference_over(0xFF0000FFu, 0x80FF0000u));
    EXPECT_EQ(at(f, 5, 5), 0xFF0000FFu);
}

TEST(Composition, PageShownByItselfUntilTheFirstDisplayFrame) {
    SimScope s;
    ShownFrame f;
    EXPECT_FALSE(take_latest_frame(f));  // no page yet
    Screen screen;
    draw_line(0, 0, 959, 539, 0xFFFFFFFFu, LINE_FILLED_BOX);
    ASSERT_TRUE(take_latest_frame(f));
    EXPECT_EQ(at(f, 500, 300), 0xFFFFFFFFu);
    EXPECT_EQ(frames_published(), 0u);

    draw_line(0, 520, 80, 540, 0xFFFF0000u, LINE_FILLED_BOX);
    s.sim.advance(0.020);
    EXPECT_FALSE(take_latest_frame(f));  // too soon
    s.sim.advance(0.015);
    ASSERT_TRUE(take_latest_frame(f));
    EXPECT_EQ(at(f, 40, 530), 0xFFFF0000u);

    // After the first hand-over only hand-overs reach the window.
    draw_line(0, 520, 960, 540, 0xFF000000u, LINE_FILLED_BOX);
    display_frame();
    ASSERT_TRUE(take_latest_frame(f));
    EXPECT_EQ(at(f, 40, 530), BLACK);
    clear_image(1);
    draw_line(0, 0, 10, 10, 0xFF00FF00u, LINE_FILLED_BOX);
    s.sim.advance(1.0);
    EXPECT_FALSE(take_latest_frame(f));
    EXPECT_EQ(at(f, 500, 300), 0xFFFFFFFFu);
    EXPECT_EQ(frames_published(), 1u);
}

TEST(Composition, PublishedFramesReachTheWindowAsTheyAre) {
    SimScope s;
    Screen screen;
    draw_line(0, 0, 959, 539, 0xFFFFFFFFu, LINE_FILLED_BOX);
    const std::vector<uint32_t> picture(4 * 3, 0xFF123456u);
    publish_frame(picture.data(), 4, 3);
    ShownFrame f;
    ASSERT_TRUE(take_latest_frame(f));
    EXPECT_EQ(f.width, 4);
    EXPECT_EQ(f.height, 3);
    EXPECT_EQ(f.pixels, picture);
    EXPECT_EQ(frames_published(), 1u);
    // No snapshot of the page replaces it later.
    s.sim.advance(1.0);
    EXPECT_FALSE(take_latest_frame(f));
}

// The window thread takes frames while the program thread draws: before the
// first display_frame through the automatic display, then hand-overs. Every
// frame it sees is whole: one colour, never half of one fill and half of
// the next.
TEST(Composition, WindowThreadSeesOnlyWholeFrames) {
    SimScope s;
    // A clock that moves 40 ms at every reading, from either thread, so the
    // automatic display takes a new snapshot every time it is asked.
    struct TickingClock : SimBackend {
        std::atomic<double> t{36000.0};
        double clock_now() override { return t.fetch_add(0.04); }
    } clock;
    Backend* previous = install_backend(&clock);
    Screen screen;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, seen{0};
    std::thread window([&] {
        ShownFrame f;
        uint64_t last = 0;
        while (!done.load()) {
            if (!take_latest_frame(f)) continue;
            if (f.serial <= last) ++torn;
            last = f.serial;
            ++seen;
            for (uint32_t p : f.pixels)
                if (p != f.pixels[0]) {
                    ++torn;
                    break;
                }
        }
    });
    for (int i = 0; i < 400; ++i) {
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFF);
        draw_line(0, 0, 959, 539, colour, LINE_FILLED_BOX);
        if (i >= 200) display_frame();
    }
    done = true;
    window.join();
    install_backend(previous);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(frames_published(), 200u);
}

// Until the first hand-over the window thread shows the page on its own,
// but it must never wait for it: while the program thread holds the page
// (a long drawing operation), every redraw of the window thread returns at
// once, without a new picture, and the window stays responsive. The program
// thread holds the page until the window thread has redrawn 100 times, or
// until it has itself spent 2 s of CPU time waiting, which only a window
// thread stuck on the page can make it do.
TEST(Composition, WindowThreadNeverWaitsForTheProgramThreadsPage) {
    SimScope s;
    // Every reading of the clock is 40 ms on, so every redraw wants a new
    // snapshot of the page.
    struct TickingClock : SimBackend {
        std::atomic<double> t{36000.0};
        double clock_now() override { return t.fetch_add(0.04); }
    } clock;
    Backend* previous = install_backend(&clock);
    Screen screen;
    draw_line(0, 0, 959, 539, 0xFFFFFFFFu, LINE_FILLED_BOX);
    ShownFrame before;
    ASSERT_TRUE(take_latest_frame(before));

    constexpr int REDRAWS = 100;
    std::atomic<int> redraws{0}, new_pictures{0};
    int redraws_while_held = 0;
    std::thread window;
    {
        PageGuard held;
        ASSERT_TRUE(held.lock.owns_lock());
        window = std::thread([&] {
            ShownFrame f = before;
            for (int i = 0; i < REDRAWS; ++i) {
                if (take_latest_frame(f)) ++new_pictures;
                ++redraws;
            }
        });
        const double waiting_from = thread_cpu_seconds();
        while (redraws.load() < REDRAWS && thread_cpu_seconds() - waiting_from < 2.0) std::this_thread::yield();
        redraws_while_held = redraws.load();
    }
    window.join();
    EXPECT_EQ(redraws_while_held, REDRAWS) << "the window thread waited for the page";
    EXPECT_EQ(new_pictures.load(), 0) << "redraws that took a picture of the held page";
    // Once the page is free the window thread takes it again.
    draw_line(0, 0, 9, 9, 0xFF00FF00u, LINE_FILLED_BOX);
    ShownFrame after = before;
    std::thread([&] { EXPECT_TRUE(take_latest_frame(after)); }).join();
    EXPECT_EQ(at(after, 5, 5), 0xFF00FF00u);
    install_backend(previous);
}

// An error raised inside a drawing operation before the first hand-over
// waits for the player's answer. Meanwhile the window thread must still get
// the page (to show it with the report over it), whole and without the
// failed operation; after "Yes" the operation has had no effect and the
// next one runs; after "No" the program ends and leaves the page free.
TEST(Composition, ErrorReportsInsideDrawingLetTheWindowShowThePage) {
    struct Case {
        const char* what;
        std::function<void()> operation;
        int error;
    };
    constexpr int32_t BAD = -12345;  // a handle that was never given out
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {"put_image_at of an image that did not load", [] { put_image_at(0, 0, BAD); }, 258},
        {"put_image from a bad handle", [] { put_image(0, 0, 9, 9, BAD, NO_IMAGE, 0, 0, 9, 9, false); }, 258},
        {"put_image of a software image onto a hardware image",
         [] {
             const int32_t hw = make_hardware_image(4, 4, [](int, int) { return 0xFFFF0000u; });
             put_image(0, 0, 3, 3, new_image(4, 4, 32), hw, 0, 0, 3, 3, false);
         },
         5},
        {"map_triangle from a bad handle", [] { map_triangle(0, 0, 9, 0, 0, 9, BAD, 0, 0, 9, 0, 0, 9, NO_IMAGE); }, 258},
        {"draw_line at a position that is not a number", [nan] { draw_line(0, 0, nan, 9, 0xFF00FF00u, LINE_FILLED_BOX); }, 6},
        {"draw_line of no known style", [] { draw_line(0, 0, 9, 9, 0xFF00FF00u, static_cast<LineStyle>(7)); }, 5},
        {"clear_image by no known method", [] { clear_image(7, 0xFF00FF00u); }, 5},
        {"print_text_at a position that is not a number", [nan] { print_text_at(nan, 0, "x"); }, 6},
        {"copy_image of a bad handle", [] { copy_image(BAD, IMAGE_SOFTWARE); }, 258},
        {"free_image of a bad handle", [] { free_image(BAD); }, 258},
        {"set_display_order with a layer twice", [] { set_display_order(1, 1, 0, 0); }, 5},
    };
    constexpr uint32_t WHITE = 0xFFFFFFFFu;
    // The window thread's view while the report waits; it never waits itself.
    struct WatchingBackend : SimBackend {
        bool got_frame = false;
        uint32_t shown = 0;
        bool ask_continue(int number, const std::string& text) override {
            advance(1.0);  // the automatic display is due
            std::thread window([this] {
                ShownFrame f;
                got_frame = take_latest_frame(f);
                if (got_frame) shown = f.pixels[300 * 960 + 500];
            });
            window.join();
            return SimBackend::ask_continue(number, text);
        }
    };
    auto page_is_free = [] {
        bool free = false;
        std::thread other([&] {
            std::unique_lock<std::mutex> lock(page_mutex(), std::try_to_lock);
            free = lock.owns_lock();
        });
        other.join();
        return free;
    };

    for (const bool answer : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (answer ? ", Yes" : ", No"));
            SimScope s;
            WatchingBackend watcher;
            Backend* previous = install_backend(&watcher);
            watcher.answer_continue = answer;
            Screen screen;
            draw_line(0, 0, 959, 539, WHITE, LINE_FILLED_BOX);
            bool ended = false;
            try {
                c.operation();
            } catch (const SimProgramEnded& e) {
                ended = true;
                EXPECT_EQ(e.exit_code, 1);
            }
            EXPECT_EQ(watcher.errors, std::vector<int>{c.error});
            EXPECT_TRUE(watcher.got_frame) << "the window could not take the page during the report";
            EXPECT_EQ(watcher.shown, WHITE);
            EXPECT_EQ(ended, !answer);
            EXPECT_TRUE(page_is_free());
            if (answer) {
                // Nothing drawn by the failed operation; the next one draws.
                EXPECT_EQ(image_pixels(0)[300 * 960 + 500], WHITE);
                EXPECT_EQ(image_pixels(0)[5 * 960 + 5], WHITE);
                draw_line(0, 0, 9, 9, 0xFF0000FFu, LINE_FILLED_BOX);
                EXPECT_EQ(image_pixels(0)[5 * 960 + 5], 0xFF0000FFu);
            }
            install_backend(previous);
        }
    }
}
