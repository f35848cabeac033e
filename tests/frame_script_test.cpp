#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "actors/frame_script.h"
#include "actors/script_text.h"
#include "core/data_model.h"
#include "media/clock.h"
#include "media/sim_backend.h"
#include "support/sound_probe.h"

namespace {

Actor standing_actor(int16_t facing = 2) {
    Actor a;
    a.kind = 5;
    a.facing = facing;
    a.pos_x = 100;
    a.pos_y = 200;
    return a;
}

}  // namespace

TEST(ScriptText, BlocksKeysAndEntries) {
    struct Case {
        const char* script;
        const char* tag;
        const char* key;
        double value;
    };
    const Case cases[] = {
        {"fdt2a3s1fn", "fd", "t", 2},
        {"fdt2a3s1fn", "fd", "a", 3},
        {"xxfdt 1 . 5fn", "fd", "t", 1.5},       // blanks anywhere in a number
        {"fgg1i2fnfdt7fn", "fd", "t", 7},        // blocks in any order
        {"fdt7fnfdt8fn", "fd", "t", 7},          // only the first tag counts
        {"fdt7", "fd", "t", 0},                  // no end mark: empty content
        {"zt9a4fn", "fd", "t", 9},               // no tag: from the second character
        {"zt9a4fn", "fd", "a", 4},
        {"fd 7t1fn", "fd", "a", 7},              // missing one-letter key: first character
        {"fdt5fn", "fd", "a", 0},                // ... which is a key letter here
        {"fcc4xa5fn", "fc", "ya", 4},            // missing two-letter key: second character
        {"fcc4xa&H1Fya0fn", "fc", "xa", 31},
        {"fdt1e2fn", "fd", "t", 100},
    };
    for (const Case& c : cases) {
        const ScriptBlock b = locate_block(c.script, c.tag);
        EXPECT_EQ(key_value(b, c.key, 1), c.value) << c.script << " " << c.key;
    }

    const ScriptBlock fc = locate_block("fdt1fnfcc4xa1c80xa2ya3c81fn", "fc");
    EXPECT_EQ(fc.content, "c4xa1c80xa2ya3c81fn");
    const int first = next_entry(fc, 'c', 0);
    const int second = next_entry(fc, 'c', first);
    const int third = next_entry(fc, 'c', second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(entry_number(fc, first), 4);
    EXPECT_EQ(entry_number(fc, second), 80);
    EXPECT_EQ(entry_number(fc, third), 81);
    EXPECT_EQ(next_entry(fc, 'c', third), 0);
    EXPECT_EQ(key_integer(fc, "ya", first), 3);   // from the next entry that has it
    EXPECT_EQ(key_integer(fc, "xa", second), 2);  // its own, not the earlier entry's
    EXPECT_EQ(key_integer(fc, "xa", third), 4);   // none later: the second character, the first code
}

// A walk over a block's entries remembers where each key was found; every
// value it reads must be the one the plain search from the entry's marker
// gives. Random scripts from an alphabet of markers, key letters and number
// characters, walked as the interpreter and the drawing walk them (some keys
// only for some entries) and with keys read at random.
TEST(ScriptText, EntryWalksReadWhatThePlainSearchReads) {
    uint64_t state = 20261214;
    auto next = [&state] {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    auto below = [&next](uint64_t n) { return static_cast<size_t>(next() % n); };
    const std::vector<std::string> pieces = {
        "c", "g", "c80", "c4", "g20", "xa", "ya", "xb", "yb", "z1", "z2", "z5", "z6", "i", "x", "y", "r", "s",
        "a", "t", "fn", "fc", "fg", "fd", "1", "25", "-3", " ", "  ", ".", "5.5", "e2", "&H1F", "&Hc", "+",
        "q", "f", "n", "z", "0", "99999", "1e400"};
    const std::vector<std::string> command_keys = {"xa", "ya", "xb", "yb", "z1", "z2", "z3", "z4", "z5", "z6"};
    const std::vector<std::string> graphics_keys = {"i", "x", "y", "r", "s", "a"};

    long reads = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string script;
        const size_t length = n % 10 == 0 ? 4000 : 60;
        while (script.size() < length) script += pieces[below(pieces.size())];
        for (const auto& [tag, marker, keys] :
             {std::tuple{"fc", 'c', command_keys}, std::tuple{"fg", 'g', graphics_keys}}) {
            const ScriptBlock block = locate_block(script, tag);
            std::vector<EntryKey> walk;
            for (const std::string& k : keys) walk.push_back(EntryKey{k});
            const bool random_reads = n % 2 == 1;
            for (int at = next_entry(block, marker, 0); at != 0; at = next_entry(block, marker, at)) {
                const bool all = random_reads ? false : entry_number(block, at) >= 80 || marker == 'g';
                for (size_t k = 0; k < keys.size(); ++k) {
                    // The interpreter reads the first four command keys of
                    // every entry and the rest only for codes of 80 or more.
                    const bool read = random_reads ? below(3) != 0 : (all || k < 4);
                    if (!read) continue;
                    const double plain = key_value(block, keys[k], at);
                    if (below(2) == 0) {
                        ASSERT_EQ(entry_key_value(block, walk[k], at), plain) << script << " " << keys[k] << " " << at;
                    } else {
                        ASSERT_EQ(entry_key_integer(block, walk[k], at), key_integer(block, keys[k], at))
                            << script << " " << keys[k] << " " << at;
                    }
                    ++reads;
                }
            }
        }
    }
    EXPECT_GT(reads, 10000);
}

TEST(FrameScript, HeaderPassSetsLengthFollowUpAndState) {
    struct Case {
        const char* script;
        double duration;
        int16_t next_action;
        int16_t state;  // the actor starts in state 5
    };
    const Case cases[] = {
        {"fdt2a3s0.4fn", 2, 3, 0},  // above 0, rounds to 0
        {"fds2.5fn", 0, 0, 2},
        {"fds3.5fn", 0, 0, 4},
        {"fds0t1fn", 1, 0, 5},      // 0 keeps the state
        {"fds-3t1fn", 1, 0, 5},     // so does a negative value
        {"fdt0.5a0.5fn", 0.5, 0, 5},
        {"fdt0.1fn", 0.1, 0, 5},    // "t" keeps 64 bits
        {"fdt4a2s3", 0, 0, 5},      // no end mark: all 0, state unchanged
        {"", 0, 0, 5},
        {"fct2a6c4xa1ya9fn", 2, 6, 5},  // no header: keys of the first block
        {"fgg1fnfdt3a7s1fnfcc4fn", 3, 7, 1},
    };
    for (const Case& c : cases) {
        SimScope s;
        Actor a = standing_actor();
        a.state = 5;
        a.frame_duration = 99;
        a.next_action = 99;
        run_frame_script(a, c.script, 1);
        EXPECT_EQ(a.frame_duration, c.duration) << c.script;
        EXPECT_EQ(a.next_action, c.next_action) << c.script;
        EXPECT_EQ(a.state, c.state) << c.script;
    }
}

TEST(FrameScript, StateTenClearsTheRecordBeforeAnyMove) {
    SimScope s;
    Actor a = standing_actor();
    a.attached_quad = 3;
    a.home_action = 4;
    a.frame_start = 12.5;
    run_frame_script(a, "fds10t1a2fnfcc1xa5ya5fn", 1);
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(a.vel_x, 0);
    EXPECT_EQ(a.vel_y, 0);
    EXPECT_EQ(a.frame_duration, 0);
    EXPECT_EQ(a.next_action, 0);
    EXPECT_EQ(a.attached_quad, 0);
    EXPECT_EQ(a.home_action, 0);
    EXPECT_EQ(a.facing, 0);
    EXPECT_EQ(a.pos_x, 0);
    EXPECT_EQ(a.frame_start, 0);
}

TEST(FrameScript, MoveCommandRunsInTheHeaderPassOnly) {
    struct Case {
        const char* script;
        int16_t facing;
        double vel_x, vel_y;
        int16_t on_ground;
    };
    // The actor starts with speeds 7, 8 and on_ground 1.
    const Case cases[] = {
        {"fcc1xa5ya2fn", 2, 5, 6, 0},
        {"fcc1xa5ya2fn", 1, -5, 6, 0},       // mirrored: xa negated
        {"fcc1xa5xb9ya0fn", 1, -5, 8, 1},    // xb plays no part; ya 0 keeps vel_y
        {"fcc1xa0.4ya-1fn", 2, 7, -3, 0},    // below 1 keeps vel_x
        {"fcc4xa3c1xa2ya1c1xa9ya9fn", 2, 2, 3, 0},  // the first code-1 entry only
        {"fcc4xa3ya1fn", 2, 7, 8, 1},        // no move command
    };
    for (const Case& c : cases) {
        SimScope s;
        load_simulated_effects();
        Actor a = standing_actor(c.facing);
        a.vel_x = 7;
        a.vel_y = 8;
        a.on_ground = 1;
        run_frame_script(a, c.script, 1);
        EXPECT_EQ(a.vel_x, c.vel_x) << c.script << " facing " << c.facing;
        EXPECT_EQ(a.vel_y, c.vel_y) << c.script << " facing " << c.facing;
        EXPECT_EQ(a.on_ground, c.on_ground) << c.script << " facing " << c.facing;
        EXPECT_TRUE(take_played_effects().empty()) << c.script;  // no sound cue in the header pass

        // ... and nothing of it in the command pass.
        Actor b = standing_actor(c.facing);
        run_frame_script(b, c.script, 4);
        EXPECT_EQ(b.vel_x, 0);
        EXPECT_EQ(b.vel_y, 0);
    }
}

TEST(FrameScript, SoundCueConditions) {
    struct Case {
        const char* script;
        double clock;  // the actor's action started at 10.0
        std::vector<int> played;
    };
    const Case cases[] = {
        {"fcc4xa6ya0fn", 50, {6}},
        {"fcc4xa6ya-1fn", 10.0, {6}},
        {"fcc4xa6ya-1fn", 10.064, {6}},   // within 0.064 s as 32-bit floats
        {"fcc4xa6ya-1fn", 10.0641, {}},
        {"fcc4xa6ya2fn", 50, {6}},        // in view (camera set below)
        {"fcc4xa6ya5fn", 50, {}},         // any other condition: never
        {"fcc4xa7ya3fn", 50, {7}},        // not a sound set: always that sound
        {"fcc4xa0ya0fn", 50, {}},         // effect 0 holds no sound
        {"fcc4xa0ya3fn", 50, {}},
        {"fcc4xa5c4xa6ya0fn", 50, {5, 6}},   // the first entry's ya from the second
        {"fcc4xa5c4xa6ya9fn", 50, {}},
        {"fcc4xa5fn", 50, {}},            // no ya anywhere: reads the code 4
        {"fcc4xa6ya0fnfcc4xa7ya0fn", 50, {6}},  // a second "fc" block is not read
        {"fdt1fnc4xa6ya0", 50, {}},       // no "fc": the header is the first block
    };
    for (const Case& c : cases) {
        SimScope s;
        load_simulated_effects();
        camera.left = 0;
        camera.right = 959;
        camera.top = 0;
        camera.bottom = 539;
        Actor a = standing_actor();
        a.action_start = 10.0;
        game_clock = c.clock;
        run_frame_script(a, c.script, 4);
        EXPECT_EQ(take_played_effects(), c.played) << c.script << " at " << c.clock;
    }
}

TEST(FrameScript, InViewConditionFollowsTheCamera) {
    SimScope s;
    load_simulated_effects();
    camera.left = 100;  // the actor stands on the left edge: not inside
    camera.right = 959;
    camera.top = 0;
    camera.bottom = 539;
    Actor a = standing_actor();
    run_frame_script(a, "fcc4xa9ya2fn", 4);
    EXPECT_TRUE(take_played_effects().empty());
    camera.left = 99;
    run_frame_script(a, "fcc4xa9ya2fn", 4);
    EXPECT_EQ(take_played_effects(), std::vector<int>{9});
}

TEST(FrameScript, SoundSetsPickFromTheirLists) {
    struct Case {
        int set;
        int low, high;
        double silent_share;
    };
    const Case cases[] = {
        {1, 26, 30, 0}, {2, 31, 35, 0}, {3, 41, 45, 0.5}, {4, 22, 25, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        load_simulated_effects();
        random_seed(1234);
        const std::string script = "fcc4xa" + std::to_string(c.set) + "ya3fn";
        Actor a = standing_actor();
        const int runs = 2000;
        std::vector<int> seen(101, 0);
        int silent = 0;
        for (int i = 0; i < runs; ++i) {
            run_frame_script(a, script, 4);
            const std::vector<int> played = take_played_effects();
            ASSERT_LE(played.size(), 1u);
            if (played.empty()) {
                ++silent;
                continue;
            }
            ASSERT_GE(played[0], c.low) << "set " << c.set;
            ASSERT_LE(played[0], c.high) << "set " << c.set;
            ++seen[played[0]];
        }
        EXPECT_NEAR(silent, c.silent_share * runs, 0.05 * runs) << "set " << c.set;
        const double each = (1 - c.silent_share) * runs / (c.high - c.low + 1);
        for (int n = c.low; n <= c.high; ++n) EXPECT_NEAR(seen[n], each, 0.3 * each) << "set " << c.set << " sound " << n;
    }
}

TEST(FrameScript, SoundNumberOutsideTheTableIsReported) {
    SimScope s;
    Actor a = standing_actor();
    run_frame_script(a, "fcc4xa101ya5fn", 4);  // never plays: the table is not touched
    EXPECT_TRUE(s.sim.errors.empty());
    run_frame_script(a, "fcc4xa101ya0fn", 4);
    EXPECT_EQ(s.sim.errors, std::vector<int>{9});
}

TEST(FrameScript, SpawnPositionMirrorsThePair) {
    struct Case {
        int16_t facing;
        const char* script;
        double x, y;
    };
    const Case cases[] = {
        {2, "fcc80xa-10xb30yb5z17z21z30z40fn", 110, 205},
        {1, "fcc80xa-10xb30yb5z17z21z30z40fn", 90, 205},  // y is never mirrored
        {2, "fcc80xa-20xb20yb0z17z21z30z40fn", 100, 200},
        {2, "fcc80xa1xb2yb0z17z21z30z40fn", 101.5, 200},
        {2, "fcc80xa0xb0yb-7z17z21fn", 100, 193},
    };
    for (const Case& c : cases) {
        SimScope s;
        Actor a = standing_actor(c.facing);
        run_frame_script(a, c.script, 4);
        EXPECT_EQ(actors(1).kind, 7) << c.script;
        EXPECT_EQ(actors(1).pos_x, c.x) << c.script << " facing " << c.facing;
        EXPECT_EQ(actors(1).pos_y, c.y) << c.script << " facing " << c.facing;
        EXPECT_EQ(actors(1).action, 1);
    }
}

TEST(FrameScript, SpawnFacingRule) {
    struct Case {
        int16_t spawner, rule, spawned;
    };
    const Case cases[] = {
        {2, 1, 2}, {1, 1, 2}, {2, 2, 1}, {1, 2, 1}, {2, 3, 1}, {1, 3, 2}, {0, 3, 2},
        {1, 0, 1}, {2, 0, 2}, {1, 7, 1}, {0, 5, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        Actor a = standing_actor(c.spawner);
        const std::string script = "fcc80xa0xb0yb0z17z21z34z4" + std::to_string(c.rule) + "fn";
        run_frame_script(a, script, 4);
        EXPECT_EQ(actors(1).facing, c.spawned) << "spawner " << c.spawner << " rule " << c.rule;
        EXPECT_EQ(actors(1).tag, 4);
    }
}

TEST(FrameScript, MissingSpawnOperandsFollowTheKeyRules) {
    SimScope s;
    Actor a = standing_actor();
    // The first entry lacks yb and z2: both come from the second entry. The
    // second lacks z3 and z4: none later, so both read the 80 at the
    // content's second character.
    run_frame_script(a, "fcc80xa0xb0z17z33z41c80xa10xb10yb20z12z22fn", 4);
    EXPECT_EQ(actors(1).kind, 7);
    EXPECT_EQ(actors(1).pos_y, 220);
    EXPECT_EQ(actors(1).action, 2);
    EXPECT_EQ(actors(1).tag, 3);
    EXPECT_EQ(actors(1).facing, 2);  // z4 1
    EXPECT_EQ(actors(2).kind, 2);
    EXPECT_EQ(actors(2).pos_x, 110);
    EXPECT_EQ(actors(2).pos_y, 220);
    EXPECT_EQ(actors(2).action, 2);
    EXPECT_EQ(actors(2).tag, 80);
    EXPECT_EQ(actors(2).facing, 2);  // z4 80: the spawner's facing
}

TEST(FrameScript, KindTwoDoesNotSpawnKindThree) {
    struct Case {
        int16_t spawner_kind, spawn_kind;
        bool spawned;
    };
    const Case cases[] = {{2, 3, false}, {2, 4, true}, {5, 3, true}, {3, 3, true}};
    for (const Case& c : cases) {
        SimScope s;
        Actor a = standing_actor();
        a.kind = c.spawner_kind;
        run_frame_script(a, "fcc80xa0xb0yb0z1" + std::to_string(c.spawn_kind) + "z21z30z40fn", 4);
        EXPECT_EQ(actors(1).kind, c.spawned ? c.spawn_kind : 0) << c.spawner_kind << " -> " << c.spawn_kind;
    }
}

TEST(FrameScript, SpawnedActorsRunTheirFirstFrameBeforeTheNextEntry) {
    SimScope s;
    // Kind 7's first frame makes a quad at once; the spawner's own quad
    // command, the next entry, then gets the second slot.
    scripts(7, 1, 1) = "fdt1fnfcc81xa0ya0xb5yb5z13z50z60fn";
    Actor a = standing_actor();
    run_frame_script(a, "fcc80xa0xb0yb0z17z21z30z40c81xa0ya0xb5yb5z19z50z60fn", 4);
    EXPECT_EQ(actors(1).attached_quad, 1);
    EXPECT_EQ(quads(1).param, 3);
    EXPECT_EQ(a.attached_quad, 2);
    EXPECT_EQ(quads(2).param, 9);
}

// Three levels of spawns: each spawned actor's first frame, with all it
// spawns, runs to its end before its spawner's next entry; an actor whose
// header removes it runs the first script of the file on its cleared record
// at that point.
TEST(FrameScript, NestedSpawnsFinishBeforeTheSpawnerGoesOn) {
    SimScope s;
    load_simulated_effects();
    scripts(7, 1, 1) = "fcc4xa2ya0c80z18z21c4xa6ya0fn";
    scripts(8, 1, 1) = "fcc4xa3ya0c80z19z21c4xa5ya0fn";
    scripts(9, 1, 1) = "fds10fnfcc4xa99ya0fn";
    scripts(0, 0, 0) = "fcc4xa4ya0fn";
    Actor a = standing_actor();
    run_frame_script(a, "fcc4xa1ya0c80z17z21c4xa7ya0fn", 4);
    EXPECT_EQ(take_played_effects(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(actors(1).kind, 7);
    EXPECT_EQ(actors(2).kind, 8);
    EXPECT_EQ(actors(3).kind, 0);
    // The next pass from outside starts afresh.
    run_frame_script(a, "fcc4xa8ya0fn", 4);
    EXPECT_EQ(take_played_effects(), (std::vector<int>{8}));
}

TEST(FrameScript, QuadIsMadeFourPixelsLowerThenMovedUpByFour) {
    SimScope s;
    Actor a = standing_actor();
    const char* script = "fcc81xa-10ya-50xb10yb0z17z50z60fn";
    run_frame_script(a, script, 4);
    ASSERT_EQ(a.attached_quad, 1);
    const Quad& q = quads(1);
    EXPECT_EQ(q.kind, 4);
    EXPECT_EQ(q.param, 7);
    EXPECT_EQ(q.moved, 0);
    EXPECT_EQ(q.corner_x[1], 90);
    EXPECT_EQ(q.corner_x[3], 110);
    EXPECT_EQ(q.corner_y[1], 154);
    EXPECT_EQ(q.corner_y[2], 204);
    EXPECT_EQ(q.corner_y[3], 154);
    EXPECT_EQ(q.corner_y[4], 204);

    quad_last = 0;
    run_frame_script(a, script, 4);
    EXPECT_EQ(a.attached_quad, 1);
    EXPECT_EQ(quads(2).kind, 0);  // moved, not made again
    EXPECT_EQ(quad_last, 1);
    EXPECT_EQ(q.moved, 1);
    EXPECT_EQ(q.corner_x[1], 90);
    EXPECT_EQ(q.corner_y[1], 150);
    EXPECT_EQ(q.corner_y[2], 200);
    EXPECT_EQ(q.move_dy, -4);

    a.pos_x = 130;  // the quad follows its actor
    run_frame_script(a, script, 4);
    EXPECT_EQ(q.corner_x[1], 120);
    EXPECT_EQ(q.corner_x[3], 140);
    EXPECT_EQ(q.corner_y[1], 150);
}

TEST(FrameScript, QuadCommandSwitches) {
    SimScope s;
    Actor a = standing_actor(1);  // mirrored: the pair runs from -30 to -10
    run_frame_script(a, "fcc81xa10ya0xb30yb20z12z51z60fn", 4);  // z5 1: nothing in mode 4
    EXPECT_EQ(quads(1).kind, 0);
    EXPECT_EQ(a.attached_quad, 0);

    run_frame_script(a, "fcc81xa10ya0xb30yb20z12z50z61fn", 4);
    ASSERT_EQ(a.attached_quad, 1);
    EXPECT_EQ(quads(1).kind, 6);
    EXPECT_EQ(quads(1).corner_x[1], 70);
    EXPECT_EQ(quads(1).corner_x[3], 90);

    // Mode 81 moves the attached quad without the 4 pixels ...
    run_frame_script(a, "fcc4xa3ya0c81xa10ya0xb30yb20z50fn", 81);
    EXPECT_EQ(quads(1).corner_y[1], 200);
    EXPECT_EQ(quads(1).moved, 1);
    // ... and frees it with z5 1, the actor keeping the slot number.
    run_frame_script(a, "fcc81xa10ya0xb30yb20z51fn", 81);
    EXPECT_EQ(quads(1).kind, 0);
    EXPECT_EQ(a.attached_quad, 1);
}

TEST(FrameScript, FullQuadTableLeavesTheActorWithoutAQuad) {
    SimScope s;
    for (int i = 1; i <= 100; ++i) quads(i).kind = 4;
    Actor a = standing_actor();
    run_frame_script(a, "fcc81xa0ya0xb5yb5z16z50z60fn", 4);
    EXPECT_EQ(a.attached_quad, 0);
    EXPECT_EQ(quad_last, 0);
    EXPECT_EQ(quads(0).param, 6);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(FrameScript, BoxListsCollectTheirOwnCode) {
    SimScope s;
    Actor a = standing_actor(1);
    const char* script = "fcc2xa1ya2xb3yb4c3xa5ya6xb7yb8c2xa-10ya0xb20yb1fn";
    boxes_a.redim(5);
    box_count_a = 9;
    run_frame_script(a, script, 2);
    ASSERT_EQ(box_count_a, 2);
    ASSERT_EQ(boxes_a.hi(), 2);
    EXPECT_EQ(boxes_a(1).x1, -3);  // mirrored like a command
    EXPECT_EQ(boxes_a(1).x2, -1);
    EXPECT_EQ(boxes_a(1).y1, 2);
    EXPECT_EQ(boxes_a(1).y2, 4);
    EXPECT_EQ(boxes_a(2).x1, -20);
    EXPECT_EQ(boxes_a(2).x2, 10);
    EXPECT_EQ(boxes_a(0).x1, 0);

    run_frame_script(a, script, 3);
    ASSERT_EQ(box_count_b, 1);
    EXPECT_EQ(boxes_b(1).x1, -7);
    EXPECT_EQ(boxes_b(1).y2, 8);
    EXPECT_EQ(box_count_a, 2);  // mode 3 leaves the other list alone
}

TEST(FrameScript, OtherModesDoNothing) {
    SimScope s;
    load_simulated_effects();
    const char* script = "fdt3a2s4fnfcc1xa5c4xa6ya0c80xa0xb0yb0z17z21fn";
    for (float mode : {0.0f, 5.0f, 80.0f, 1.5f}) {
        Actor a = standing_actor();
        run_frame_script(a, script, mode);
        EXPECT_EQ(a.frame_duration, 0) << mode;
        EXPECT_EQ(a.vel_x, 0) << mode;
        EXPECT_EQ(actors(1).kind, 0) << mode;
        EXPECT_TRUE(take_played_effects().empty()) << mode;
    }
}
