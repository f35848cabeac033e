// The frame scripts of one update step share one budget of spawns and of
// script characters, whatever the scripts: every actor's frames, the spawns
// they cascade into and the spawns from outside any pass. The work is
// measured by sound cues, one command each, which the simulated audio counts
// exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "actors/actor_table.h"
#include "actors/frame_script.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/sim_backend.h"
#include "media/sim_sound.h"
#include "media/sound.h"
#include "support/cpu_time.h"
#include "support/ogg_writer.h"
#include "support/sound_probe.h"
#include "support/stage_harness.h"

namespace {

// Must be in place before OpenAL reads its configuration.
const bool null_driver = [] {
    unsetenv("ALSOFT_CONF");
    return setenv("ALSOFT_DRIVERS", "null", 1) == 0;
}();

constexpr long SPAWNS_PER_STEP = SPAWN_BUDGET;
constexpr long CHARACTERS_PER_STEP = SCRIPT_CHARACTER_BUDGET;

constexpr size_t LONGEST_SCRIPT = 32767;
constexpr int ACTOR_KIND = 5;

// The script filled up to the longest length with `entry`, repeated before
// the end mark.
std::string longest(const std::string& head, const std::string& entry) {
    std::string s = head;
    while (s.size() + entry.size() + 2 <= LONGEST_SCRIPT) s += entry;
    s.resize(LONGEST_SCRIPT - 2, ' ');
    return s + "fn";
}

long count_of(const std::vector<int>& played, int effect) {
    return std::count(played.begin(), played.end(), effect);
}

// 99 actors in slots 2 to 100, each entering frame 2 of action 1 and, by its
// follow-up, frame 1 again in every update step; the scene logic idle (the
// result screen is up).
void place_actors(const std::string& frame, const std::string& follow_up) {
    scripts(ACTOR_KIND, 1, 1) = frame;
    scripts(ACTOR_KIND, 1, 2) = follow_up;
    place_script_actors(ACTOR_KIND);
}

double thread_cpu_ms() { return thread_cpu_seconds() * 1e3; }

}  // namespace

// A cascade per actor, with short and with the longest scripts, and long
// scripts that only read: each update step does the work of one budget, not
// one per actor or per frame, and the next step gets it whole again. Every
// actor still enters its frames and takes its follow-up, read from the
// header, when the budget is spent before its turn.
TEST(ScriptStepBudget, OneBudgetCoversEveryActorOfAStep) {
    const std::string tree = "fdt1000fnfcc4xa1ya0c80z11z21c80z11z21fn";
    struct Case {
        const char* name;
        std::string tree;       // kind 1, which the actors' frames spawn
        std::string frame;      // the actors' frame 1
        std::string follow_up;  // their frame 2
        long most_cues;         // per step
    };
    const Case cases[] = {
        {"a spawn tree per frame, short scripts", tree, "fdt0fnfcc80z11z21fn", "fdt0a1fnfcc80z11z21fn",
         SPAWNS_PER_STEP},
        // Each frame entered pays for two passes over its script.
        {"a spawn tree per frame, the longest scripts", longest("fdt1000fnfcc4xa1ya0c80z11z21c80z11z21", "c"),
         longest("fdt0fnfcc80z11z21", "c"), longest("fdt0a1fnfcc80z11z21", "c"),
         CHARACTERS_PER_STEP / (2 * static_cast<long>(LONGEST_SCRIPT))},
        {"the longest scripts of cues, no spawns", "", longest("fdt0fnfc", "c4xa1ya0"),
         longest("fdt0a1fnfc", "c4xa1ya0"), CHARACTERS_PER_STEP / (8 + SOUND_CUE_CHARACTERS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScope s;
        load_simulated_effects();
        scripts(1, 1, 1) = c.tree;
        place_actors(c.frame, c.follow_up);
        for (int step = 1; step <= 3; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            update_step();
            const long cues = count_of(take_played_effects(), 1);
            EXPECT_GT(cues, c.most_cues / 4);
            EXPECT_LE(cues, c.most_cues);
            for (int slot = 2; slot <= 100; ++slot) {
                EXPECT_EQ(actors(slot).frame, 1) << "slot " << slot;
                EXPECT_EQ(actors(slot).frame_start, game_clock) << "slot " << slot;
            }
        }
        EXPECT_EQ(s.sim.errors, std::vector<int>{});
    }
}

// A stage script's spawns come from outside any pass; 99 of them, each
// starting a tree, share one budget too, and spend it for the spawn commands
// of the rest of the step.
TEST(ScriptStepBudget, SpawnsFromOutsideShareTheBudget) {
    SimScope s;
    load_simulated_effects();
    scripts(1, 1, 1) = "fdt1000fnfcc4xa1ya0c80z11z21c80z11z21fn";
    reset_step_budget();
    for (int n = 0; n < 99; ++n) spawn_actor(1, 480, 540, 2, 1, 0);
    const long cues = count_of(take_played_effects(), 1);
    // Each outside spawn enters its own frame; its cascade gets what is left.
    EXPECT_GE(cues, SPAWNS_PER_STEP);
    EXPECT_LE(cues, SPAWNS_PER_STEP + 99);

    // For the rest of the step a spawn command does nothing, also in a pass
    // that no spawn started; the next step's does.
    auto kind_seven_spawned = [] {
        Actor spawner;
        spawner.kind = ACTOR_KIND;
        run_frame_script(spawner, "fcc80z17z21fn", 4);
        for (int slot = 1; slot <= 100; ++slot)
            if (actors(slot).kind == 7) return true;
        return false;
    };
    EXPECT_FALSE(kind_seven_spawned());
    reset_step_budget();
    EXPECT_TRUE(kind_seven_spawned());
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

// Once the budget is spent, the passes it cuts end without running their
// remaining entries: each frame entered cues 1 before its spawns and 2 after
// them. The spawns run out inside a binary tree of short scripts, which has
// entered every frame it will, depth first, before any of them reaches its
// last entry; only the pass from outside goes on, its spawns now doing
// nothing. The characters run out inside a chain of the longest scripts,
// and then no pass goes on.
TEST(ScriptStepBudget, ASpentBudgetEndsThePassesItCuts) {
    struct Case {
        const char* name;
        std::string script;  // kind 1's
        long first_cues;     // frames that began their commands
        long last_cues;      // passes that reached their end
    };
    const Case cases[] = {
        {"spawns spent", "fcc4xa1ya0c80z11z21c80z11z21c4xa2ya0fn", SPAWNS_PER_STEP, 1},
        {"characters spent", longest("fcc4xa1ya0c80z11z21", "c4xa2ya0"),
         CHARACTERS_PER_STEP /
             (2 * static_cast<long>(LONGEST_SCRIPT) + SOUND_CUE_CHARACTERS + SPAWN_COMMAND_CHARACTERS),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScope s;
        load_simulated_effects();
        scripts(1, 1, 1) = c.script;
        reset_step_budget();
        spawn_actor(1, 480, 540, 2, 1, 0);
        const std::vector<int> played = take_played_effects();
        EXPECT_EQ(count_of(played, 1), c.first_cues);
        EXPECT_EQ(count_of(played, 2), c.last_cues);
        EXPECT_EQ(s.sim.errors, std::vector<int>{});
    }
}

// A spawn that starts no frame does nothing but cost its reading: 3,000 of
// them take nothing from the spawn budget, and the 2,000 spawns of kind 1
// that follow in the same step all start their frames.
TEST(ScriptStepBudget, SpawnsThatStartNothingLeaveTheSpawnBudget) {
    struct Case {
        const char* name;
        int spawner_kind;
        std::string idle_spawn;
        bool table_full;
    };
    const Case cases[] = {
        {"a full table", 5, "c80z19z21", true},
        {"action 0", 5, "c80z11z20", false},
        {"kind 3 from kind 2", 2, "c80z13z21", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScope s;
        load_simulated_effects();
        scripts(1, 1, 1) = "fdt1000fnfcc4xa1ya0fn";
        if (c.table_full) {
            for (int slot = 1; slot <= 100; ++slot) actors(slot).kind = 9;
        }
        std::string idle = "fc", spawning = "fc";
        for (int n = 0; n < 3000; ++n) idle += c.idle_spawn;
        for (int n = 0; n < 2000; ++n) spawning += "c80z11z21";
        reset_step_budget();
        Actor spawner;
        spawner.kind = static_cast<int16_t>(c.spawner_kind);
        run_frame_script(spawner, idle + "fn", 4);
        EXPECT_EQ(take_played_effects(), std::vector<int>{});
        spawner.kind = ACTOR_KIND;
        run_frame_script(spawner, spawning + "fn", 4);
        EXPECT_EQ(count_of(take_played_effects(), 1), 2000);
        EXPECT_EQ(s.sim.errors, std::vector<int>{});
    }
}

// A spawn into a full table costs more than reading its three characters:
// it looks through the 100 slots. It is charged for that, so that of a
// step's frames of 10,001 of them only as many as the budget holds at that
// price reach their last entry (charged by their script alone, every one
// would).
TEST(ScriptStepBudget, SpawnsIntoAFullTableCostCharacters) {
    SimScope s;
    load_simulated_effects();
    for (int slot = 1; slot <= 100; ++slot) actors(slot).kind = 9;
    std::string script = "fcc80z19z21";
    for (int n = 0; n < 10000; ++n) script += "c80";
    script += "c4xa1ya0fn";
    const long whole_frames = CHARACTERS_PER_STEP / (static_cast<long>(script.size()) +
                                                     10001 * SPAWN_COMMAND_CHARACTERS + SOUND_CUE_CHARACTERS);
    reset_step_budget();
    for (long n = 0; n < whole_frames + 3; ++n) {
        Actor spawner;
        spawner.kind = ACTOR_KIND;
        run_frame_script(spawner, script, 4);
    }
    EXPECT_EQ(count_of(take_played_effects(), 1), whole_frames);
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

// Once the characters are spent, a frame entered still reads its header, so
// that it gets its length and follow-up, but only near the script's start:
// reading every longest script whole would cost a step far more than its
// budget. A header past that start is read while the budget lasts.
TEST(ScriptStepBudget, ASpentBudgetReadsOnlyTheStartOfAHeader) {
    SimScope s;
    load_simulated_effects();
    const std::string header = "fdt7a3fnfcfn";
    const std::string near = header + std::string(LONGEST_SCRIPT - header.size(), ' ');
    const std::string far = std::string(LONGEST_SCRIPT - header.size(), ' ') + header;
    struct Case {
        const char* name;
        const std::string* script;
        bool spent;
        bool header_read;
    };
    const Case cases[] = {
        {"a header at the start, the budget whole", &near, false, true},
        {"a header at the end, the budget whole", &far, false, true},
        {"a header at the start, the budget spent", &near, true, true},
        {"a header at the end, the budget spent", &far, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_step_budget();
        if (c.spent) {
            const std::string filler = longest("fc", "c");
            for (long n = 0; n <= CHARACTERS_PER_STEP / static_cast<long>(LONGEST_SCRIPT); ++n) {
                Actor reader;
                run_frame_script(reader, filler, 4);
            }
            Actor probe;
            run_frame_script(probe, "fcc4xa9ya0fn", 4);
            ASSERT_EQ(count_of(take_played_effects(), 9), 0) << "the budget was not spent";
        }
        Actor actor;
        run_frame_script(actor, *c.script, 1);
        EXPECT_EQ(actor.frame_duration, c.header_read ? 7.0 : 0.0);
        EXPECT_EQ(actor.next_action, c.header_read ? 3 : 0);
    }
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

// The worst steps of the benchmark (tests/script_step_bench.cpp), timed on
// this thread's processor time, far above what they take (a few ms) and at
// most the 50 ms that one update step may take.
TEST(ScriptStepBudget, WorstStepsStayWithinTheirTime) {
    struct Case {
        const char* name;
        std::string tree, frame, follow_up;
    };
    const Case cases[] = {
        {"a spawn tree per frame, short scripts", "fdt1000fnfcc80z11z21c80z11z21fn", "fdt0fnfcc80z11z21fn",
         "fdt0a1fnfcc80z11z21fn"},
        {"a spawn tree per frame, the longest scripts", longest("fdt1000fnfcc80z11z21c80z11z21", "c"),
         longest("fdt0fnfcc80z11z21", "c"), longest("fdt0a1fnfcc80z11z21", "c")},
        {"the longest scripts of bare entries", "", longest("fdt0fnfc", "c"), longest("fdt0a1fnfc", "c")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScope s;
        scripts(1, 1, 1) = c.tree;
        place_actors(c.frame, c.follow_up);
        double worst = 0;
        for (int step = 0; step < 5; ++step) {
            const double start = thread_cpu_ms();
            update_step();
            worst = std::max(worst, thread_cpu_ms() - start);
        }
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(worst, 50.0);
#else
        (void)worst;  // unoptimised or sanitized code runs several times slower
#endif
        EXPECT_EQ(s.sim.errors, std::vector<int>{});
    }
}

// A command that calls out of the interpreter pays its cost besides its
// characters: a cue that plays, a quad command that runs, any spawn
// command. A cue that does not play and a quad command switched off pay
// their reading only.
TEST(ScriptStepBudget, CommandsThatCallOutPayTheirCost) {
    struct Case {
        const char* name;
        std::string script;
        long cost;
    };
    const Case cases[] = {
        {"a cue that plays", "fcc4xa1ya0fn", SOUND_CUE_CHARACTERS},
        {"a cue that does not", "fcc4xa1ya7fn", 0},
        {"a quad command", "fcc81xa0ya0xb5yb5z10z50z60fn", QUAD_COMMAND_CHARACTERS},
        {"a quad command switched off", "fcc81xa0ya0xb5yb5z10z51z60fn", 0},
        {"a spawn into a full table", "fcc80z19z21fn", SPAWN_COMMAND_CHARACTERS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScope s;
        load_simulated_effects();
        for (int slot = 1; slot <= 100; ++slot) actors(slot).kind = 9;
        reset_step_budget();
        Actor actor;
        actor.kind = ACTOR_KIND;
        run_frame_script(actor, c.script, 4);
        EXPECT_EQ(step_characters_spent(), static_cast<long>(c.script.size()) + c.cost);
        EXPECT_EQ(s.sim.errors, std::vector<int>{});
    }
}

// A command runs only when what is left of the budget pays for it whole.
TEST(ScriptStepBudget, ACommandThatCannotBePaidDoesNothing) {
    struct Case {
        const char* name;
        std::string script;
        long cost;
        bool (*ran)();
    };
    const Case cases[] = {
        {"sound cue", "fcc4xa1ya0fn", SOUND_CUE_CHARACTERS,
         [] { return count_of(take_played_effects(), 1) == 1; }},
        {"quad command", "fcc81xa0ya0xb5yb5z10z50z60fn", QUAD_COMMAND_CHARACTERS,
         [] { return quads(1).kind == 4; }},
        {"spawn command", "fcc80z17z21fn", SPAWN_COMMAND_CHARACTERS, [] { return actors(1).kind == 7; }},
    };
    for (const Case& c : cases) {
        for (const long short_by : {0L, 1L}) {
            SCOPED_TRACE(testing::Message() << c.name << ", short by " << short_by);
            SimScope s;
            load_simulated_effects();
            reset_step_budget();
            Actor reader;
            const long left = static_cast<long>(c.script.size()) + c.cost - short_by;
            run_frame_script(reader, std::string(static_cast<size_t>(SCRIPT_CHARACTER_BUDGET - left), ' '), 4);
            Actor actor;
            actor.kind = ACTOR_KIND;
            actor.facing = 2;
            run_frame_script(actor, c.script, 4);
            EXPECT_EQ(c.ran(), short_by == 0);
            EXPECT_EQ(s.sim.errors, std::vector<int>{});
        }
    }
}

// Sound cues played through OpenAL Soft (its null device, a real mixer) cost
// a step about what reading the same scripts costs when the cues stay
// silent: the price of a cue stands for its call. The frames are the longest
// of bare cues, each taking its effect and condition from the last entry;
// at the price of their characters alone, a step played 262,000 of them and
// took some forty times the silent step.
TEST(ScriptStepBudget, CuesOnOpenALCostAboutWhatReadingCosts) {
    ASSERT_TRUE(null_driver);
    SimScope s;
    sim_sound_end(false);
    ASSERT_TRUE(sound_system_start());
    const std::string folder = make_test_folder("script_step_budget");
    ASSERT_TRUE(write_ogg_tone(folder + "/effect.ogg", 44100, 1, 0.3, 440));
    sounds(1) = to_single(sound_open(folder + "/effect.ogg", "SYNC"));
    ASSERT_NE(sounds(1), 0);
    auto cues = [](const std::string& header, const std::string& condition) {
        std::string script = header + "fc";
        while (script.size() + 2 + 8 <= LONGEST_SCRIPT) script += "c4";
        return script + "xa1ya" + condition + "fn";
    };
    auto worst_step_ms = [&](const std::string& condition) {
        place_actors(cues("fdt0fn", condition), cues("fdt0a1fn", condition));
        double worst = 0;
        for (int step = 0; step < 5; ++step) {
            const double start = thread_cpu_ms();
            update_step();
            worst = std::max(worst, thread_cpu_ms() - start);
        }
        return worst;
    };
    const double silent = worst_step_ms("7");
    const double playing = worst_step_ms("0");
    EXPECT_LT(playing, 3 * silent) << "silent " << silent << " ms";
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
    sound_system_stop();
}

// The passes that no step makes in play pay for their scripts too, and the
// attached quad's updates for each quad command they run.
TEST(ScriptStepBudget, EveryModePaysForItsScript) {
    const std::string script = "fcc2xa1ya2xb3yb4c3xa1ya2xb3yb4c81xa0ya0xb5yb5z10z50z60fn";
    struct Case {
        float mode;
        long cost;
    };
    for (const Case& c : {Case{2, 0}, Case{3, 0}, Case{81, QUAD_COMMAND_CHARACTERS}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        SimScope s;
        reset_step_budget();
        Actor actor;
        actor.kind = ACTOR_KIND;
        actor.attached_quad = 3;
        run_frame_script(actor, script, c.mode);
        EXPECT_EQ(step_characters_spent(), static_cast<long>(script.size()) + c.cost);
        const float& listed = c.mode == 2 ? box_count_a : box_count_b;
        if (c.mode != 81) {
            EXPECT_EQ(listed, 1);
        }
        // With the budget spent, the pass reads nothing: a box list stays
        // empty, the quad stays.
        for (long n = 0; n <= SCRIPT_CHARACTER_BUDGET / static_cast<long>(script.size()); ++n)
            run_frame_script(actor, script, c.mode);
        ASSERT_EQ(step_characters_spent(), SCRIPT_CHARACTER_BUDGET) << "the budget was not spent";
        quads(3).kind = 4;
        run_frame_script(actor, "fcc2c3c81z51fn", c.mode);
        EXPECT_EQ(listed, 0);
        EXPECT_EQ(quads(3).kind, 4);
        EXPECT_EQ(s.sim.errors, std::vector<int>{});
    }
}
