// One displayed frame of the game through draw_frame: 100 actors with two
// graphics entries each, a quarter of them turned or scaled, spread over
// the layers, the HUD of a playing stage (band and beat guide strip, or band
// and hit meter), the hand-over of the frame texture and display_frame with
// its composition. Then the worst frames that scripts can make, each of
// which spends one of the frame's drawing budgets (actors/sprite_drawing.h):
// a displayed frame may take 50 ms.
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>

#include "actors/frame_drawing.h"
#include "actors/sprite_drawing.h"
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


constexpr size_t LONGEST_SCRIPT = 32767;

// A graphics block of `entry` repeated up to the longest script, then the
// keys `last`, which every entry takes from there.
std::string longest_graphics(const std::string& entry, const std::string& last) {
    std::string s = "fg";
    while (s.size() + entry.size() + last.size() + 2 <= LONGEST_SCRIPT) s += entry;
    return s + last + "fn";
}

// 100 actors at the centre of the view, each drawing `script`, the screen
// page of the title (no HUD).
void set_up_worst(const std::string& script) {
    scripts(1, 1, 1) = script;
    for (int slot = 1; slot <= 100; ++slot) {
        Actor& a = actors(slot);
        a.kind = 1;
        a.action = 1;
        a.frame = 1;
        a.facing = 2;
        a.layer = 1;
        a.pos_x = 480;
        a.pos_y = 300;
    }
    rebuild_active_lists();
    scene.phase = 2;
}

void run_worst(benchmark::State& state, const std::string& script) {
    SimScope scope;
    set_up_game_screen();
    // Half-transparent pixels blend: the most time per pixel.
    register_sheet(SHEET, 64, 64, 2, [](int x, int y) { return 0x80000000u | static_cast<uint32_t>(x * 3 + y); });
    register_sheet(6, 1, 1, 1, [](int, int) { return 0x80FFFFFFu; });
    register_sheet(7, 1, 540, 1, [](int, int) { return 0x80FFFFFFu; });
    set_up_worst(script);
    for (auto _ : state) draw_frame();
    state.counters["entries"] = static_cast<double>(frame_entries_spent());
    state.counters["area"] = static_cast<double>(frame_area_spent());
    if (!scope.sim.errors.empty()) state.SkipWithError("the frame raised an error report");
}

// Cells scaled 21 times over the whole frame, every entry after the first
// taking its cell and scale from the last one: the area is the cost.
void BM_DrawFrame_Worst_ScaledCells(benchmark::State& state) {
    run_worst(state, longest_graphics("g5", "i1s20"));
}
BENCHMARK(BM_DrawFrame_Worst_ScaledCells)->Unit(benchmark::kMillisecond);

// The same turned by 45 degrees: the box is larger than what is covered.
void BM_DrawFrame_Worst_TurnedCells(benchmark::State& state) {
    run_worst(state, longest_graphics("g5", "i1r45s20"));
}
BENCHMARK(BM_DrawFrame_Worst_TurnedCells)->Unit(benchmark::kMillisecond);

// One-pixel cells through the triangles: the entries are the cost.
void BM_DrawFrame_Worst_TinyCells(benchmark::State& state) {
    run_worst(state, longest_graphics("g6", "i1a1"));
}
BENCHMARK(BM_DrawFrame_Worst_TinyCells)->Unit(benchmark::kMillisecond);

// Cells one pixel wide and the frame's height: the triangles' rows are the
// cost.
void BM_DrawFrame_Worst_ThinCells(benchmark::State& state) {
    run_worst(state, longest_graphics("g7", "i1y240a1"));
}
BENCHMARK(BM_DrawFrame_Worst_ThinCells)->Unit(benchmark::kMillisecond);

// Entries far outside the view: read and culled, never drawn.
void BM_DrawFrame_Worst_CulledEntries(benchmark::State& state) {
    run_worst(state, longest_graphics("g5", "i1x9000"));
}
BENCHMARK(BM_DrawFrame_Worst_CulledEntries)->Unit(benchmark::kMillisecond);

}  // namespace
