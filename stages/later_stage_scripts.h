// The stage scripts of scene codes 3 to 6. The map never starts these
// scenes, but the scene logic carries their scripts and runs them for the
// current scene code in play mode 1.
#pragma once

// Tries scenes 6, 5, 4 and 3, in that order, against the current scene.
void later_stage_script_step();

void stage_3_script();
void stage_4_script();
void stage_5_script();
void stage_6_script();

// a when one random draw falls below 0.5, else b.
float pick_one_of_two(const float& a, const float& b);
// The same with the draw given, r in [0, 1).
float pick_one_of_two_with(const float& a, const float& b, float r);
