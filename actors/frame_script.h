// The frame-script interpreter: header pass (1), box lists (2, 3), command
// pass (4) and update of the attached quad (81).
#pragma once

#include <string>

#include "core/data_model.h"

void run_frame_script(Actor& actor, const std::string& script, float mode);
void spawn_hook(float kind, float x, float y, float facing, float action, float tag);

// The budget that every frame-script pass of one update step shares, scene
// set-up included (see frame_script.cpp). Reading costs one unit per
// character of the script; a command that calls beyond the interpreter
// costs what it takes against that rate, measured in the optimised build,
// where the most expensive reading runs at about 15 ns a character
// (tests/script_step_bench.cpp).
constexpr long SCRIPT_CHARACTER_BUDGET = 1L << 20;
// Spawns that start a frame; this also bounds the depth of a cascade.
constexpr int SPAWN_BUDGET = 2048;
// A sound cue that plays: 1.8 to 2.5 us each with OpenAL Soft (null
// device), on a lock and the mixer's sources.
constexpr long SOUND_CUE_CHARACTERS = 256;
// A quad command: 60 to 95 ns, the latter for a full table's look through
// its 100 slots on every try.
constexpr long QUAD_COMMAND_CHARACTERS = 8;
// A spawn command, whether or not it starts a frame (a full table, action
// 0, the kind-2 hook): about 170 ns for the look through the 100 slots and
// the record; the frame it starts pays for its own script.
constexpr long SPAWN_COMMAND_CHARACTERS = 16;
// Once the characters are spent, a frame entered reads its header within
// this many characters of its script's start (twice the game's longest).
constexpr size_t HEADER_ONLY_LENGTH = 512;

// Gives the frames of one update step the whole budget again.
void reset_step_budget();
// Characters of this step's budget spent so far, the budget itself once it
// is spent.
long step_characters_spent();
