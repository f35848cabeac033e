// The frame-script source (tools/frame_scripts.txt) and its expansion into
// the items of data/tarvelx.dat.
#pragma once

#include <map>
#include <string>
#include <tuple>

constexpr int SCRIPT_KINDS = 13;
constexpr int SCRIPT_ACTIONS = 101;
constexpr int SCRIPT_FRAMES = 101;

// (kind, action, frame) -> frame script text.
using ScriptMap = std::map<std::tuple<int, int, int>, std::string>;

// Expands the source; false with a message naming the line on a fault
// (unknown macro or key, a frame past 100, an action that neither holds nor
// hands over at its end).
bool expand_frame_scripts(const std::string& source, ScriptMap& out, std::string& error);

// All 13 x 101 x 101 items, one per line, empty lines for empty frames.
bool write_script_file(const ScriptMap& scripts, const std::string& file);
