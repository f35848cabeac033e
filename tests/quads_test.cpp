/*
 * Checks the quad table and the active lists. spawn_quad fills the first free slot with a rounded
 * kind, four corners and a rounded bounding box; move_quad shifts every corner and keeps the box;
 * rebuild_active_lists lists the used slots of the quad and actor tables. Each test starts from a
 * fresh simulated state under SimScope and reads the tables directly.
 */
#include <gtest/gtest.h>

#include "actors/quads.h"
#include "core/data_model.h"
#include "media/sim_backend.h"

TEST(Quads, SpawnKeepsCornersAsGivenAndRoundsTheBox) {
    struct Case {
        float x1, x2, y1, y2, y3, y4;
        int16_t left, top, width, height;
    };
    // Corners 1 to 4 are (x1, y1), (x1, y2), (x2, y3), (x2, y4). The box's left and top are the
    // smaller of x1, x2 and of y1, y3, and its width and height run from there to the larger x and
    // the larger of y2, y4. Each value is rounded with ties to even: 2.5 gives 2, 3.5 gives 4, and
    // a height of 3 - 0.5 = 2.5 gives 2.
    const Case cases[] = {
        {-10, 0, 0, 2000, 0, 2000, -10, 0, 10, 2000},  // the wall quad of every scene
        {50, 20, 0, 10, 0, 10, 20, 0, 30, 10},         // right-to-left edges
        {0, 10, 10, 40, 0, 60, 0, 0, 10, 60},          // sloping top and bottom
        {2.5, 10, 3.5, 10, 3.5, 10, 2, 4, 8, 6},       // rounded, not truncated
        {-2.5, 0, 0.5, 1, 2, 3, -2, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SimScope s;
        spawn_quad(4, c.x1, c.x2, c.y1, c.y2, c.y3, c.y4);
        ASSERT_EQ(quad_last, 1);
        const Quad& q = quads(1);
        EXPECT_EQ(q.kind, 4);
        EXPECT_EQ(q.slot, 1);
        const float xs[] = {c.x1, c.x1, c.x2, c.x2};
        const float ys[] = {c.y1, c.y2, c.y3, c.y4};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(q.corner_x[i + 1], xs[i]);
            EXPECT_EQ(q.corner_y[i + 1], ys[i]);
        }
        EXPECT_EQ(q.box_left, c.left) << c.x1 << " " << c.x2;
        EXPECT_EQ(q.box_top, c.top) << c.y1 << " " << c.y3;
        EXPECT_EQ(q.box_width, c.width) << c.x1 << " " << c.x2;
        EXPECT_EQ(q.box_height, c.height) << c.y2 << " " << c.y4;
        EXPECT_EQ(q.cur_x, 0);
        EXPECT_EQ(q.prev_y, 0);
        EXPECT_EQ(q.move_dx, 0);
        EXPECT_EQ(q.moved, 0);
        EXPECT_EQ(q.param, 0);
    }
}

TEST(Quads, SpawnClearsTheSlotAndRoundsTheKind) {
    SimScope s;
    quads(1).kind = 4;
    quads(2).param = 77;  // a freed slot keeps old fields until retaken
    quads(2).moved = 1;
    // Slot 1 counts as used because its kind is not zero, so the spawn takes slot 2 and resets its
    // stale fields. The kind 5.5 becomes 6.
    spawn_quad(5.5, 0, 1, 0, 1, 0, 1);
    EXPECT_EQ(quad_last, 2);
    EXPECT_EQ(quads(2).kind, 6);
    EXPECT_EQ(quads(2).param, 0);
    EXPECT_EQ(quads(2).moved, 0);
}

TEST(Quads, FullTableTakesNothingAndAFreedSlotIsTakenNext) {
    SimScope s;
    for (int i = 1; i <= 100; ++i) spawn_quad(4, i, i + 1, 0, 1, 0, 1);
    ASSERT_EQ(quad_last, 100);
    // With all 100 slots used, the spawn sets quad_last to 0 and writes nothing, not even slot 0.
    spawn_quad(6, 0, 1, 0, 1, 0, 1);
    EXPECT_EQ(quad_last, 0);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(quads(i).kind, 4);
        EXPECT_EQ(quads(i).corner_x[1], i);
    }
    EXPECT_EQ(quads(0).kind, 0);

    quads(40).kind = 0;
    quads(70).kind = 0;
    // The lowest free slot is taken first, so 40 is taken before 70.
    spawn_quad(6, 0, 1, 0, 1, 0, 1);
    EXPECT_EQ(quad_last, 40);
    EXPECT_EQ(quads(40).kind, 6);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(Quads, MovesShiftAllCornersAndKeepTheBox) {
    SimScope s;
    spawn_quad(4, 10, 30, 20, 50, 25, 55);
    move_quad(1, 5, 0);
    move_quad(1, 0, -3);
    const Quad& q = quads(1);
    EXPECT_EQ(q.corner_x[1], 15);
    EXPECT_EQ(q.corner_y[1], 17);
    EXPECT_EQ(q.corner_x[2], 15);
    EXPECT_EQ(q.corner_y[2], 47);
    EXPECT_EQ(q.corner_x[3], 35);
    EXPECT_EQ(q.corner_y[3], 22);
    EXPECT_EQ(q.corner_x[4], 35);
    EXPECT_EQ(q.corner_y[4], 52);
    // prev_x and prev_y hold corner 1 as it was before the latest move, and cur_x and cur_y as it
    // is after it; move_dx and move_dy hold only that move's offsets.
    EXPECT_EQ(q.prev_x, 15);
    EXPECT_EQ(q.prev_y, 20);
    EXPECT_EQ(q.cur_x, 15);
    EXPECT_EQ(q.cur_y, 17);
    EXPECT_EQ(q.move_dx, 0);
    EXPECT_EQ(q.move_dy, -3);
    EXPECT_EQ(q.box_left, 10);
    EXPECT_EQ(q.box_top, 20);
    EXPECT_EQ(q.box_width, 20);
    EXPECT_EQ(q.box_height, 35);
}

TEST(Quads, MovingABadSlotIsReportedAndChangesNothing) {
    SimScope s;
    spawn_quad(4, 10, 30, 20, 50, 25, 55);
    // 100.5 rounds to slot 100, whose corner 1 starts at 0 and so becomes 1.
    move_quad(100.5, 1, 1);  // 100: a free slot moves like any other
    EXPECT_TRUE(s.sim.errors.empty());
    EXPECT_EQ(quads(100).corner_x[1], 1);
    // Slot 101 lies past the table, so error 9 is reported and no quad moves.
    move_quad(101, 1, 1);
    ASSERT_EQ(s.sim.errors.size(), 1u);
    EXPECT_EQ(s.sim.errors[0], 9);
    EXPECT_EQ(quads(1).corner_x[1], 10);
}

TEST(ActiveLists, ListUsedSlotsInOrderEndedByZero) {
    struct Case {
        std::vector<int> actor_slots;
        std::vector<int> quad_slots;
    };
    std::vector<int> all(100);
    for (int i = 0; i < 100; ++i) all[i] = i + 1;
    const Case cases[] = {
        {{}, {}},
        {{1, 2, 7}, {3}},
        {all, all},
        {{100}, {1, 100}},
    };
    for (const Case& c : cases) {
        SimScope s;
        // Stale entries from an earlier step must not survive.
        for (int i = 0; i <= 101; ++i) {
            active_actors(i) = 55;
            active_quads(i) = 55;
            active_actors_b(i) = 55;
            active_actors_c(i) = 55;
        }
        for (int slot : c.actor_slots) actors(slot).kind = 3;
        for (int slot : c.quad_slots) quads(slot).kind = 4;
        // Each list holds the used slots in ascending order from index 1, and every later entry up
        // to 101, like index 0, is set to 0.
        rebuild_active_lists();
        for (int i = 0; i <= 101; ++i) {
            const float want_actor = i >= 1 && i <= static_cast<int>(c.actor_slots.size()) ? c.actor_slots[i - 1] : 0;
            const float want_quad = i >= 1 && i <= static_cast<int>(c.quad_slots.size()) ? c.quad_slots[i - 1] : 0;
            EXPECT_EQ(active_actors(i), want_actor) << "index " << i;
            EXPECT_EQ(active_quads(i), want_quad) << "index " << i;
            EXPECT_EQ(active_actors_b(i), 0);
            EXPECT_EQ(active_actors_c(i), 0);
        }
        // The count is one more than the number of listed quads, which is the index of the closing
        // 0.
        EXPECT_EQ(active_quad_count, static_cast<int>(c.quad_slots.size()) + 1);
    }
}

TEST(ActiveLists, TheOtherActorTablesAreListedToo) {
    SimScope s;
    actors_b(4).kind = 1;
    actors_c(9).kind = 2;
    // A used slot of actors_b or actors_c appears only in its own list and never in active_actors.
    rebuild_active_lists();
    EXPECT_EQ(active_actors_b(1), 4);
    EXPECT_EQ(active_actors_b(2), 0);
    EXPECT_EQ(active_actors_c(1), 9);
    EXPECT_EQ(active_actors_c(2), 0);
    EXPECT_EQ(active_actors(1), 0);
}
