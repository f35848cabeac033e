#include "actors/actor_table.h"

#include "actors/frame_script.h"

namespace {

// Entering a frame: the header pass, then the command pass, each on the
// script that the record names at that moment (a header that removes the
// actor leaves the command pass with the cleared record's script).
void enter_frame(Actor& actor) {
    run_frame_script(actor, scripts(actor.kind, actor.action, actor.frame), 1);
    run_frame_script(actor, scripts(actor.kind, actor.action, actor.frame), 4);
}

}  // namespace

void spawn_actor(int16_t kind, float x, float y, float facing, float action, float tag) {
    long slot = 0;
    if (kind == 1) {
        slot = 1;
    } else {
        for (long s = 1; s <= 100; ++s) {
            if (actors.at(s).kind == 0) {
                slot = s;
                break;
            }
        }
        if (slot == 0) return;  // a full table spawns nothing
    }

    Actor& a = actors.at(slot);
    clear_record(a);
    a.kind = kind;
    a.pos_x = a.spawn_x = x;
    a.pos_y = a.spawn_y = y;
    a.action = to_integer(action);
    a.frame = 1;
    a.facing = to_integer(facing);
    a.frame_start = game_clock;
    a.layer = 1;
    a.tag = to_integer(tag);
    switch (kind) {
        case 1:
            a.body_width = 24;
            a.body_height = 50;
            a.layer = 2;
            a.home_action = to_integer(action);
            break;
        case 2:
            a.layer = 0;
            a.home_action = to_integer(action);
            break;
        case 33:
            a.home_action = to_integer(action);
            a.layer = 0;
            a.pos_x = camera.left + 240.0;
            a.pos_y = camera.bottom;
            if (action == 5) a.layer = 3;
            break;
        default:
            break;
    }
    // The action is already stored, so a whole-number action counts as
    // unchanged: action_start stays 0 until the action is switched.
    set_actor_action(a, action);
}

void set_actor_action(Actor& actor, float action) {
    if (action == 0) return;
    if (actor.action != action) actor.action_start = game_clock;
    actor.action = to_integer(action);
    actor.frame = 1;
    actor.frame_start = game_clock;
    enter_frame(actor);
}

void advance_actor(Actor& actor) {
    // The frame length in seconds, rounded once to a 32-bit float; bpm 0
    // makes it infinite (or not a number), so such a frame never ends.
    const int beat_steps_per_minute = 4 * beat.bpm;
    const float length = to_single((60.0 / beat_steps_per_minute) / (1.0 / actor.frame_duration));
    const float elapsed = to_single(game_clock - actor.frame_start);
    if (!(actor.frame_duration < 1000 && elapsed >= length)) return;

    // The next frame starts where this one was due to end, not at this
    // update step, so frame ends keep the tempo's grid.
    actor.frame_start = game_clock - ((game_clock - actor.frame_start) - length);
    actor.frame = to_integer(actor.frame + 1);
    enter_frame(actor);

    if (actor.next_action >= 1) {
        if (actor.next_action == actor.return_action) actor.next_action = actor.home_action;
        set_actor_action(actor, actor.next_action);
    }
}

void advance_all_actors() {
    // The lists are those of the start of this update step: an actor spawned
    // meanwhile waits for the next step, a removed one is skipped.
    for (long i = 1; i <= 101; ++i) {
        const float slot = active_actors.at(i);
        if (slot == 0) break;
        Actor& a = actors(slot);
        if (a.kind != 0) advance_actor(a);
    }
    for (long i = 1; i <= 101; ++i) {
        const float slot = active_actors_b.at(i);
        if (slot == 0) break;
        Actor& a = actors_b(slot);
        if (a.kind != 0) advance_actor(a);
    }
}

void clear_actors() {
    for (long s = 1; s <= 100; ++s) {
        actors.at(s).kind = 0;
        actors.at(s).action = 0;
    }
}

float actor_in_view(const Actor& actor) {
    const float x = to_single(actor.pos_x);
    const float y = to_single(actor.pos_y);
    return camera.left < x && x < camera.right && camera.top < y && y < camera.bottom ? 1 : 0;
}
