/*
 * Checks the actor behaviour helpers against tables of cases, each row giving inputs and the
 * expected result. Tests that touch shared state (quads, actor slots, the camera or the sim's
 * error list) open their own SimScope per case, and the actor slots are addressed from 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "actors/behaviour.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/sim_backend.h"

TEST(Behaviour, DirectionCodeZonesAndGaps) {
    struct Case {
        float x, y, tx, ty;
        float code;
    };
    // The rows pin each zone's end points on both sides, and the two sides differ: 120 gives 300
    // while -120 gives -200.
    const Case cases[] = {
        {150, -75, 0, 0, 30},     {-300, 0, 0, 0, -400},   {0, 500, 0, 0, 10000},
        {0, 0, 0, 0, 100},        {250, 0, 0, 0, 400},     {0, 101, 0, 0, 10000},
        {0, 100, 0, 0, 1000},     {0, -50, 0, 0, 100},     {-41, -101, 0, 0, -2},
        {120, 0, 0, 0, 300},      {200, 0, 0, 0, 300},     {201, 0, 0, 0, 400},
        {41, 0, 0, 0, 200},       {119.5, 0, 0, 0, 200},   {40, 0, 0, 0, 100},
        {-40, 0, 0, 0, 100},      {-120, 0, 0, 0, -200},   {-121, 0, 0, 0, -300},
        {-200, 0, 0, 0, -300},    {-201, 0, 0, 0, -400},   {0, 51, 0, 0, 1000},
        {0, -51, 0, 0, 10},       {0, -99, 0, 0, 10},      {0, -101, 0, 0, 1},
        // Relative to the target, not the origin.
        {1150, 925, 1000, 1000, 30},
        // The gaps between the ranges match no zone.
        {40.5, 0, 0, 0, 0},       {-40.5, 0, 0, 0, 0},     {-120.5, 0, 0, 0, 0},
        {0, -100, 0, 0, 0},       {40.5, -100, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(direction_code(c.x, c.y, c.tx, c.ty), c.code) << c.x << "," << c.y << " from " << c.tx << "," << c.ty;
}

TEST(Behaviour, SetActorVelocityMirrorsAndLeavesTheGround) {
    struct Case {
        int16_t facing;
        float vx, vy;
        double vel_x, vel_y;
        int16_t on_ground;
    };
    const Case cases[] = {
        {1, 3, -2, -3, -2, 0},  // mirrored, rising: off the ground
        {1, 3, 0, -3, 0, 1},    // no rise: the ground count stays
        {2, 3, 5, 3, 5, 1},     // as authored, falling, not scaled
        {2, 0, -0.5, 0, -0.5, 0},
    };
    for (const Case& c : cases) {
        Actor a;
        a.facing = c.facing;
        // The actor starts on the ground with velocities of 99, so each row shows which fields the
        // call overwrites and which it keeps.
        a.on_ground = 1;
        a.vel_x = 99;
        a.vel_y = 99;
        set_actor_velocity(a, c.vx, c.vy);
        EXPECT_EQ(a.vel_x, c.vel_x);
        EXPECT_EQ(a.vel_y, c.vel_y);
        EXPECT_EQ(a.on_ground, c.on_ground);
    }
}

TEST(Behaviour, SpawnActorOnQuadStandsOnTheLeftTopHeight) {
    struct Case {
        float fraction;
        double x;
    };
    // x runs linearly from the quad's left top (fraction 0, x 100) to its right top (fraction 1, x
    // 300), even outside 0 to 1 (-0.5 gives 0). y stays at the left top's 40 although the quad
    // slopes.
    const Case cases[] = {{0, 100}, {1, 300}, {0.25, 150}, {-0.5, 0}};
    for (const Case& c : cases) {
        SimScope s;
        // Fills slot 1, so the next quad goes to slot 2.
        spawn_quad(4, 0, 10, 0, 5, 0, 5);
        // A sloping quad in slot 2, left top (100, 40), right top (300, 10).
        spawn_quad(4, 100, 300, 40, 90, 10, 90);
        spawn_actor_on_quad(9, 2, c.fraction, 1, 3, 6);
        const Actor& a = actors(1);
        EXPECT_EQ(a.kind, 9);
        EXPECT_EQ(a.pos_x, c.x) << c.fraction;
        EXPECT_EQ(a.pos_y, 40) << c.fraction;
        EXPECT_EQ(a.facing, 1);
        EXPECT_EQ(a.action, 3);
        EXPECT_EQ(a.tag, 6);
    }
    SimScope s;
    // Quad slot 101 must record error 9 as the sim's first error.
    spawn_actor_on_quad(9, 101, 0, 2, 1, 0);
    ASSERT_FALSE(s.sim.errors.empty());
    EXPECT_EQ(s.sim.errors.front(), 9);
}

TEST(Behaviour, ActorFaces) {
    struct Case {
        int16_t facing;
        double ax, bx;
        float result;
    };
    // Only facing 2 with b to the right, or facing 1 with b to the left, gives 1. Equal x and any
    // other facing give 0.
    const Case cases[] = {
        {2, 100, 150, 1}, {2, 100, 50, 0}, {1, 100, 50, 1}, {1, 100, 150, 0},
        {2, 100, 100, 0}, {1, 100, 100, 0}, {0, 100, 150, 0}, {3, 100, 50, 0},
    };
    for (const Case& c : cases) {
        Actor a, b;
        a.facing = c.facing;
        a.pos_x = c.ax;
        b.pos_x = c.bx;
        b.facing = 1;
        EXPECT_EQ(actor_faces(a, b), c.result) << c.facing << " " << c.ax << " " << c.bx;
    }
}

TEST(Behaviour, FindActorOfKindPassesOverFadingEffects) {
    SimScope s;
    actors(2).kind = 7;
    actors(2).action = 9;
    actors(4).kind = 7;
    actors(4).action = 9;
    // Both kind 7 actors have action 9, so neither counts, and the result is 0, the same as no
    // match.
    EXPECT_EQ(find_actor_of_kind(7), 0);
    actors(6).kind = 7;
    actors(6).action = 2;
    actors(8).kind = 7;
    // Slot 8 has action 0 yet is passed over because slot 6 comes first.
    EXPECT_EQ(find_actor_of_kind(7), 6);
    actors(3).kind = 5;
    EXPECT_EQ(find_actor_of_kind(5), 3);
    EXPECT_EQ(find_actor_of_kind(4), 0);
    // Kind 0 is a free slot; slot 0 is never looked at.
    EXPECT_EQ(find_actor_of_kind(0), 1);
    // With slots 1 to 100 all taken, no free slot is left and the search for kind 0 gives 0.
    for (long i = 1; i <= 100; ++i) actors.at(i).kind = 2;
    EXPECT_EQ(find_actor_of_kind(0), 0);
    actors(100).kind = 7;
    EXPECT_EQ(find_actor_of_kind(7), 100);
}

TEST(Behaviour, ClampActorToView) {
    struct Case {
        float left, right;
        int16_t width;
        double x, expected;
    };
    // x is held between left + width and right - width: 940 with width 24 becomes 959 - 24 = 935,
    // and 10 becomes 24.
    const Case cases[] = {
        {0, 959, 24, 500, 500},  {0, 959, 24, 940, 935},  {0, 959, 24, 10, 24},
        {0, 959, 24, 935, 935},  {0, 959, 24, 24, 24},    {100, 1059, 0, 50, 100},
        // A view narrower than both margins: the left margin wins.
        {0, 30, 24, 15, 24},     {0, 30, 24, 500, 24},
    };
    for (const Case& c : cases) {
        SimScope s;
        camera.left = c.left;
        camera.right = c.right;
        Actor a;
        a.body_width = c.width;
        a.pos_x = c.x;
        a.pos_y = 77;
        clamp_actor_to_view(a);
        EXPECT_EQ(a.pos_x, c.expected) << c.x;
        EXPECT_EQ(a.pos_y, 77);
    }
}
