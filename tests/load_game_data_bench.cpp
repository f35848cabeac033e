// The whole start-up load: progress file, image table, all 132,613 frame
// scripts behind the loading screen, and the effect numbering, on a
// full-size script file of typical frame scripts (60 to 120 characters).
#include <benchmark/benchmark.h>

#include <string>

#include "core/data_model.h"
#include "core/loading.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/game_data_files.h"
#include "support/work_folder.h"

namespace {

// A frame script of the usual shape: header, a few sprite cells, a sound
// cue; between 60 and 120 characters.
std::string typical_script(long k) {
    const size_t target = 60 + static_cast<size_t>((k * 37) % 61);
    std::string s = "fdt" + std::to_string(1 + k % 8) + "a" + std::to_string(k % 5) + "s0fnfg";
    for (int g = 0; s.size() + 30 < target; ++g) {
        s += "g" + std::to_string(1 + (k + g) % 20) + "c" + std::to_string(g) + "x" + std::to_string(-12 + g * 7) +
             "y-" + std::to_string(20 + g) + "r" + std::to_string((k * 15) % 360) + "z1";
    }
    s += "fnfcc1o" + std::to_string(1 + k % 9) + "fn";
    while (s.size() < target) s += " ";
    return s;
}

void BM_LoadGameData(benchmark::State& state) {
    SimScope s;
    WorkFolder folder;
    write_file("comp.dat", progress_file_bytes({{2, 6}}));
    write_file("data/tarvel1.dat", image_table_bytes({{0, 64, 64, 0, "tarvel/hero.png"}}));
    const std::string scripts_file = script_file_bytes(typical_script);
    write_file("data/tarvelx.dat", scripts_file);
    write_png("tarvel/logo.jpg", 960, 540, 0xFF336699);

    screen.width = 960;
    screen.height = 540;
    screen.depth = 32;
    col_black = rgba_pack(0, 0, 0, 255);
    col_red = rgba_pack(255, 0, 0, 255);
    screen_image = new_image(960, 540, 32);
    set_screen(screen_image);

    for (auto _ : state) {
        load_game_data();
        benchmark::DoNotOptimize(scripts(12, 100, 100));
    }
    if (!s.sim.errors.empty()) state.SkipWithError("the load reported errors");
    state.counters["items"] = static_cast<double>(SCRIPT_ITEMS);
    state.counters["MB"] = static_cast<double>(scripts_file.size()) / 1e6;
}
BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond);

}  // namespace
