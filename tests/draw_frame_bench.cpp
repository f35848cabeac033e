// One displayed frame of the game through draw_frame: 100 actors with two
// graphics entries each, a quarter of them turned or scaled, spread over
// the layers, the HUD of a playing stage (band and beat guide strip, or band
// and hit meter), the hand-over of the frame texture and display_frame with
// its composition.
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>

#include "actors/frame_drawing.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/sim_backend.h"
#include "support/game_screen.h"

namespace {

constexpr int SHEET = 5;

// A strip of 8 round 64 x 64 cells with soft, half-transparent edges.
uint32_t sprite_pixel(int x, int y) {
    const int cell = x / 64;
    const double dx = x % 64 - 31.5, dy = y - 31.5, r = std::sqrt(dx * dx + dy * dy);
    if (r > 31) return 0;
    const uint32_t a = r > 28 ? 128 : 255;
    return a << 24 | static_cast<uint32_t>(40 * cell) << 16 | static_cast<uint32_t>(x % 64 * 4) << 8 |
           static_cast<uint32_t>(y * 4);
}

void set_up_scene() {
    set_up_game_screen();
    register_sheet(SHEET, 64, 64, 8, sprite_pixel);
    for (int slot = 1; slot <= 100; ++slot) {
        const int cell = slot % 8 + 1, other = (slot + 3) % 8 + 1;
        std::string script = "fdt4a0fn fg";
        if (slot % 4 == 0) {
            // Turned, or scaled, or both.
            const std::string turn = "r" + std::to_string(slot * 7 % 360);
            const std::string scale = slot % 8 == 0 ? "s0.5" : "s0";
            script += "g5i" + std::to_string(cell) + "x0y0" + turn + scale + "a0";
            script += "g5i" + std::to_string(other) + "x12y-40" + turn + "s-0.25a1";
        } else {
            script += "g5i" + std::to_string(cell) + "x0y0r0s0a0";
            script += "g5i" + std::to_string(other) + "x12y-40r0s0a0";
        }
        script += "fn fcc4xa1ya0fn";
        scripts(1, slot, 1) = script;
        Actor& a = actors(slot);
        a.kind = 1;
        a.action = static_cast<int16_t>(slot);
        a.frame = 1;
        a.facing = slot % 3 == 0 ? 1 : 2;
        a.layer = static_cast<int16_t>(slot % 7 - 1);
        a.pos_x = 40 + (slot * 97) % 880;
        a.pos_y = 120 + (slot * 53) % 400;
    }
    rebuild_active_lists();
    scene.phase = 0;
    beat.guide_cue_count = 10;
    beat.response_interval = 4;
    beat.response_total = 35;
    beat.hits = 20;
    beat.beat_step = 100;
}

// range(0): 0 the beat guide strip, 1 the hit meter.
void BM_DrawFrame(benchmark::State& state) {
    SimScope scope;
    set_up_scene();
    const bool meter = state.range(0) == 1;
    beat.cue_index = meter ? 12 : 5;
    unsigned frame = 0;
    for (auto _ : state) {
        ++frame;
        // The actors move a little and the beat runs on, as in play.
        for (int slot = 1; slot <= 100; ++slot) actors(slot).pos_x = 40 + (slot * 97 + frame * 3) % 880;
        beat.beat_step = static_cast<int16_t>(100 + frame % 64);
        beat.response_step = static_cast<int16_t>(beat.beat_step + frame % 5);
        draw_frame();
    }
    if (!scope.sim.errors.empty()) state.SkipWithError("the frame raised an error report");
}
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
