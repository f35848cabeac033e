// The frame-script interpreter: header pass (1), box lists (2, 3), command
// pass (4) and update of the attached quad (81).
#pragma once

#include <string>

#include "core/data_model.h"

void run_frame_script(Actor& actor, const std::string& script, float mode);
void spawn_hook(float kind, float x, float y, float facing, float action, float tag);

// Gives the frames of one update step, or of one scene set-up, the budget of
// spawns and script characters that they share (see frame_script.cpp).
void reset_step_budget();
