// Composing one frame as the game does: 100 sprites of 64 x 64 into the
// frame texture (20 of them turned and scaled through two mapped triangles),
// the texture onto hardware layer 0, the HUD boxes and text on the page,
// display_frame, and the page cleared to transparent.
#include <benchmark/benchmark.h>
#include <cmath>

#include "media/display.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/image_helpers.h"

namespace {

const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// A strip of 8 round sprites with soft, half-transparent edges.
uint32_t sprite_pixel(int x, int y) {
    const int cell = x / 64;
    const double dx = x % 64 - 31.5, dy = y - 31.5, r = std::sqrt(dx * dx + dy * dy);
    if (r > 31) return 0;
    const uint32_t a = r > 28 ? 128 : 255;
    return a << 24 | static_cast<uint32_t>(40 * cell) << 16 | static_cast<uint32_t>(x % 64 * 4) << 8 |
           static_cast<uint32_t>(y * 4);
}

void BM_ComposeFrame(benchmark::State& state) {
    SimScope scope;
    int32_t page = new_image(960, 540, 32);
    set_screen(page);
    set_dest_image(page);
    int32_t blank = new_image(960, 540, 32);
    int32_t texture = copy_image(blank, IMAGE_HARDWARE);
    int32_t sheet = make_hardware_image(512, 64, sprite_pixel);
    int32_t font = load_font(FONT, 12, "monospace,bold");
    set_print_mode(2, page);
    set_display_order(2, 1, 0, 0);

    unsigned frame = 0;
    for (auto _ : state) {
        ++frame;
        // Sprites, in a spread that moves a little every frame.
        for (int i = 0; i < 100; ++i) {
            const int cell = i % 8;
            const double x = (i * 97 + frame * 3) % 900, y = 60 + (i * 53) % 420;
            const double L = cell * 64, R = L + 63;
            if (i % 5 != 4) {
                const bool mirror = i % 2;
                put_image(mirror ? x + 63 : x, y, mirror ? x : x + 63, y + 63, sheet, texture, L, 0, R, 63, true);
                continue;
            }
            // Turned and scaled by 1.5 about the cell's centre.
            const double k = 1.5, angle = (i * 17 + frame) * 0.0174533;
            const double cs = std::cos(angle), sn = std::sin(angle);
            const double cx = x + 32, cy = y + 32;
            double X[4], Y[4];
            const double px[4] = {-32, -32, 32, 32}, py[4] = {-32, 32, 32, -32};
            for (int n = 0; n < 4; ++n) {
                X[n] = std::nearbyint((px[n] * cs + py[n] * sn) * k + cx);
                Y[n] = std::nearbyint((py[n] * cs - px[n] * sn) * k + cy);
            }
            map_triangle(L, 0, L, 63, R, 63, sheet, X[0], Y[0], X[1], Y[1] - 1, X[2] - 1, Y[2] - 1, texture);
            map_triangle(L, 0, R, 0, R, 63, sheet, X[0], Y[0], X[3] - 1, Y[3], X[2] - 1, Y[2] - 1, texture);
        }
        put_image(0, 0, 959, 539, texture, NO_IMAGE, 0, 0, 959, 539, true);
        // HUD: the band, a strip of nine cells with the centre box, a meter.
        set_font(font);
        draw_line(0, 0, 960, 40, rgb_colour(200, 200, 255), LINE_FILLED_BOX);
        const double cw = (958 - 16) / 9.0;
        for (int k = 0; k <= 9; ++k)
            draw_line(k * cw + 2 * k, 10, k * cw + cw + 2 * k, 30, rgb_colour(240, 245, 225), LINE_FILLED_BOX);
        draw_line(4 * cw + 8 - 10, 2, 4 * cw + cw + 8 + 10, 38, rgb_colour(255, 100, 80), LINE_FILLED_BOX);
        draw_line(9, 15, 715.7, 31, rgb_colour(255, 255, 255), LINE_BOX);
        draw_line(715.7, 11, 932.9, 31, rgb_colour(235, 235, 235), LINE_BOX);
        for (int k = 1; k <= 20; ++k)
            draw_line(27.14 * (k - 1) + 10, 16, 27.14 * k + 10, 30, rgb_colour(100, 100 + 4 * k, 255),
                      LINE_FILLED_BOX);
        set_colour(rgb_colour(255, 0, 0));
        print_text_at(335, 170, " 4");
        print_text_at(10, 50, " 123");
        display_frame();
        clear_image(0, rgba_colour(0, 0, 0, 0));
    }
    if (!scope.sim.errors.empty()) state.SkipWithError("the frame raised an error report");
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMillisecond);

// The hand-over of a zoomed view: a 900 x 506 view of the frame texture
// stretched onto the 960 x 540 layer with smoothing, then display_frame.
void BM_ZoomedHandOver(benchmark::State& state) {
    SimScope scope;
    int32_t page = new_image(960, 540, 32);
    set_screen(page);
    int32_t picture = make_image(960, 540, [](int x, int y) { return 0xFF000000u | (x * 7 & 0xFF) << 8 | (y & 0xFF); });
    int32_t texture = copy_image(picture, IMAGE_HARDWARE);
    set_display_order(2, 1, 0, 0);
    for (auto _ : state) {
        put_image(0, 0, 959, 539, texture, NO_IMAGE, 0, 0, 899, 505, true);
        display_frame();
    }
    if (!scope.sim.errors.empty()) state.SkipWithError("the frame raised an error report");
}
BENCHMARK(BM_ZoomedHandOver)->Unit(benchmark::kMillisecond);

}  // namespace
