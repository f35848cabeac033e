#pragma once

#include <string>

// One item of a comma-terminated list, drawn at random: exactly one random
// value per call, also for a list without items (which gives 0).
float pick_from_list(const std::string& text);
// The same pick with the random value given, r in [0, 1).
float pick_from_list_with(const std::string& text, float r);
