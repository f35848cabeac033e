// The worst update steps that frame scripts can make, one step per
// iteration, run through the fixed-step loop with 99 actors in slots 2 to
// 100. Each actor enters two frames every step (frame 2 has a follow-up back
// to frame 1), and in the cascade cases each of those frames spawns kind 1,
// whose frame spawns kind 1 twice: a binary tree without end. Once with
// short scripts, where the spawns are the cost, and once with scripts of the
// longest length (32,767 characters), where the reading is. Then the scripts
// that cost the most time per character, spawns into a full table, and 99
// spawns from outside any pass, as a stage script makes them, each starting
// a tree.
//
// Then commands that call out of the interpreter, which are charged what
// they cost: sound cues played through OpenAL Soft on its null device (a
// real mixer), and quad commands into a full quad table.
//
// One update step may take 50 ms. The frame scripts' budgets are chosen to
// keep the worst of these far enough under that for a slower machine; a
// scene set-up in the step shares its budget.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "actors/actor_table.h"
#include "actors/frame_script.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/sim_backend.h"
#include "media/sim_sound.h"
#include "media/sound.h"
#include "support/ogg_writer.h"
#include "support/stage_harness.h"

namespace {

// Must be in place before OpenAL reads its configuration.
const bool null_driver = [] {
    unsetenv("ALSOFT_CONF");
    return setenv("ALSOFT_DRIVERS", "null", 1) == 0;
}();

constexpr size_t LONGEST_SCRIPT = 32767;
constexpr int ACTOR_KIND = 5;

struct Scripts {
    std::string tree;       // kind 1's frame, held for ever
    std::string frame;      // the actors' frame 1
    std::string follow_up;  // frame 2, which goes back to frame 1 at once
};

// Each of the three: a header, then the command block `commands`, which a
// positive `length` fills up to that length with bare entry markers (each
// one an entry that is read) before its end mark.
Scripts make_scripts(const std::string& tree_commands, const std::string& commands, size_t length = 0) {
    auto script = [length](const std::string& header, const std::string& fc) {
        std::string s = header + "fc" + fc;
        if (length > 0) s.resize(length - 2, 'c');
        return s + "fn";
    };
    return {script("fdt1000fn", tree_commands), script("fdt0fn", commands), script("fdt0a1fn", commands)};
}

const std::string SPAWN_TREE = "c80z11z21c80z11z21";
const std::string SPAWN_KIND_1 = "c80z11z21";

// Inert scene logic (the result screen is up); the actors in frame 1 of
// action 1, slot 1 left to kind 1.
void set_up(const Scripts& s) {
    scripts(1, 1, 1) = s.tree;
    scripts(ACTOR_KIND, 1, 1) = s.frame;
    scripts(ACTOR_KIND, 1, 2) = s.follow_up;
    place_script_actors(ACTOR_KIND);
}

void run_steps(benchmark::State& state, const Scripts& s) {
    SimScope sim;
    set_up(s);
    for (auto _ : state) update_step();
    if (!sim.sim.errors.empty()) state.SkipWithError("a step reported an error");
}

// 99 spawns from outside any pass in one step, each starting a tree.
void run_outside_spawns(benchmark::State& state, const Scripts& s) {
    SimScope sim;
    set_up(s);
    for (int slot = 2; slot <= 100; ++slot) actors(slot).kind = 0;
    for (auto _ : state) {
        reset_step_budget();
        for (int n = 0; n < 99; ++n) spawn_actor(1, 480, 540, 2, 1, 0);
    }
    if (!sim.sim.errors.empty()) state.SkipWithError("a step reported an error");
}

}  // namespace

static void BM_Step_CascadePerActor_ShortScripts(benchmark::State& state) {
    run_steps(state, make_scripts(SPAWN_TREE, SPAWN_KIND_1));
}
BENCHMARK(BM_Step_CascadePerActor_ShortScripts)->Unit(benchmark::kMillisecond);

static void BM_Step_CascadePerActor_LongestScripts(benchmark::State& state) {
    run_steps(state, make_scripts(SPAWN_TREE, SPAWN_KIND_1, LONGEST_SCRIPT));
}
BENCHMARK(BM_Step_CascadePerActor_LongestScripts)->Unit(benchmark::kMillisecond);

// Bare entries read before the spawns of every frame, as many as make the
// tree's script 64 characters long: a cascade that spends both budgets at
// about the same time.
static void BM_Step_CascadePerActor_BothBudgets(benchmark::State& state) {
    const std::string entries(64 - 31, 'c');
    run_steps(state, make_scripts(entries + SPAWN_TREE, entries + SPAWN_KIND_1));
}
BENCHMARK(BM_Step_CascadePerActor_BothBudgets)->Unit(benchmark::kMillisecond);

// No spawns; every character after the header an entry marker, which both
// passes read (the header pass looking for a move command): the most time
// per character of script.
static void BM_Step_LongestScripts_AllEntries(benchmark::State& state) {
    run_steps(state, make_scripts("", "", LONGEST_SCRIPT));
}
BENCHMARK(BM_Step_LongestScripts_AllEntries)->Unit(benchmark::kMillisecond);

// No command block: the searches for "fc" fail one character at a time
// along a script of nothing but "f".
static void BM_Step_LongestScripts_FailingSearches(benchmark::State& state) {
    auto padded = [](std::string s) {
        s.resize(LONGEST_SCRIPT, 'f');
        return s;
    };
    run_steps(state, {"", padded("fdt0fn"), padded("fdt0a1fn")});
}
BENCHMARK(BM_Step_LongestScripts_FailingSearches)->Unit(benchmark::kMillisecond);

// The table is full: every spawn command of the longest scripts looks
// through all 100 slots and spawns nothing. The first one fills slot 1; the
// rest are bare codes, which read their kind and action (80) from the start
// of the block.
static void BM_Step_LongestScripts_SpawnsIntoFullTable(benchmark::State& state) {
    std::string commands = "c80z15z21";
    while (commands.size() + 16 < LONGEST_SCRIPT) commands += "c80";
    run_steps(state, make_scripts("", commands));
}
BENCHMARK(BM_Step_LongestScripts_SpawnsIntoFullTable)->Unit(benchmark::kMillisecond);

static void BM_Step_OutsideSpawns_ShortScripts(benchmark::State& state) {
    run_outside_spawns(state, make_scripts(SPAWN_TREE, SPAWN_KIND_1));
}
BENCHMARK(BM_Step_OutsideSpawns_ShortScripts)->Unit(benchmark::kMillisecond);

static void BM_Step_OutsideSpawns_LongestScripts(benchmark::State& state) {
    run_outside_spawns(state, make_scripts(SPAWN_TREE, SPAWN_KIND_1, LONGEST_SCRIPT));
}
BENCHMARK(BM_Step_OutsideSpawns_LongestScripts)->Unit(benchmark::kMillisecond);

// The longest frames of bare sound cues, each taking its effect and
// condition from the last one, as a step's frames enter them: without a
// price per cue, 262,000 cues a step and 640 ms of this thread.
static void BM_Step_LongestScripts_SoundCuesOnOpenAL(benchmark::State& state) {
    SimScope sim;
    // Real sound under the simulated window and clock.
    sim_sound_end(false);
    if (!null_driver || !sound_system_start()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    const std::string folder = make_test_folder("script_step_bench");
    if (!write_ogg_tone(folder + "/effect.ogg", 44100, 1, 0.3, 440)) state.SkipWithError("no effect file");
    sounds(1) = to_single(sound_open(folder + "/effect.ogg", "SYNC"));
    if (sounds(1) == 0) state.SkipWithError("the effect did not open");
    auto cues = [](const std::string& header) {
        std::string s = header + "fc";
        while (s.size() + 2 + 8 <= LONGEST_SCRIPT) s += "c4";
        return s + "xa1ya0fn";
    };
    set_up({"", cues("fdt0fn"), cues("fdt0a1fn")});
    for (auto _ : state) update_step();
    if (!sim.sim.errors.empty()) state.SkipWithError("a step reported an error");
    sound_system_stop();
}
BENCHMARK(BM_Step_LongestScripts_SoundCuesOnOpenAL)->Unit(benchmark::kMillisecond);

// Quad commands of an actor without a quad into a full quad table: every
// one looks through the 100 slots and takes none.
static void BM_Step_LongestScripts_QuadsIntoFullTable(benchmark::State& state) {
    SimScope sim;
    std::string commands = "c81";
    while (commands.size() + 3 + 24 < LONGEST_SCRIPT) commands += "c81";
    commands += "xa1ya0xb5yb5z10z50z60";
    set_up(make_scripts("", commands));
    for (auto _ : state) {
        for (int slot = 1; slot <= 100; ++slot) quads(slot).kind = 4;
        update_step();
    }
    if (!sim.sim.errors.empty()) state.SkipWithError("a step reported an error");
}
BENCHMARK(BM_Step_LongestScripts_QuadsIntoFullTable)->Unit(benchmark::kMillisecond);
