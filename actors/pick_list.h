#pragma once

#include <string>

// One item of a comma-terminated list, drawn at random.
float pick_from_list(const std::string& text);
