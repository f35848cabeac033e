/*
 * Small actor operations over the shared actor table, its active list, the quad table and the
 * camera. update_ai walks the active list from its second entry toward update_ai_hook.
 * direction_code multiplies a column by a row factor. spawn_actor_on_quad works out a point on a
 * quad and passes it to spawn_actor.
 */
#include "actors/behaviour.h"

#include "actors/actor_table.h"

void update_ai() {
    // The first listed actor is the player's and is left alone. No kind has
    // a behaviour yet, so no event is ever raised for the hook.
    for (long i = 2; active_actors.at(i) != 0; ++i) {
        Actor& actor = actors(active_actors.at(i));
        const float event = 0;
        if (event != 0) update_ai_hook(actor, event);
    }
}

void update_ai_hook(Actor&, float) {}

namespace {

float zone_column(float dx) {
    if (dx > 200) return 4;
    if (dx >= 120 && dx <= 200) return 3;
    if (dx >= 41 && dx < 120) return 2;
    if (dx >= -40 && dx <= 40) return 1;
    if (dx >= -120 && dx <= -41) return -2;
    if (dx >= -200 && dx <= -121) return -3;
    if (dx < -200) return -4;
    return 0;
}

float zone_row(float dy) {
    if (dy > 100) return 10000;
    if (dy > 50 && dy <= 100) return 1000;
    if (dy >= -50 && dy <= 50) return 100;
    if (dy > -100 && dy < -50) return 10;
    if (dy < -100) return 1;
    return 0;
}

}  // namespace

// For example, x 150 against tx 100 with y equal to ty gives column 2 times row 100, which is 200;
// a dx of 40.5 falls in a gap and gives 0.
float direction_code(float x, float y, float tx, float ty) {
    const float dx = to_single(double{x} - tx);
    const float dy = to_single(double{y} - ty);
    return to_single(double{zone_column(dx)} * zone_row(dy));
}

void set_actor_velocity(Actor& actor, float vx, float vy) {
    // Facing 1 reverses vx.
    if (actor.facing == 1) vx = -vx;
    // A negative vy means rising, so it takes the actor off the ground.
    if (vy < 0) actor.on_ground = 0;
    actor.vel_x = vx;
    actor.vel_y = vy;
}

void spawn_actor_on_quad(int16_t kind, float quad, float fraction, float facing, float action, float tag) {
    const Quad& q = quads(quad);
    // At fraction 0 the x is corner 1's and at fraction 1 it is corner 4's; y is always corner
    // 1's.
    const float x = to_single(q.corner_x[1] + (double{q.corner_x[4]} - q.corner_x[1]) * fraction);
    spawn_actor(kind, x, q.corner_y[1], facing, action, tag);
}

float actor_faces(const Actor& a, const Actor& b) {
    if (a.facing == 2 && b.pos_x > a.pos_x) return 1;
    if (a.facing == 1 && a.pos_x > b.pos_x) return 1;
    return 0;
}

float find_actor_of_kind(float kind) {
    for (long s = 1; s <= 100; ++s) {
        const Actor& a = actors.at(s);
        // Kind 7 in action 9 is an effect on its way out.
        if (a.kind == 7 && a.action == 9) continue;
        // Returns the first matching slot number, or 0 when no slot matches.
        if (a.kind == kind) return to_single(s);
    }
    return 0;
}

void clamp_actor_to_view(Actor& actor) {
    // Both tests keep a full body_width from the edge, not half of it.
    if (to_single(actor.pos_x) > double{camera.right} - actor.body_width)
        actor.pos_x = double{camera.right} - actor.body_width;
    if (double{camera.left} + actor.body_width > to_single(actor.pos_x))
        actor.pos_x = double{camera.left} + actor.body_width;
}
