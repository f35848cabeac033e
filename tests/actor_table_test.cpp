#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/actor_table.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/sim_backend.h"
#include "support/sound_probe.h"

namespace {

// One update step's actor work: the lists of the step, then the ticks.
void step_at(double clock) {
    game_clock = clock;
    rebuild_active_lists();
    advance_all_actors();
}

int occupied_slots() {
    int n = 0;
    for (int s = 1; s <= 100; ++s) n += actors(s).kind != 0;
    return n;
}

}  // namespace

TEST(ActorTable, SpawnSlotRules) {
    SimScope s;
    spawn_actor(5, 0, 0, 2, 1, 0);
    spawn_actor(6, 0, 0, 2, 1, 0);
    EXPECT_EQ(actors(1).kind, 5);
    EXPECT_EQ(actors(2).kind, 6);

    spawn_actor(1, 40, 50, 2, 3, 0);  // kind 1 replaces whatever is in slot 1
    EXPECT_EQ(actors(1).kind, 1);
    EXPECT_EQ(actors(1).pos_x, 40);
    EXPECT_EQ(actors(2).kind, 6);
    EXPECT_EQ(actors(3).kind, 0);

    actors(2).kind = 0;
    spawn_actor(7, 0, 0, 2, 1, 0);  // the first free slot
    EXPECT_EQ(actors(2).kind, 7);

    clear_actors();
    spawn_actor(10, 480, 540, 2, 1, 1);
    EXPECT_EQ(actors(1).kind, 10);
    EXPECT_EQ(occupied_slots(), 1);
}

TEST(ActorTable, FullTableTakesNoFurtherActorButKindOne) {
    SimScope s;
    for (int i = 0; i < 100; ++i) spawn_actor(4, i, 0, 2, 1, 0);
    ASSERT_EQ(occupied_slots(), 100);
    spawn_actor(9, 999, 999, 2, 1, 0);
    for (int slot = 1; slot <= 100; ++slot) {
        EXPECT_EQ(actors(slot).kind, 4);
        EXPECT_EQ(actors(slot).pos_x, slot - 1);
    }
    EXPECT_TRUE(s.sim.errors.empty());
    spawn_actor(1, 5, 6, 2, 1, 0);
    EXPECT_EQ(actors(1).kind, 1);
    EXPECT_EQ(actors(2).kind, 4);
}

TEST(ActorTable, SpawnClearsTheSlotAndSetsPerKindDefaults) {
    struct Case {
        int16_t kind;
        float action;
        int16_t layer, body_w, body_h, home;
        double x, y;
    };
    // Spawned at (100, 200) with the camera's left at 30 and bottom at 569.
    const Case cases[] = {
        {1, 3, 2, 24, 50, 3, 100, 200},
        {2, 4, 0, 0, 0, 4, 100, 200},
        {33, 4, 0, 0, 0, 4, 270, 569},
        {33, 5, 3, 0, 0, 5, 270, 569},
        {7, 4, 1, 0, 0, 0, 100, 200},
        {13, 2.5, 1, 0, 0, 0, 100, 200},
    };
    for (const Case& c : cases) {
        SimScope s;
        camera.left = 30;
        camera.bottom = 569;
        game_clock = 7.5;
        Actor& old = actors(1);
        old.kind = 0;  // free, but with leftovers of an earlier actor
        old.attached_quad = 4;
        old.return_action = 9;
        old.state = 3;
        spawn_actor(c.kind, 100, 200, 1.5, c.action, 2.5);
        const Actor& a = actors(1);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.layer, c.layer) << c.kind << " " << c.action;
        EXPECT_EQ(a.body_width, c.body_w) << c.kind;
        EXPECT_EQ(a.body_height, c.body_h) << c.kind;
        EXPECT_EQ(a.home_action, c.home) << c.kind;
        EXPECT_EQ(a.pos_x, c.x) << c.kind;
        EXPECT_EQ(a.pos_y, c.y) << c.kind;
        EXPECT_EQ(a.spawn_x, 100);
        EXPECT_EQ(a.spawn_y, 200);
        EXPECT_EQ(a.action, nearest(c.action));
        EXPECT_EQ(a.frame, 1);
        EXPECT_EQ(a.facing, 2);
        EXPECT_EQ(a.tag, 2);
        EXPECT_EQ(a.frame_start, 7.5);
        EXPECT_EQ(a.attached_quad, 0);
        EXPECT_EQ(a.return_action, 0);
        EXPECT_EQ(a.state, 0);
        // A whole-number action counts as unchanged; 2.5 stored as 2 does not.
        EXPECT_EQ(a.action_start, c.action == nearest(c.action) ? 0 : 7.5) << c.action;
    }
}

TEST(ActorTable, SpawnRunsTheFirstFrameAtOnce) {
    SimScope s;
    load_simulated_effects();
    game_clock = 20;
    scripts(6, 2, 1) = "fdt2a0s4fnfcc4xa8ya0c4xa9ya-1c80xa0xb0yb0z17z23z30z40fn";
    spawn_actor(6, 10, 20, 2, 2, 0);
    const Actor& a = actors(1);
    EXPECT_EQ(a.frame_duration, 2);
    EXPECT_EQ(a.state, 4);
    // The -1 cue stays silent: the spawn action started at time 0.
    EXPECT_EQ(take_played_effects(), std::vector<int>{8});
    EXPECT_EQ(actors(2).kind, 7);
    EXPECT_EQ(actors(2).action, 3);

    // Switched to another action it is heard; re-entered later it is not.
    scripts(6, 3, 1) = "fcc4xa9ya-1fn";
    set_actor_action(actors(1), 3);
    EXPECT_EQ(take_played_effects(), std::vector<int>{9});
    game_clock = 20.1;
    set_actor_action(actors(1), 3);
    EXPECT_TRUE(take_played_effects().empty());
}

TEST(ActorTable, SetActorAction) {
    SimScope s;
    game_clock = 3;
    scripts(5, 1, 1) = "fdt4fn";
    scripts(5, 2, 1) = "fdt6fn";
    spawn_actor(5, 0, 0, 2, 1, 0);
    Actor& a = actors(1);
    a.frame = 3;

    game_clock = 4;
    set_actor_action(a, 0);  // nothing at all
    EXPECT_EQ(a.frame, 3);
    EXPECT_EQ(a.frame_start, 3);

    set_actor_action(a, 1);  // the same action restarts, keeping action_start
    EXPECT_EQ(a.frame, 1);
    EXPECT_EQ(a.frame_start, 4);
    EXPECT_EQ(a.action_start, 0);
    EXPECT_EQ(a.frame_duration, 4);

    game_clock = 5;
    set_actor_action(a, 2);
    EXPECT_EQ(a.action, 2);
    EXPECT_EQ(a.action_start, 5);
    EXPECT_EQ(a.frame_start, 5);
    EXPECT_EQ(a.frame_duration, 6);
}

TEST(ActorTable, SetActorActionOnAFreeSlotRunsKindZeroScripts) {
    SimScope s;
    scripts(0, 4, 1) = "fdt9fnfcc81xa0ya0xb5yb5z10z50z60fn";
    game_clock = 2;
    set_actor_action(actors(3), 4);
    EXPECT_EQ(actors(3).action, 4);
    EXPECT_EQ(actors(3).frame, 1);
    EXPECT_EQ(actors(3).frame_start, 2);
    EXPECT_EQ(actors(3).frame_duration, 9);
    EXPECT_EQ(quads(1).kind, 4);  // its commands ran
    EXPECT_EQ(actors(3).kind, 0);
    rebuild_active_lists();
    EXPECT_EQ(active_actors(1), 0);
}

TEST(ActorTable, StateTenRemovesTheActorAndTheCommandPassRunsTheFirstScript) {
    SimScope s;
    // The first script of the file: its quad command runs on the cleared
    // record, at position (0, 0).
    scripts(0, 0, 0) = "fcc81xa1ya2xb3yb4z19z50z60fn";
    scripts(5, 1, 1) = "fdt1fn";
    scripts(5, 1, 2) = "fdt1s10a3fnfcc1xa5ya5c81xa50ya50xb60yb60z18z50z60fn";
    beat.bpm = 120;
    game_clock = 10;
    spawn_actor(5, 300, 400, 2, 1, 0);
    step_at(10.2);
    const Actor& a = actors(1);
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(a.vel_x, 0);
    EXPECT_EQ(a.pos_x, 0);
    EXPECT_EQ(a.next_action, 0);
    ASSERT_EQ(a.attached_quad, 1);
    EXPECT_EQ(quads(1).param, 9);
    EXPECT_EQ(quads(1).corner_x[1], 1);
    EXPECT_EQ(quads(1).corner_y[1], 6);
    EXPECT_EQ(quads(2).kind, 0);
    rebuild_active_lists();
    EXPECT_EQ(active_actors(1), 0);
}

TEST(ActorTable, FramesAdvanceOnTheTempoGrid) {
    struct Case {
        int16_t bpm;
        const char* length;
        double start;
        std::vector<double> clocks;  // update steps
        std::vector<int16_t> frames;  // frame after each step
        double new_start;             // frame_start after the last step
    };
    const Case cases[] = {
        {120, "1", 10.0, {10.112, 10.128}, {1, 2}, 10.125},
        {180, "3", 10.0, {10.24, 10.256}, {1, 2}, 10.25},
        {180, "1", 10.0, {10.08, 10.096}, {1, 2}, 10.0 + static_cast<double>(1.0f / 12.0f)},
        {120, "1000", 10.0, {11, 50, 500}, {1, 1, 1}, 10.0},  // held
        {0, "1", 10.0, {11, 50}, {1, 1}, 10.0},               // no tempo: never ends
        {0, "0", 10.0, {11, 50}, {1, 1}, 10.0},
        {120, "0", 10.0, {10.016, 10.032}, {2, 3}, 10.0},  // one frame per step, the grid stands
        {120, "-2", 10.0, {10.016}, {2}, 9.75},
        // Lagging: one frame per step until the grid catches up.
        {120, "1", 10.0, {10.5, 10.516, 10.532}, {2, 3, 4}, 10.375},
    };
    for (const Case& c : cases) {
        SimScope s;
        beat.bpm = c.bpm;
        for (int f = 1; f <= 6; ++f) scripts(8, 1, f) = std::string("fdt") + c.length + "fn";
        game_clock = c.start;
        spawn_actor(8, 0, 0, 2, 1, 0);
        for (size_t i = 0; i < c.clocks.size(); ++i) {
            step_at(c.clocks[i]);
            EXPECT_EQ(actors(1).frame, c.frames[i]) << c.bpm << " bpm, t " << c.length << ", step " << i;
        }
        EXPECT_NEAR(actors(1).frame_start, c.new_start, 1e-9) << c.bpm << " bpm, t " << c.length;
    }
}

TEST(ActorTable, FollowUpsLoopSwitchAndReturnHome) {
    SimScope s;
    beat.bpm = 120;
    // Action 1: frame 1 names a follow-up that is never taken, frame 2 loops.
    scripts(8, 1, 1) = "fdt1a5fn";
    scripts(8, 1, 2) = "fdt1a1fn";
    // Action 2: frame 2 hands over to action 3 in the same step.
    scripts(8, 2, 1) = "fdt1fn";
    scripts(8, 2, 2) = "fdt1a3fn";
    scripts(8, 3, 1) = "fdt1000fn";
    game_clock = 10;
    spawn_actor(8, 0, 0, 2, 1, 0);
    EXPECT_EQ(actors(1).next_action, 5);
    step_at(10.13);
    EXPECT_EQ(actors(1).action, 1);  // frame 2 looped straight back to frame 1
    EXPECT_EQ(actors(1).frame, 1);
    EXPECT_EQ(actors(1).frame_start, 10.13);
    EXPECT_EQ(actors(1).action_start, 0);

    set_actor_action(actors(1), 2);
    step_at(10.26);
    EXPECT_EQ(actors(1).action, 3);
    EXPECT_EQ(actors(1).frame, 1);
    EXPECT_EQ(actors(1).action_start, 10.26);
    step_at(100);  // held: its follow-up is never asked for
    EXPECT_EQ(actors(1).frame, 1);
}

TEST(ActorTable, ReturnActionMeansTheHomeAction) {
    struct Case {
        int16_t home;
        int16_t action_after, frame_after;
    };
    // Frame 2 of action 1 names action 6, the actor's return action.
    const Case cases[] = {
        {4, 4, 1},  // switched to the home action
        {0, 1, 2},  // no home action: stays and goes on by frame lengths
    };
    for (const Case& c : cases) {
        SimScope s;
        beat.bpm = 120;
        scripts(8, 1, 1) = "fdt1fn";
        scripts(8, 1, 2) = "fdt1a6fn";
        scripts(8, 1, 3) = "fdt1000fn";
        scripts(8, 4, 1) = "fdt1000fn";
        scripts(8, 6, 1) = "fdt1000fn";
        game_clock = 10;
        spawn_actor(8, 0, 0, 2, 1, 0);
        actors(1).home_action = c.home;
        actors(1).return_action = 6;
        step_at(10.13);
        EXPECT_EQ(actors(1).action, c.action_after) << "home " << c.home;
        EXPECT_EQ(actors(1).frame, c.frame_after) << "home " << c.home;
        if (c.home == 0) {
            EXPECT_EQ(actors(1).next_action, 0);  // the 6 was replaced
        }
        step_at(10.26);
        EXPECT_EQ(actors(1).frame, c.frame_after + (c.home == 0 ? 1 : 0)) << "home " << c.home;
    }
}

TEST(ActorTable, ActionZeroRunsThroughItsFramesOnePerStep) {
    SimScope s;
    beat.bpm = 120;
    scripts(9, 0, 3) = "fcc81xa0ya0xb1yb1z10z50z60fn";
    game_clock = 10;
    spawn_actor(9, 0, 0, 2, 0, 0);
    EXPECT_EQ(actors(1).frame, 1);
    EXPECT_EQ(actors(1).frame_duration, 0);
    step_at(10.016);
    EXPECT_EQ(actors(1).frame, 2);
    step_at(10.032);
    EXPECT_EQ(actors(1).frame, 3);
    EXPECT_EQ(quads(1).kind, 4);  // frame 3's commands ran
}

TEST(ActorTable, AdvancingPastFrame100IsReported) {
    SimScope s;
    beat.bpm = 120;
    game_clock = 10;
    spawn_actor(9, 0, 0, 2, 1, 0);
    actors(1).frame = 100;
    step_at(10.016);
    EXPECT_EQ(actors(1).frame, 101);
    ASSERT_FALSE(s.sim.errors.empty());
    EXPECT_EQ(s.sim.errors[0], 9);
}

TEST(ActorTable, AllActorsAdvanceFromTheStepsSnapshot) {
    SimScope s;
    beat.bpm = 120;
    // Actor 1's second frame spawns kind 7; actor 2 removes itself on its
    // second frame.
    scripts(8, 1, 1) = "fdt1fn";
    scripts(8, 1, 2) = "fdt1fnfcc80xa0xb0yb0z17z21z30z40fn";
    scripts(7, 1, 1) = "fdt0fn";
    scripts(6, 1, 1) = "fdt1fn";
    scripts(6, 1, 2) = "fds10fn";
    game_clock = 10;
    spawn_actor(8, 0, 0, 2, 1, 0);
    spawn_actor(6, 0, 0, 2, 1, 0);
    step_at(10.13);
    EXPECT_EQ(actors(1).frame, 2);
    EXPECT_EQ(actors(2).kind, 0);  // removed in its own tick
    EXPECT_EQ(actors(3).kind, 7);  // spawned during the walk ...
    EXPECT_EQ(actors(3).frame, 1);  // ... and not advanced in the same step
    step_at(10.146);
    EXPECT_EQ(actors(3).frame, 2);

    // A listed slot that is freed before its turn is skipped.
    game_clock = 10.3;
    rebuild_active_lists();
    ASSERT_EQ(active_actors(2), 3);
    actors(3).kind = 0;
    const int16_t frame_before = actors(3).frame;
    advance_all_actors();
    EXPECT_EQ(actors(3).frame, frame_before);
    EXPECT_EQ(actors(1).frame, 3);  // the others still tick
}

TEST(ActorTable, ClearActorsFreesEverySlotButKeepsTheRest) {
    SimScope s;
    spawn_actor(5, 11, 12, 2, 1, 3);
    spawn_actor(6, 0, 0, 2, 2, 0);
    actors(0).kind = 4;
    clear_actors();
    EXPECT_EQ(actors(1).kind, 0);
    EXPECT_EQ(actors(1).action, 0);
    EXPECT_EQ(actors(1).pos_x, 11);
    EXPECT_EQ(actors(1).tag, 3);
    EXPECT_EQ(actors(2).kind, 0);
    EXPECT_EQ(actors(0).kind, 4);
}

TEST(ActorTable, InViewIsStrictlyInsideTheCamera) {
    struct Case {
        double x, y;
        float in_view;
    };
    const Case cases[] = {
        {100, 300, 1}, {0, 300, 0}, {1, 300, 1}, {959, 300, 0}, {958, 300, 1},
        {100, 260, 0}, {100, 799, 0}, {100, 798.5, 1},
        {958.9999999, 300, 0},  // compared as a 32-bit float, which is the edge
    };
    SimScope s;
    camera.left = 0;
    camera.right = 959;
    camera.top = 260;
    camera.bottom = 799;
    for (const Case& c : cases) {
        Actor a;
        a.pos_x = c.x;
        a.pos_y = c.y;
        EXPECT_EQ(actor_in_view(a), c.in_view) << c.x << ", " << c.y;
    }
}
