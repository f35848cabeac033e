#include "actors/frame_script.h"

#include <cmath>
#include <vector>

#include "actors/actor_table.h"
#include "actors/pick_list.h"
#include "actors/quads.h"
#include "actors/script_text.h"
#include "media/sound.h"

namespace {

// One command entry as read from the block: every operand is read afresh
// for each entry, a missing one coming from the next entry that has it.
struct CommandEntry {
    int16_t code = 0;
    int xa = 0, ya = 0, xb = 0, yb = 0;
    int16_t z1 = 0, z2 = 0, z3 = 0, z4 = 0, z5 = 0, z6 = 0;
};

// The operand keys of one walk over a command block.
struct CommandKeys {
    EntryKey xa{"xa"}, ya{"ya"}, xb{"xb"}, yb{"yb"};
    EntryKey z1{"z1"}, z2{"z2"}, z3{"z3"}, z4{"z4"}, z5{"z5"}, z6{"z6"};
};

CommandEntry read_entry(const ScriptBlock& fc, int at, CommandKeys& keys) {
    CommandEntry c;
    c.code = entry_number(fc, at);
    c.xa = entry_key_integer(fc, keys.xa, at);
    c.ya = entry_key_integer(fc, keys.ya, at);
    c.xb = entry_key_integer(fc, keys.xb, at);
    c.yb = entry_key_integer(fc, keys.yb, at);
    if (c.code >= 80) {
        c.z1 = entry_key_integer(fc, keys.z1, at);
        c.z2 = entry_key_integer(fc, keys.z2, at);
        c.z3 = entry_key_integer(fc, keys.z3, at);
        c.z4 = entry_key_integer(fc, keys.z4, at);
        c.z5 = entry_key_integer(fc, keys.z5, at);
        c.z6 = entry_key_integer(fc, keys.z6, at);
    }
    return c;
}

// A mirrored actor's horizontal pair is negated and swapped so that it still
// runs left to right. Sound cues carry a sound number in xa, not an offset.
void mirror(CommandEntry& c, const Actor& actor) {
    if (c.code == 4 || actor.facing != 1) return;
    const int old_xa = c.xa;
    c.xa = -c.xb;
    c.xb = -old_xa;
}

const char* const sound_sets[] = {
    "26,27,28,29,30,",
    "31,32,33,34,35,",
    "41,42,43,44,45,0,0,0,0,0,",
    "22,23,24,25,",
};

void sound_cue(Actor& actor, const CommandEntry& c) {
    int number = c.xa;
    bool plays = false;
    switch (c.ya) {
        case 0:
            plays = true;
            break;
        case -1:
            plays = to_single(game_clock - actor.action_start) <= 0.064f;
            break;
        case 2:
            plays = actor_in_view(actor) != 0;
            break;
        case 3:
            if (number >= 1 && number <= 4) number = to_integer(pick_from_list(sound_sets[number - 1]));
            plays = number != 0;
            break;
        default:
            break;
    }
    if (plays) sound_play(to_long(sounds(number)));
}

int16_t spawn_facing(int16_t spawner_facing, int16_t rule) {
    switch (rule) {
        case 1: return 2;
        case 2: return 1;
        case 3: return spawner_facing == 2 ? 1 : 2;
        default: return spawner_facing;
    }
}

// A spawned actor's first frame runs inside the spawn command, before the
// spawner's next entry, so spawns nest: the new actor's own spawn commands
// spawn further actors at once, and so on. Data can make that endless or
// explosive: kind 1 spawning kind 1 (it always retakes slot 1), an actor
// whose header removes it, freeing the slot for the next spawn, or a frame
// with two spawn commands of a kind that spawns itself (a binary tree: 2^n
// spawns at depth n). The table's 100 slots stop none of these.
//
// So one command pass that runs outside any spawn gets SPAWN_BUDGET spawns
// for itself and all that they start, however deep. Past it a spawn does
// nothing, as with a full table, and the frames that the cascade entered end
// without reading their remaining entries, so the whole cascade stays within
// about SPAWN_BUDGET frame entries (the tree above: 16,384 spawns, about
// 20 ms of processor time in the optimised build, 0.2 s in the sanitizer
// build). The frames entered also share SCRIPT_CHARACTER_BUDGET characters
// of script, which ends the cascade in the same way: reading a frame costs
// time along its script, and 16,384 frames of the longest scripts took 7.6 s;
// with this budget they stop after 256 frames, about 0.12 s.
//
// The budgets are above every chain that ends by itself. A chain can only go
// on by taking a free slot (at most 100 times) or without one: kind 1 in an
// action it has not had since the last slot was taken (at most 100 actions:
// a repeat with the table unchanged repeats forever), or an actor that
// removes itself (its cleared record always runs the same first script, so
// only once or twice). That is about 100 x 103 = 10,300 spawns; the
// alternating chain of kinds 1 and 2 that fills slots 2 to 100 takes 198.
// Such a chain may average 800 characters a frame; the game's longest
// script has 236.
constexpr int SPAWN_BUDGET = 16384;
constexpr long SCRIPT_CHARACTER_BUDGET = 8L << 20;
int spawn_budget = 0;
long script_characters_left = 0;

void spawn_command(Actor& actor, const CommandEntry& c) {
    const float facing = spawn_facing(actor.facing, c.z4);
    const float x = to_single(actor.pos_x + (c.xa + c.xb) / 2.0);
    const float y = to_single(actor.pos_y + c.yb);
    if (actor.kind == 2 && c.z1 == 3) {
        spawn_hook(3, x, y, facing, c.z2, c.z3);
        return;
    }
    if (spawn_budget <= 0) return;
    --spawn_budget;
    spawn_actor(c.z1, x, y, facing, c.z2, c.z3);
}

// Later uses of an actor's quad put its first corner at the command's
// (xa, ya) from the actor, without the 4 pixels of the creation.
void move_attached_quad(Actor& actor, const CommandEntry& c) {
    quad_last = actor.attached_quad;
    Quad& q = quads(actor.attached_quad);
    q.moved = 1;
    const float dx = to_single(actor.pos_x + c.xa - q.corner_x[1]);
    const float dy = to_single(actor.pos_y + c.ya - q.corner_y[1]);
    move_quad(actor.attached_quad, dx, dy);
}

void quad_command(Actor& actor, const CommandEntry& c) {
    if (actor.attached_quad != 0) {
        move_attached_quad(actor, c);
        return;
    }
    const float top = to_single(actor.pos_y + c.ya + 4);
    const float bottom = to_single(actor.pos_y + c.yb + 4);
    spawn_quad(c.z6 == 1 ? 6 : 4, to_single(actor.pos_x + c.xa), to_single(actor.pos_x + c.xb), top, bottom, top,
               bottom);
    // A full quad table leaves quad_last 0: the actor keeps no quad and the
    // parameter lands in slot 0, which never holds one.
    actor.attached_quad = quad_last;
    quads(quad_last).param = c.z1;
}

void header_pass(Actor& actor, std::string_view script) {
    const ScriptBlock fd = locate_block(script, "fd");
    const double t = key_value(fd, "t", 1);
    const int16_t a = key_integer(fd, "a", 1);
    const float s = to_single(key_value(fd, "s", 1));
    actor.frame_duration = t;
    actor.next_action = a;
    if (s > 0) actor.state = to_integer(s);
    if (actor.state == 10) {
        clear_record(actor);
        return;
    }

    const ScriptBlock fc = locate_block(script, "fc");
    for (int at = next_entry(fc, 'c', 0); at != 0; at = next_entry(fc, 'c', at)) {
        if (entry_number(fc, at) != 1) continue;
        int xa = key_integer(fc, "xa", at);
        const int ya = key_integer(fc, "ya", at);
        if (actor.facing == 1) xa = -xa;
        if (std::abs(xa) >= 1) actor.vel_x = xa;
        if (std::abs(ya) >= 1) {
            actor.vel_y = 3.0 * ya;
            actor.on_ground = 0;
        }
        return;
    }
}

// The command passes of a spawn cascade, the outermost at the bottom. The
// nesting does not run on the program's own stack: a spawn enters the new
// actor's first frame, whose command pass (always the last thing the spawn
// does) is put on top here, and the loop below finishes it and everything it
// starts before it goes on with the pass beneath. That is the order of a
// nested call, while a chain of SPAWN_BUDGET spawns needs no deeper stack
// than one spawn. As nested calls, each level took 576 bytes of stack in the
// optimised build and 1,152 in the sanitizer build: 9.4 and 18.9 MB for the
// deepest chain, more than the 8 MB of the program thread or of the main
// thread that runs the game in the tests. This way the deepest chain runs on
// a 32 KB stack (64 KB in the sanitizer build).
struct CommandPass {
    Actor* actor;
    ScriptBlock fc;
    CommandKeys keys;
    int at;  // the entry being run, 0 before the first
};
std::vector<CommandPass> command_passes;

void reset_command_passes() {
    command_passes.clear();
    spawn_budget = 0;
    script_characters_left = 0;
}

[[maybe_unused]] const bool registered = (register_state_reset(reset_command_passes), true);

// Runs the next entry of the topmost pass, or ends that pass.
void step_command_pass() {
    CommandPass& pass = command_passes.back();
    // Once the budget is spent, the frames that the cascade entered end
    // here, so that their remaining entries are not read in vain.
    const bool cut = command_passes.size() > 1 && spawn_budget <= 0;
    const int at = cut ? 0 : next_entry(pass.fc, 'c', pass.at);
    if (at == 0) {
        command_passes.pop_back();
        return;
    }
    pass.at = at;
    CommandEntry c = read_entry(pass.fc, at, pass.keys);
    // A spawn below may put a new pass on top and move this one.
    Actor& actor = *pass.actor;
    mirror(c, actor);
    switch (c.code) {
        case 4:
            sound_cue(actor, c);
            break;
        case 80:
            spawn_command(actor, c);
            break;
        case 81:
            if (c.z5 == 0) quad_command(actor, c);
            break;
        default:
            break;
    }
}

void command_pass(Actor& actor, std::string_view script) {
    const bool in_cascade = !command_passes.empty();
    command_passes.push_back(CommandPass{&actor, locate_block(script, "fc"), CommandKeys{}, 0});
    // Inside a spawn: the loop of the outermost pass takes this one up next.
    if (in_cascade) {
        script_characters_left -= static_cast<long>(script.size());
        if (script_characters_left < 0) spawn_budget = 0;
        return;
    }
    spawn_budget = SPAWN_BUDGET;
    script_characters_left = SCRIPT_CHARACTER_BUDGET;
    // An error report that ends the program unwinds through here; leave no
    // pass behind for the next call.
    struct Unwind {
        ~Unwind() {
            command_passes.clear();
            // The deepest cascade held about 7 MB of passes; keep only the
            // room an ordinary one needs.
            if (command_passes.capacity() > 256) command_passes.shrink_to_fit();
        }
    } unwind;
    while (!command_passes.empty()) step_command_pass();
}

void attached_quad_pass(Actor& actor, std::string_view script) {
    const ScriptBlock fc = locate_block(script, "fc");
    CommandKeys keys;
    for (int at = next_entry(fc, 'c', 0); at != 0; at = next_entry(fc, 'c', at)) {
        CommandEntry c = read_entry(fc, at, keys);
        mirror(c, actor);
        if (c.code != 81) continue;
        if (c.z5 == 1) {
            quads(actor.attached_quad).kind = 0;
        } else if (actor.attached_quad != 0) {
            move_attached_quad(actor, c);
        }
    }
}

void box_pass(Actor& actor, std::string_view script, int16_t mode) {
    DynTable<Box>& boxes = mode == 2 ? boxes_a : boxes_b;
    float& count = mode == 2 ? box_count_a : box_count_b;
    count = 0;
    boxes.redim(1);
    const ScriptBlock fc = locate_block(script, "fc");
    CommandKeys keys;
    for (int at = next_entry(fc, 'c', 0); at != 0; at = next_entry(fc, 'c', at)) {
        CommandEntry c = read_entry(fc, at, keys);
        if (c.code != mode) continue;
        mirror(c, actor);
        count = count + 1;
        boxes.redim_preserve(subscript(count));
        Box& b = boxes(count);
        b.x1 = to_integer(c.xa);
        b.y1 = to_integer(c.ya);
        b.x2 = to_integer(c.xb);
        b.y2 = to_integer(c.yb);
    }
}

}  // namespace

void run_frame_script(Actor& actor, const std::string& script, float mode) {
    if (mode == 1) {
        header_pass(actor, script);
    } else if (mode == 4) {
        command_pass(actor, script);
    } else if (mode == 81) {
        attached_quad_pass(actor, script);
    } else if (mode == 2 || mode == 3) {
        box_pass(actor, script, to_integer(mode));
    }
}

void spawn_hook(float, float, float, float, float, float) {}
