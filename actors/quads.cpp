/*
 * spawn_quad fills the first free slot (kind 0) of the 100-slot quad table, moves it with
 * move_quad, and rebuilds the index lists of used slots. quad_last holds the slot of the last
 * successful spawn, 0 after a failed one.
 */
#include "actors/quads.h"

#include "core/data_model.h"

void spawn_quad(float kind, float x1, float x2, float y1, float y2, float y3, float y4) {
    // Cleared first, so a full table leaves 0 here.
    quad_last = 0;
    long slot = 0;
    for (long s = 1; s <= 100; ++s) {
        if (quads.at(s).kind == 0) {
            slot = s;
            break;
        }
    }
    if (slot == 0) return;  // a full table takes nothing and says nothing

    Quad& q = quads.at(slot);
    clear_record(q);
    q.kind = to_integer(kind);
    q.corner_x[1] = x1;
    // Corners 1 and 2 share the first x, corners 3 and 4 the second.
    q.corner_x[2] = x1;
    q.corner_x[3] = x2;
    q.corner_x[4] = x2;
    q.corner_y[1] = y1;
    q.corner_y[2] = y2;
    q.corner_y[3] = y3;
    q.corner_y[4] = y4;
    q.slot = to_integer(slot);

    // The box is taken once, at creation, whichever way round the edges were
    // given; moves never update it.
    const float left = x1 > x2 ? x2 : x1;
    const float right = x1 > x2 ? x1 : x2;
    const float top = y1 < y3 ? y1 : y3;
    const float bottom = y2 > y4 ? y2 : y4;
    q.box_left = to_integer(left);
    q.box_top = to_integer(top);
    // Example: x1 30, x2 10 give left 10, right 30 and width 20.
    q.box_width = to_integer(to_single(right - left));
    q.box_height = to_integer(to_single(bottom - top));
    quad_last = to_integer(slot);
}

void move_quad(float slot, float dx, float dy) {
    Quad& q = quads(slot);
    // Corner 1 before and after the move is kept, with the step itself.
    q.prev_x = q.corner_x[1];
    q.prev_y = q.corner_y[1];
    for (int c = 1; c <= 4; ++c) q.corner_y[c] = q.corner_y[c] + dy;
    for (int c = 1; c <= 4; ++c) q.corner_x[c] = q.corner_x[c] + dx;
    q.cur_x = q.corner_x[1];
    q.cur_y = q.corner_y[1];
    q.move_dx = dx;
    q.move_dy = dy;
}

namespace {

template <typename Slots, typename List>
float list_used_slots(Slots& table, List& list) {
    list.clear();
    // n starts at 1 and ends one past the last entry: slots 3 and 7 used give list(1) 3, list(2) 7
    // and a return of 3.
    float n = 1;
    for (long s = 1; s <= 100; ++s) {
        if (table.at(s).kind != 0) {
            list(n) = to_single(s);
            n = n + 1;
        }
    }
    return n;
}

}  // namespace

void rebuild_active_lists() {
    // The count stored is therefore one more than the number of used quad slots.
    active_quad_count = to_integer(list_used_slots(quads, active_quads));
    list_used_slots(actors, active_actors);
    list_used_slots(actors_b, active_actors_b);
    list_used_slots(actors_c, active_actors_c);
}
