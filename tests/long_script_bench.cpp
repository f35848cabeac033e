// The cost of one displayed frame of an actor whose frame script is as long
// as a script may be (32,767 characters): entering the frame (header pass and
// command pass) and drawing it. The goal is at most 2 ms for the two together.
//
// Two kinds of script: one written as scripts are authored, each entry with
// the keys its command uses, and one whose entries carry only their marker
// and code, so that every other key is found far away at the end of the
// block. Keys missing from most entries are what made long scripts cost
// time growing with the square of their length.
//
// The actor stands outside the view, so the drawing cost is the reading of
// the graphics entries and their sprite boxes, not the sprite copies.
#include <benchmark/benchmark.h>

#include <string>

#include "actors/actor_table.h"
#include "actors/camera.h"
#include "actors/frame_script.h"
#include "actors/sprite_drawing.h"
#include "core/data_model.h"
#include "media/sim_backend.h"
#include "support/game_screen.h"

namespace {

constexpr size_t LONGEST_SCRIPT = 32767;

// A header, then a graphics block and a command block that share the rest of
// the length: entries repeated from `graphics_entry` and `command_entry`,
// each block closed by `graphics_tail` / `command_tail` and "fn".
std::string long_script(const std::string& graphics_entry, const std::string& graphics_tail,
                        const std::string& command_entry, const std::string& command_tail) {
    const std::string header = "fdt1a0s0fn";
    const size_t half = (LONGEST_SCRIPT - header.size()) / 2;
    std::string fg = "fg";
    while (fg.size() + graphics_entry.size() + graphics_tail.size() + 2 <= half) fg += graphics_entry;
    fg += graphics_tail + "fn";
    std::string fc = "fc";
    const size_t room = LONGEST_SCRIPT - header.size() - fg.size();
    while (fc.size() + command_entry.size() + command_tail.size() + 2 <= room) fc += command_entry;
    fc += command_tail + "fn";
    // Whatever follows the last block is never read; it fills the length.
    std::string script = header + fg + fc;
    script.resize(LONGEST_SCRIPT, ' ');
    return script;
}

// Sprites with all their keys, sound cues whose condition never holds and
// quad commands switched off ("z5" 1, so nothing but the reading is done)
// that leave out the spawn keys "z2" to "z4".
std::string authored_entries_script() {
    return long_script("g3i1x-12y-40r0s0a0", "", "c4xa12ya7xb0yb0c81xa-12ya-50xb12yb0z10z51z60", "");
}

// Entries with only a marker and a code: every other key is searched to the
// end of the block, where one last entry holds them.
std::string bare_entries_script() {
    return long_script("g3", "g3i1x-12y-40r0s0a0", "c0c4", "c4xa12ya7xb0yb0z10z51z60");
}

void set_up(const std::string& script) {
    set_up_game_screen();
    images(3).cell_width = 40;
    images(3).cell_height = 60;
    scripts(8, 1, 1) = script;
    // Far to the left of the view: every sprite box is culled.
    actors(1).kind = 8;
    actors(1).action = 1;
    actors(1).frame = 1;
    actors(1).facing = 1;
    actors(1).pos_x = -5000;
    actors(1).pos_y = 400;
}

void run_frames(benchmark::State& state, const std::string& script) {
    SimScope s;
    set_up(script);
    if (script.size() != LONGEST_SCRIPT) state.SkipWithError("the script is not at the limit");
    Actor& actor = actors(1);
    for (auto _ : state) {
        // Each frame as the first of an update step, read in full.
        reset_step_budget();
        run_frame_script(actor, scripts(8, 1, 1), 1);
        run_frame_script(actor, scripts(8, 1, 1), 4);
        draw_actor_frame(actor, scripts(8, 1, 1));
    }
    if (!s.sim.errors.empty()) state.SkipWithError("the frame reported an error");
}

}  // namespace

static void BM_LongestScriptFrame_AuthoredEntries(benchmark::State& state) { run_frames(state, authored_entries_script()); }
BENCHMARK(BM_LongestScriptFrame_AuthoredEntries)->Unit(benchmark::kMicrosecond);

static void BM_LongestScriptFrame_BareEntries(benchmark::State& state) { run_frames(state, bare_entries_script()); }
BENCHMARK(BM_LongestScriptFrame_BareEntries)->Unit(benchmark::kMicrosecond);

// Every character after the tags is an entry marker: the most entries a
// script can hold, none with a key.
static void BM_LongestScriptFrame_MarkersOnly(benchmark::State& state) {
    run_frames(state, long_script("g", "", "c", ""));
}
BENCHMARK(BM_LongestScriptFrame_MarkersOnly)->Unit(benchmark::kMicrosecond);
