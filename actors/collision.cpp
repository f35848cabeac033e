#include "actors/collision.h"

#include <cmath>

#include "actors/frame_script.h"

namespace {

struct Flags {
    bool left = false, right = false, top = false, bottom = false;
    bool any() const { return left || right || top || bottom; }
};

// Every kept intermediate is a 32-bit float: each is worked out in double
// precision from the 32-bit values and rounded once where it is kept.
float f(double v) { return to_single(v); }

}  // namespace

float collide_actor_quad(Actor& actor, Quad& quad) {
    // Pairs that never meet.
    if (actor.state == 4 && (quad.kind == 2 || quad.kind == 6 || quad.moved == 1)) return SIDE_NONE;
    if (actor.kind == 33) return SIDE_NONE;
    if (quad.kind == 5) return SIDE_NONE;
    if (quad.slot == actor.attached_quad) return SIDE_NONE;

    // Standing still on the ground: nothing to resolve.
    if (actor.on_ground == 1 && actor.spawn_x == actor.pos_x && actor.spawn_y == actor.pos_y) return SIDE_NONE;

    const float x = f(actor.pos_x), y = f(actor.pos_y);
    // The previous anchor, carried along by the quad's own last move, so that
    // the movement is measured relative to the quad.
    const float px = f(actor.spawn_x + (double{quad.cur_x} - quad.prev_x));
    const float py = f(actor.spawn_y + (double{quad.cur_y} - quad.prev_y));
    const float hw = f(INT(actor.body_width / 2.0));
    const float x1 = quad.corner_x[1], y1 = quad.corner_y[1];
    const float x2 = quad.corner_x[2], y2 = quad.corner_y[2];
    const float x3 = quad.corner_x[3], y3 = quad.corner_y[3];
    const float x4 = quad.corner_x[4], y4 = quad.corner_y[4];

    // The body box, swept over the actor's own move so that a fast mover
    // cannot pass through a thin quad between two steps.
    float l = f(actor.pos_x - hw), r = f(actor.pos_x + hw);
    float t = f(actor.pos_y - actor.body_height), b = f(actor.pos_y);
    if (actor.pos_x > actor.spawn_x) l = f(l - (actor.pos_x - actor.spawn_x));
    if (actor.spawn_x > actor.pos_x) r = f(r + (actor.spawn_x - actor.pos_x));
    if (actor.pos_y > actor.spawn_y) t = f(t - (actor.pos_y - actor.spawn_y));
    if (actor.spawn_y > actor.pos_y) b = f(b + (actor.spawn_y - actor.pos_y));
    const float m = f(y - actor.body_height / 2.0);

    Flags hit;
    float el = 0, er = 0, ht = 0, st = 0, hb = 0;

    // Side edges are tested at the actor's middle height. An edge of zero
    // height gives no x there (0/0) and so never matches.
    if (x > px && t < y2 && b > y1) {
        el = f(x1 + (double{x2} - x1) / (double{y2} - y1) * (double{m} - y1));
        if (l < el && el < r) hit.left = true;
    }
    if (px > x && t < y4 && b > y3) {
        er = f(x3 + (double{x4} - x3) / (double{y4} - y3) * (double{m} - y3));
        if (l < er && er < r) hit.right = true;
    }

    // Top edge: the contact point is the box corner on the uphill side.
    if (l < x3 && r > x1) {
        const float s = f((double{y3} - y1) / (double{x3} - x1));
        st = s;
        float c = x;
        if (s > 0) c = f(double{c} - hw);
        if (s < 0) c = f(double{c} + hw);
        if (c < x1) c = x1;
        if (c > x3) c = x3;
        ht = f(y1 + (double{c} - x1) * s);
        const float lo = y1 > y3 ? y1 : y3;
        const float hi = y1 > y3 ? y3 : y1;
        if (double{t} - 1 < lo && hi < double{b} + 1 && ht < b) hit.top = true;
    }
    // Bottom edge: the contact point is the box corner on the downhill side.
    if (l < x4 && r > x2) {
        const float s = f((double{y4} - y2) / (double{x4} - x2));
        float c = x;
        if (s < 0) c = f(double{c} - hw);
        if (s > 0) c = f(double{c} + hw);
        if (c < x2) c = x2;
        if (c > x4) c = x4;
        hb = f(y2 + (double{c} - x2) * s);
        const float lo = y2 > y4 ? y2 : y4;
        const float hi = y2 > y4 ? y4 : y2;
        if (t < lo && hi < b && hb > t) hit.bottom = true;
    }

    // No movement relative to the quad: whatever overlaps stays as it is.
    if (px == x && py == y) return SIDE_NONE;

    // Coming from above or below, a side contact is only the corner brushing.
    if (nearest(ht) != 0 && ht >= double{b} - (double{y} - py)) hit.left = hit.right = false;
    if (nearest(hb) != 0 && hb <= double{t} + (double{py} - y)) hit.left = hit.right = false;

    // A wall met within 3 of its top corner is stepped onto, within 3 of its
    // bottom corner slipped under.
    if (hit.left) {
        hit.top = hit.bottom = false;
        if (std::fabs(double{b} - y1) <= 3) {
            hit.left = false;
            if (ht != 0) hit.top = true;
        }
        if (std::fabs(double{t} - y2) <= 3) {
            hit.left = false;
            if (hb != 0) hit.bottom = true;
        }
    }
    if (hit.right) {
        hit.top = hit.bottom = false;
        if (std::fabs(double{b} - y3) <= 3) {
            hit.right = false;
            if (ht != 0) hit.top = true;
        }
        if (std::fabs(double{t} - y4) <= 3) {
            hit.right = false;
            if (hb != 0) hit.bottom = true;
        }
    }

    // A rising actor lands only on a top edge no steeper than its path.
    if (hit.top && actor.vel_y < 0) {
        const float ratio = f((actor.vel_y + 1.1) / (actor.vel_x + 1.1));
        if (st > ratio) return SIDE_NONE;
    }

    // One-way platforms: only the top counts, and only from above.
    if (quad.kind == 2 || quad.kind == 6) {
        hit.bottom = hit.right = hit.left = false;
        if (hit.top && ht < double{py} - 2) return SIDE_NONE;
        if (py > y && actor.vel_y < 0) return SIDE_NONE;
    }

    if (actor.kind > 1 && quad.param == 1) hit.right = hit.left = hit.bottom = false;

    if (quad.kind == 3 && hit.any()) return SIDE_TRIGGER;

    if (hit.top) {
        actor.pos_y = ht;
        return SIDE_TOP;
    }
    if (hit.bottom) {
        actor.pos_y = INT(f(hb + actor.body_height + 1));
        if (actor.vel_y < 0) actor.vel_y = 0;
        return SIDE_BOTTOM;
    }
    if (hit.left) {
        actor.pos_x = INT(f(el - actor.body_width / 2.0 - 1));
        return SIDE_LEFT;
    }
    if (hit.right) {
        actor.pos_x = INT(f(er + actor.body_width / 2.0 + 1));
        return SIDE_RIGHT;
    }
    return SIDE_NONE;
}

namespace {

// The extra actor tables: an actor that strikes anything solid is gone.
template <typename Actors, typename List>
void remove_on_contact(Actors& table, List& list, bool skip_one_way) {
    for (long i = 1; list.at(i) != 0; ++i) {
        Actor& actor = table(list.at(i));
        for (long s = 1; s <= active_quad_count; ++s) {
            Quad& quad = quads(active_quads.at(s));
            if (quad.kind == 0) continue;
            if (skip_one_way && quad.kind == 2) continue;
            const float code = collide_actor_quad(actor, quad);
            if (code >= SIDE_TOP && code <= SIDE_RIGHT) {
                actor.kind = 0;
                break;
            }
        }
    }
}

}  // namespace

void resolve_collisions() {
    remove_on_contact(actors_b, active_actors_b, true);
    remove_on_contact(actors_c, active_actors_c, false);

    for (long i = 1; active_actors.at(i) != 0; ++i) {
        const float slot = active_actors.at(i);
        Actor& actor = actors(slot);
        bool landed = false;
        // The walk ends on the list's closing 0, quad slot 0, which is free.
        for (long s = 1; s <= active_quad_count; ++s) {
            Quad& quad = quads(active_quads.at(s));
            if (quad.kind == 0) continue;
            const float code = collide_actor_quad(actor, quad);
            if (code == SIDE_TOP) landed = true;
            if (slot == 1 && code == SIDE_TRIGGER) {
                scene.map_cursor = to_byte(scene.map_cursor + 1);
                quad.kind = 0;
            }
        }
        // 1 after a landing; every pass in the air counts one further down.
        actor.on_ground = landed ? 1 : to_integer(actor.on_ground - 1);
        if (actor.attached_quad != 0) run_frame_script(actor, scripts(actor.kind, actor.action, actor.frame), 81);
    }
}
