// One update step's actor work with a full stage's worth of actors: 100
// actors, each entering a new frame in every step, so each step parses 100
// frame scripts twice (header pass and command pass). The budget is well
// under one 16 ms update step; the goal is below 0.2 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "actors/actor_table.h"
#include "actors/camera.h"
#include "actors/frame_script.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/sim_backend.h"

namespace {

// About 120 characters: a header, a graphics block the passes skip over, and
// commands (an in-view cue, the actor's quad, a cue from sound set 3).
const std::string frame_script =
    "fdt0a0s0fnfgg3i1x-12y-40r0s1.5a255g4i2x10y-38r15s1a200fn"
    "fcc4xa12ya2c81xa-12ya-50xb12yb0z10z50z60c4xa3ya3fn";

void set_up_stage() {
    beat.bpm = 120;
    screen.width = 960;
    screen.height = 540;
    camera.width = 960;
    camera.height = 540;
    camera.top = 260;
    camera.right = 959;
    camera.bottom = 799;
    // Frame length 0: every actor enters its next frame in every step.
    for (int f = 1; f <= 100; ++f) scripts(8, 1, f) = frame_script;
    for (int i = 0; i < 100; ++i) spawn_actor(8, 5.0f + 9 * i, 700, i % 2 + 1, 1, 0);
}

}  // namespace

static void BM_ActorUpdateStep(benchmark::State& state) {
    SimScope s;
    set_up_stage();
    game_clock = 10;
    long steps = 0;
    for (auto _ : state) {
        game_clock += 0.016;
        reset_step_budget();
        rebuild_active_lists();
        advance_all_actors();
        set_camera_target(1, 0, 0, 4);
        set_camera_limits(1, 0, 0, 959, 549);
        update_camera();
        // Keep the actors within their 100 frames.
        if (++steps % 90 == 0) {
            for (int slot = 1; slot <= 100; ++slot) actors(slot).frame = 1;
        }
    }
    if (!s.sim.errors.empty()) state.SkipWithError("the step reported an error");
    state.counters["frames_entered_per_step"] = 100;
}
BENCHMARK(BM_ActorUpdateStep)->Unit(benchmark::kMicrosecond);
