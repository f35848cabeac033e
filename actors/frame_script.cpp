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

// One update step's work on frame scripts is bounded, whatever the scripts.
//
// A spawned actor's first frame runs inside the spawn command, so spawns
// nest and data can make them endless or explosive (kind 1 spawning kind 1,
// a binary tree of spawns); every listed actor may start one twice a step,
// the stage scripts spawn from outside any pass, and reading a frame costs
// time along its script, up to 32,767 characters.
//
// Invariant: from one reset_step_budget to the next (one update step, scene
// set-ups within it included), every pass over a frame pays for its whole
// script before it reads, and every command that calls out of the
// interpreter pays its cost in characters before it runs, all out of
// SCRIPT_CHARACTER_BUDGET; at most SPAWN_BUDGET spawns start a frame. A
// command that cannot be paid does nothing, and once either budget is spent
// the passes it cuts end without reading their remaining entries; a frame
// entered later in the step reads only its header, within the first
// HEADER_ONLY_LENGTH characters, so that it still gets its length and
// follow-up and cannot run on past its last frame.
//
// Bounds: the game's longest script has 236 characters and its frames spawn
// one actor at most, so 100 actors entering two frames each read 94,400 in
// a step; the budget lets each of them read 2,600, and the longest chain
// that fills the table by taking free slots is 198 spawns. The worst step
// that data can make costs about 16 ms of processor time in the optimised
// build (tests/script_step_bench.cpp), against the 50 ms a step may take.
int spawns_left = SPAWN_BUDGET;
long characters_left = SCRIPT_CHARACTER_BUDGET;  // below 0 once spent

// Pays for reading `count` characters; false, with the characters spent,
// when the budget cannot cover them.
bool spend_characters(long count) {
    if (characters_left < count) {
        characters_left = -1;
        return false;
    }
    characters_left -= count;
    return true;
}

bool characters_spent() { return characters_left < 0; }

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
    if (plays && spend_characters(SOUND_CUE_CHARACTERS)) sound_play(to_long(sounds(number)));
}

int16_t spawn_facing(int16_t spawner_facing, int16_t rule) {
    switch (rule) {
        case 1: return 2;
        case 2: return 1;
        case 3: return spawner_facing == 2 ? 1 : 2;
        default: return spawner_facing;
    }
}

// The command passes of a spawn cascade, the outermost at the bottom. The
// nesting does not run on the program's own stack: a spawn enters the new
// actor's first frame, whose command pass (always the last thing the spawn
// does) is put on top here, and the loop in command_pass finishes it and
// everything it starts before it goes on with the pass beneath. That is the
// order of a nested call, while a chain of SPAWN_BUDGET spawns needs no
// deeper stack than one spawn: as nested calls, each level took 576 bytes of
// stack in the optimised build and 1,152 in the sanitizer build, 1.2 and
// 2.4 MB for the deepest chain, and the stack would bound the budget. This
// way the deepest chain runs on a 32 KB stack (64 KB in the sanitizer
// build).
//
// The list keeps its memory from one cascade to the next (440 bytes a pass,
// 0.9 MB for the deepest): giving it back and growing it again took four
// tenths of the time of a step of cascades.
struct CommandPass {
    Actor* actor;
    ScriptBlock fc;
    CommandKeys keys;
    int at;  // the entry being run, 0 before the first
};
std::vector<CommandPass> command_passes;

void reset_command_passes() {
    command_passes.clear();
    reset_step_budget();
}

[[maybe_unused]] const bool registered = (register_state_reset(reset_command_passes), true);

void spawn_command(Actor& actor, const CommandEntry& c) {
    // Paid whether or not it starts a frame: a spawn into a full table
    // costs its look through the slots all the same.
    if (!spend_characters(SPAWN_COMMAND_CHARACTERS)) return;
    const float facing = spawn_facing(actor.facing, c.z4);
    const float x = to_single(actor.pos_x + (c.xa + c.xb) / 2.0);
    const float y = to_single(actor.pos_y + c.yb);
    if (actor.kind == 2 && c.z1 == 3) {
        spawn_hook(3, x, y, facing, c.z2, c.z3);
        return;
    }
    if (spawns_left <= 0) return;
    // A spawn that starts a frame puts its command pass on top of the list.
    const size_t passes = command_passes.size();
    spawn_actor(c.z1, x, y, facing, c.z2, c.z3);
    if (command_passes.size() > passes) --spawns_left;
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
    if (!spend_characters(QUAD_COMMAND_CHARACTERS)) return;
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

// Runs the next entry of the topmost pass, or ends that pass.
void step_command_pass() {
    CommandPass& pass = command_passes.back();
    // Once the budget is spent, the frames entered end here, so that their
    // remaining entries are not read: every pass when the characters are
    // spent, the frames a cascade entered when the spawns are.
    const bool cut = characters_spent() || (command_passes.size() > 1 && spawns_left <= 0);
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
    if (!spend_characters(static_cast<long>(script.size()))) return;
    const bool in_cascade = !command_passes.empty();
    command_passes.push_back(CommandPass{&actor, locate_block(script, "fc"), CommandKeys{}, 0});
    // Inside a spawn: the loop of the outermost pass takes this one up next.
    if (in_cascade) return;
    // An error report that ends the program unwinds through here; leave no
    // pass behind for the next call.
    struct Unwind {
        ~Unwind() { command_passes.clear(); }
    } unwind;
    while (!command_passes.empty()) step_command_pass();
}

void attached_quad_pass(Actor& actor, std::string_view script) {
    if (!spend_characters(static_cast<long>(script.size()))) return;
    const ScriptBlock fc = locate_block(script, "fc");
    CommandKeys keys;
    for (int at = next_entry(fc, 'c', 0); at != 0; at = next_entry(fc, 'c', at)) {
        CommandEntry c = read_entry(fc, at, keys);
        mirror(c, actor);
        if (c.code != 81) continue;
        if (!spend_characters(QUAD_COMMAND_CHARACTERS)) return;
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
    if (!spend_characters(static_cast<long>(script.size()))) return;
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
        std::string_view text = script;
        if (!spend_characters(static_cast<long>(text.size()))) text = text.substr(0, HEADER_ONLY_LENGTH);
        header_pass(actor, text);
    } else if (mode == 4) {
        command_pass(actor, script);
    } else if (mode == 81) {
        attached_quad_pass(actor, script);
    } else if (mode == 2 || mode == 3) {
        box_pass(actor, script, to_integer(mode));
    }
}

void spawn_hook(float, float, float, float, float, float) {}

void reset_step_budget() {
    spawns_left = SPAWN_BUDGET;
    characters_left = SCRIPT_CHARACTER_BUDGET;
}

long step_characters_spent() { return characters_spent() ? SCRIPT_CHARACTER_BUDGET : SCRIPT_CHARACTER_BUDGET - characters_left; }
