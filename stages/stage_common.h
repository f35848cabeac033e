// The steps every stage script shares.
#pragma once

#include "core/data_model.h"

// What every stage script does first on every update step.
void common_frame(float tempo, float chart_row);
// A section moves the end on only once the beat step has passed the old one,
// so the section change restarts the home actions across the boundary.
void section_rule(float end_step);
void set_actions(Actor& actor, float home, float hit, float cue, float wrong, float miss);
void set_sounds(float cue, float hit, float wrong);
// INT of a random product, the product first rounded to a 32-bit float.
float random_whole(float range);
