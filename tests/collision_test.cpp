#include <gtest/gtest.h>

#include <string>

#include "actors/collision.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/sim_backend.h"

namespace {

struct QuadSpec {
    float kind;
    float x1, x2, y1, y2, y3, y4;
};

// A flat solid slab from x 0 to 200, top 100, bottom 200.
constexpr QuadSpec SLAB{4, 0, 200, 100, 200, 100, 200};
// A thin ceiling from x 0 to 200, y 100 to 120.
constexpr QuadSpec CEILING{4, 0, 200, 100, 120, 100, 120};
// A wall from x 300 to 320, y 0 to 400.
constexpr QuadSpec WALL{4, 300, 320, 0, 400, 0, 400};

Quad& make_quad(const QuadSpec& q) {
    spawn_quad(q.kind, q.x1, q.x2, q.y1, q.y2, q.y3, q.y4);
    return quads(quad_last);
}

Actor body(double sx, double sy, double x, double y, double vx = 0, double vy = 0, int16_t width = 24) {
    Actor a;
    a.kind = 1;
    a.body_width = width;
    a.body_height = 50;
    a.spawn_x = sx;
    a.spawn_y = sy;
    a.pos_x = x;
    a.pos_y = y;
    a.vel_x = vx;
    a.vel_y = vy;
    return a;
}

}  // namespace

// Every side code with the correction it makes, and the moves that only brush
// a corner or step onto or under a wall.
TEST(Collision, SideCodesAndCorrections) {
    struct Case {
        std::string what;
        QuadSpec quad;
        Actor actor;
        float code;
        double x, y, vel_y;
    };
    const Case cases[] = {
        // Falling straight down onto the slab: lands on its top, speed kept.
        {"landing", SLAB, body(100, 90, 100, 105, 0, 5), SIDE_TOP, 100, 100, 5},
        // Walking right into the wall: stopped left of it, x rounded down.
        {"left edge", WALL, body(280, 200, 292, 200), SIDE_LEFT, 287, 200, 0},
        // An odd width: the push uses the exact half width, 300 - 11.5 - 1,
        // rounded down; the right push 320 + 11.5 + 1 likewise.
        {"left edge, odd width", WALL, body(280, 200, 292, 200, 0, 0, 23), SIDE_LEFT, 287, 200, 0},
        {"right edge, odd width", WALL, body(340, 200, 328, 200, 0, 0, 23), SIDE_RIGHT, 332, 200, 0},
        // Walking left into the wall: stopped right of it.
        {"right edge", WALL, body(340, 200, 328, 200), SIDE_RIGHT, 333, 200, 0},
        // Rising into a ceiling: put under it, the upward speed stopped.
        {"bottom edge", CEILING, body(100, 180, 100, 165, 0, -5), SIDE_BOTTOM, 100, 171, 0},
        // A wall whose top is 2 below the box bottom is stepped onto.
        {"step up", {4, 300, 400, 198, 400, 198, 400}, body(280, 200, 292, 200), SIDE_TOP, 292, 198, 0},
        // A wall whose bottom is 2 below the box top is slipped under.
        {"slip under", {4, 300, 400, 0, 152, 0, 152}, body(280, 200, 292, 200), SIDE_BOTTOM, 292, 203, 0},
        // Still rising toward a slope steeper than its path: no landing.
        {"rising, too steep", {4, 0, 200, 200, 300, 100, 300}, body(100, 160, 100, 155, 0, -2), SIDE_NONE, 100,
         155, -2},
        // Rising gently: (-0.5 + 1.1) / 1.1 is above the slope -0.5, so it lands
        // at the slope's height under the box's uphill corner (x 112).
        {"rising, gentle", {4, 0, 200, 200, 300, 100, 300}, body(100, 160, 100, 155, 0, -0.5), SIDE_TOP, 100, 144,
         -0.5},
        // A trigger reports the contact and moves nothing.
        {"trigger", {3, 0, 200, 100, 200, 100, 200}, body(100, 90, 100, 105, 0, 5), SIDE_TRIGGER, 100, 105, 5},
        {"trigger out of reach", {3, 0, 200, 300, 400, 300, 400}, body(100, 90, 100, 105, 0, 5), SIDE_NONE, 100,
         105, 5},
        {"no contact", SLAB, body(500, 90, 500, 105, 0, 5), SIDE_NONE, 500, 105, 5},
    };
    for (const Case& c : cases) {
        SimScope s;
        Quad& q = make_quad(c.quad);
        Actor a = c.actor;
        EXPECT_EQ(collide_actor_quad(a, q), c.code) << c.what;
        EXPECT_EQ(a.pos_x, c.x) << c.what;
        EXPECT_EQ(a.pos_y, c.y) << c.what;
        EXPECT_EQ(a.vel_y, c.vel_y) << c.what;
    }
}

// Pairs that never meet, whatever overlaps: each case would land on the slab
// without its exclusion.
TEST(Collision, ExcludedPairsGiveNothingAndMoveNothing) {
    struct Case {
        std::string what;
        float quad_kind;
        int16_t moved, actor_kind, state, attached, on_ground;
        double spawn_y;
        float code;
    };
    const Case cases[] = {
        {"control: lands", 4, 0, 1, 0, 0, 0, 90, SIDE_TOP},
        {"state 4 through a one-way kind 2", 2, 0, 1, 4, 0, 0, 90, SIDE_NONE},
        {"state 4 through a one-way kind 6", 6, 0, 1, 4, 0, 0, 90, SIDE_NONE},
        {"state 4 through a moved quad", 4, 1, 1, 4, 0, 0, 90, SIDE_NONE},
        {"state 4 still lands on an unmoved solid", 4, 0, 1, 4, 0, 0, 90, SIDE_TOP},
        {"kind 33 never collides", 4, 0, 33, 0, 0, 0, 90, SIDE_NONE},
        {"kind 5 quads never collide", 5, 0, 1, 0, 0, 0, 90, SIDE_NONE},
        {"its own attached quad", 4, 0, 1, 0, 1, 0, 90, SIDE_NONE},
        // Standing still on the ground, even inside the slab.
        {"at rest on the ground", 4, 0, 1, 0, 0, 1, 105, SIDE_NONE},
        {"on the ground but moving", 4, 0, 1, 0, 0, 1, 90, SIDE_TOP},
    };
    for (const Case& c : cases) {
        SimScope s;
        Quad& q = make_quad({c.quad_kind, 0, 200, 100, 200, 100, 200});
        q.moved = c.moved;
        Actor a = body(100, c.spawn_y, 100, 105, 0, 5);
        a.kind = c.actor_kind;
        a.state = c.state;
        a.attached_quad = c.attached;
        a.on_ground = c.on_ground;
        EXPECT_EQ(collide_actor_quad(a, q), c.code) << c.what;
        if (c.code == SIDE_NONE) {
            EXPECT_EQ(a.pos_y, 105) << c.what;
        }
    }
}

// The movement counts relative to the quad: an actor carried along by a
// moving quad has not moved at all.
TEST(Collision, MovementIsMeasuredAgainstTheQuadsLastMove) {
    SimScope s;
    Quad& q = make_quad(SLAB);
    move_quad(1, 0, 15);
    Actor a = body(100, 90, 100, 105, 0, 5);
    EXPECT_EQ(collide_actor_quad(a, q), SIDE_NONE);
    EXPECT_EQ(a.pos_y, 105);

    // The same fall onto the quad moved sideways still lands.
    SimScope s2;
    Quad& q2 = make_quad(SLAB);
    move_quad(1, 10, 0);
    Actor b = body(100, 90, 100, 105, 0, 5);
    EXPECT_EQ(collide_actor_quad(b, q2), SIDE_TOP);
    EXPECT_EQ(b.pos_y, 100);
}

// One-way platforms take landings from above only; top-only quads do the same
// for every kind above 1.
TEST(Collision, OneWayAndTopOnlyQuads) {
    struct Case {
        std::string what;
        QuadSpec quad;
        int16_t param, actor_kind;
        Actor actor;
        float code;
    };
    const Case cases[] = {
        {"kind 2 landing", {2, 0, 200, 100, 200, 100, 200}, 0, 1, body(100, 90, 100, 105, 0, 5), SIDE_TOP},
        {"kind 6 landing", {6, 0, 200, 100, 200, 100, 200}, 0, 1, body(100, 90, 100, 105, 0, 5), SIDE_TOP},
        // Was 5 below the surface before the move: falls on through.
        {"kind 2 from inside", {2, 0, 200, 100, 200, 100, 200}, 0, 1, body(100, 105, 100, 108, 0, 1), SIDE_NONE},
        {"kind 4 from inside lands", SLAB, 0, 1, body(100, 105, 100, 108, 0, 1), SIDE_TOP},
        {"kind 2 rising from below", {2, 0, 200, 100, 120, 100, 120}, 0, 1, body(100, 180, 100, 165, 0, -5),
         SIDE_NONE},
        {"kind 6 wall", {6, 300, 320, 0, 400, 0, 400}, 0, 1, body(280, 200, 292, 200), SIDE_NONE},
        {"top-only wall, kind 2 actor", WALL, 1, 2, body(280, 200, 292, 200), SIDE_NONE},
        {"top-only wall, kind 1 actor", WALL, 1, 1, body(280, 200, 292, 200), SIDE_LEFT},
        {"top-only ceiling, kind 7 actor", CEILING, 1, 7, body(100, 180, 100, 165, 0, -5), SIDE_NONE},
        {"top-only slab, kind 7 actor lands", SLAB, 1, 7, body(100, 90, 100, 105, 0, 5), SIDE_TOP},
    };
    for (const Case& c : cases) {
        SimScope s;
        Quad& q = make_quad(c.quad);
        q.param = c.param;
        Actor a = c.actor;
        a.kind = c.actor_kind;
        EXPECT_EQ(collide_actor_quad(a, q), c.code) << c.what;
    }
}

namespace {

// A main actor in a slot, falling from (x, 90) to (x, 105).
void faller(long slot, double x) {
    Actor& a = actors.at(slot);
    a = body(x, 90, x, 105, 0, 5);
    a.kind = slot == 1 ? 1 : 7;
}

}  // namespace

TEST(Collision, OnGroundCountsPassesInTheAir) {
    SimScope s;
    make_quad(SLAB);
    faller(1, 100);
    rebuild_active_lists();
    resolve_collisions();
    EXPECT_EQ(actors(1).on_ground, 1);
    EXPECT_EQ(actors(1).pos_y, 100);
    // Moved off the slab: every pass without a landing counts one further.
    actors(1) = body(500, 90, 500, 105);
    actors(1).kind = 1;
    actors(1).on_ground = 1;
    for (int n = 1; n <= 3; ++n) {
        resolve_collisions();
        EXPECT_EQ(actors(1).on_ground, 1 - n);
    }
    // It wraps at the 16-bit limit.
    actors(1).on_ground = -32768;
    resolve_collisions();
    EXPECT_EQ(actors(1).on_ground, 32767);
}

TEST(Collision, ActorOneCollectsTriggersOthersDoNot) {
    SimScope s;
    make_quad({3, 0, 200, 100, 200, 100, 200});
    faller(1, 100);
    faller(2, 100);  // tested after actor 1 has freed the trigger
    scene.map_cursor = 4;
    rebuild_active_lists();
    resolve_collisions();
    EXPECT_EQ(scene.map_cursor, 5);
    EXPECT_EQ(quads(1).kind, 0);
    // A trigger is no ground, and it moves nothing.
    EXPECT_EQ(actors(1).on_ground, -1);
    EXPECT_EQ(actors(1).pos_y, 105);
    EXPECT_EQ(actors(2).pos_y, 105);

    // Actor 2 alone touching a trigger leaves it in place.
    SimScope s2;
    make_quad({3, 0, 200, 100, 200, 100, 200});
    faller(2, 100);
    scene.map_cursor = 4;
    rebuild_active_lists();
    resolve_collisions();
    EXPECT_EQ(scene.map_cursor, 4);
    EXPECT_EQ(quads(1).kind, 3);
}

// The second and third tables lose an actor at its first solid contact;
// the second never tests kind-2 quads.
TEST(Collision, ExtraTablesRemoveActorsOnContact) {
    struct Case {
        std::string what;
        float quad_kind;
        bool second_table;
        bool removed;
    };
    const Case cases[] = {
        {"second table, solid", 4, true, true},   {"second table, kind 2 skipped", 2, true, false},
        {"second table, kind 6", 6, true, true},  {"second table, trigger", 3, true, false},
        {"third table, kind 2", 2, false, true},  {"third table, solid", 4, false, true},
        {"third table, no contact", 5, false, false},
    };
    for (const Case& c : cases) {
        SimScope s;
        make_quad({c.quad_kind, 0, 200, 100, 200, 100, 200});
        Actor& a = c.second_table ? actors_b(3) : actors_c(3);
        a = body(100, 90, 100, 105, 0, 5);
        a.kind = 7;
        rebuild_active_lists();
        resolve_collisions();
        EXPECT_EQ(a.kind, c.removed ? 0 : 7) << c.what;
        // The correction is made before the actor is freed; a trigger, a
        // skipped quad and a kind-5 quad move nothing.
        EXPECT_EQ(a.pos_y, c.removed ? 100 : 105) << c.what;
    }
}

// An actor's attached quad follows it through the frame's quad command, or
// is freed by the command's switch.
TEST(Collision, AttachedQuadFollowsThroughTheFrameScript) {
    struct Case {
        std::string script;
        int16_t kind_after;
        float corner_x, corner_y;
    };
    const Case cases[] = {
        {"fdt1000fn fcc81xa-10ya-20xb10yb0z17z50z60fn", 4, 490, 580},
        {"fdt1000fn fcc81xa-10ya-20xb10yb0z17z51z60fn", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        scripts(7, 2, 3) = c.script;
        spawn_quad(4, 0, 10, 0, 5, 0, 5);
        Actor& a = actors(1);
        a = body(500, 600, 500, 600);
        a.kind = 7;
        a.action = 2;
        a.frame = 3;
        a.attached_quad = 1;
        rebuild_active_lists();
        resolve_collisions();
        EXPECT_EQ(quads(1).kind, c.kind_after) << c.script;
        if (c.kind_after != 0) {
            EXPECT_EQ(quads(1).corner_x[1], c.corner_x);
            EXPECT_EQ(quads(1).corner_y[1], c.corner_y);
            EXPECT_EQ(quads(1).moved, 1);
        }
    }
}
