// The frame-script interpreter: header pass (1), box lists (2, 3), command
// pass (4) and update of the attached quad (81).
#pragma once

#include <string>

#include "core/data_model.h"

void run_frame_script(Actor& actor, const std::string& script, float mode);
void spawn_hook(float kind, float x, float y, float facing, float action, float tag);
