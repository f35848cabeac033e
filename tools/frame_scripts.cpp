/*
 * Compiles the frame-script source into a ScriptMap keyed by (kind, action, frame) and writes it
 * out as a flat line file. Each line loses its # comment, is tokenised with | and ; as tokens of
 * their own, and is macro-expanded from earlier def lines. It is then split into header, picture
 * and command parts, which are rewritten as fd…fn, fg…fn and fc…fn. An action line opens a block
 * whose following lines become frames 1, 2, … of that action. Before the next action and at the
 * end of input, the last frame must end the action.
 */
#include "frame_scripts.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
// Spacing out | and ; lets them split text written against them: "g3;g4|snd 1 2" gives g3, ;, g4,
// |, snd, 1, 2.
std::vector<std::string> tokens_of(const std::string& line) {
  std::string spaced;
  for (char ch : line) {
    if (ch == '|' || ch == ';') {
      spaced += ' ';
      spaced += ch;
      spaced += ' ';
    } else {
      spaced += ch;
    }
  }
  std::istringstream in(spaced);
  std::vector<std::string> out;
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// True only when strtod consumes the whole token, so "-0.5" passes but "12x" fails.
bool is_number(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

// A key token such as "x-220" or "s0.15": letters then a number.
bool split_key(const std::string& tok, std::string& key, std::string& value) {
  // "x-220" gives key x and value -220; a token of only letters, or one starting with no letter,
  // fails.
  size_t n = 0;
  while (n < tok.size() && std::isalpha(static_cast<unsigned char>(tok[n]))) ++n;
  if (n == 0 || n == tok.size()) return false;
  key = tok.substr(0, n);
  value = tok.substr(n);
  return is_number(value);
}

struct Expander {
  std::map<std::string, std::vector<std::string>> macros;
  std::string error;

  // Replaces each macro name by its body, expanded again in turn. A macro that refers to itself
  // stops at the depth limit with an error instead of recursing without end.
  bool expand(const std::vector<std::string>& in, std::vector<std::string>& out, int depth) {
    if (depth > 8) {
      error = "macros nest too deep";
      return false;
    }
    for (const std::string& t : in) {
      auto m = macros.find(t);
      if (m == macros.end()) {
        out.push_back(t);
      } else if (!expand(m->second, out, depth + 1)) {
        return false;
      }
    }
    return true;
  }
};

// Splits tokens into groups at a separator token.
std::vector<std::vector<std::string>> split(const std::vector<std::string>& toks, const std::string& sep) {
  // Starting with one group means the result is never empty. A leading, trailing or doubled
  // separator leaves an empty group, which the block parsers skip.
  std::vector<std::vector<std::string>> parts(1);
  for (const std::string& t : toks) {
    if (t == sep)
      parts.emplace_back();
    else
      parts.back().push_back(t);
  }
  return parts;
}

// Takes only t, a and s, a later key overriding an earlier one, and copies their text unchanged:
// "t1000" gives "fd t1000 a0 fn" with t = 1000 and a = 0.
bool header_block(const std::vector<std::string>& toks, std::string& out, double& t, int& a,
                  bool& removes, std::string& err) {
  std::map<std::string, std::string> keys;
  for (const std::string& tok : toks) {
    std::string k, v;
    if (!split_key(tok, k, v) || (k != "t" && k != "a" && k != "s")) {
      err = "bad header entry '" + tok + "'";
      return false;
    }
    keys[k] = v;
  }
  t = keys.count("t") ? std::stod(keys["t"]) : 0;
  a = keys.count("a") ? std::stoi(keys["a"]) : 0;
  removes = keys.count("s") && std::stod(keys["s"]) == 10;
  out = "fd t" + (keys.count("t") ? keys["t"] : "0") + " a" + (keys.count("a") ? keys["a"] : "0");
  if (keys.count("s")) out += " s" + keys["s"];
  out += " fn";
  return true;
}

bool graphics_block(const std::vector<std::string>& toks, std::string& out, std::string& err) {
  out = "fg";
  for (const auto& entry : split(toks, ";")) {
    if (entry.empty()) continue;
    std::map<std::string, std::string> keys;
    for (const std::string& tok : entry) {
      std::string k, v;
      // The length test is needed because find also accepts multi-letter keys such as "xy" or "gi"
      // that occur inside the letter string.
      if (!split_key(tok, k, v) || std::string("gixyrsa").find(k) == std::string::npos || k.size() != 1) {
        err = "bad picture entry '" + tok + "'";
        return false;
      }
      keys[k] = v;
    }
    if (!keys.count("g")) {
      err = "picture entry without an image";
      return false;
    }
    // The game scales a sprite's offset along with the sprite; offsets in
    // the source say where the anchor lands, so divide them by the scale.
    double k = keys.count("s") ? 1 + std::stod(keys["s"]) : 1;
    if (k != 1 && k > 0)
      for (const char* axis : {"x", "y"})
        if (keys.count(axis)) keys[axis] = std::to_string(std::lround(std::stod(keys[axis]) / k));
    // Every entry writes all seven keys in a fixed order, with 0 for any that is missing, so "g3
    // x5" becomes " g3 i0 x5 y0 r0 s0 a0".
    for (const char* k : {"g", "i", "x", "y", "r", "s", "a"})
      out += std::string(" ") + k + (keys.count(k) ? keys[k] : "0");
  }
  out += " fn";
  return true;
}

bool command_block(const std::vector<std::string>& toks, std::string& out, std::string& err) {
  out = "fc";
  for (const auto& entry : split(toks, ";")) {
    if (entry.empty()) continue;
    std::vector<std::string> args(entry.begin() + 1, entry.end());
    for (const std::string& a : args)
      if (!is_number(a)) {
        err = "command argument '" + a + "' is not a number";
        return false;
      }
    auto arg = [&](size_t i, const char* dflt) { return i < args.size() ? args[i] : std::string(dflt); };
    const std::string& name = entry[0];
    // Example: "snd 3 1" becomes " c4 xa3 ya1 xb0 yb0". spawn and quad fill their optional last
    // arguments with 0.
    if (name == "snd" && args.size() == 2) {
      out += " c4 xa" + args[0] + " ya" + args[1] + " xb0 yb0";
    } else if (name == "spawn" && args.size() >= 4 && args.size() <= 6) {
      // The spawn point is the middle of xa and xb.
      out += " c80 xa" + args[2] + " ya0 xb" + args[2] + " yb" + args[3] + " z1 " + args[0] + " z2 " + args[1] +
             " z3 " + arg(4, "0") + " z4 " + arg(5, "0") + " z5 0 z6 0";
    } else if (name == "quad" && args.size() >= 5 && args.size() <= 7) {
      out += " c81 xa" + args[0] + " ya" + args[1] + " xb" + args[2] + " yb" + args[3] + " z1 " + args[4] +
             " z2 0 z3 0 z4 0 z5 " + arg(5, "0") + " z6 " + arg(6, "0");
    } else if (name == "move" && args.size() == 2) {
      out += " c1 xa" + args[0] + " ya" + args[1] + " xb0 yb0";
    } else {
      err = "bad command '" + name + "'";
      return false;
    }
  }
  out += " fn";
  return true;
}
}  // namespace

bool expand_frame_scripts(const std::string& source, ScriptMap& out, std::string& error) {
  Expander ex;
  std::istringstream in(source);
  std::string line;
  int line_no = 0;
  // kind stays -1 until the first action line, which is how frames outside an action are caught.
  // last_ends says whether the open action's latest frame ends it.
  int kind = -1, action = -1, frame = 0;
  bool last_ends = true;
  int last_line = 0;
  auto fail = [&](int at, const std::string& msg) {
    error = "frame scripts line " + std::to_string(at) + ": " + msg;
    return false;
  };
  // Fails only while an action is open and either has no frames or its last frame does not end it.
  auto close_action = [&]() {
    if (kind >= 0 && (frame == 0 || !last_ends)) return false;
    return true;
  };
  while (std::getline(in, line)) {
    ++line_no;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line = line.substr(0, hash);
    std::vector<std::string> toks = tokens_of(line);
    if (toks.empty()) continue;
    if (toks[0] == "def") {
      if (toks.size() < 3) return fail(line_no, "empty macro");
      // Bodies are stored after tokenising, so they may carry | and ;. A later def of the same
      // name replaces the earlier one, and only lines after a def can use it.
      ex.macros[toks[1]] = std::vector<std::string>(toks.begin() + 2, toks.end());
      continue;
    }
    if (toks[0] == "action") {
      if (!close_action()) return fail(last_line, "the action neither holds nor hands over at its end");
      if (toks.size() != 3 || !is_number(toks[1]) || !is_number(toks[2])) return fail(line_no, "action KIND ACTION");
      kind = std::stoi(toks[1]);
      action = std::stoi(toks[2]);
      if (kind < 0 || kind >= SCRIPT_KINDS || action < 1 || action >= SCRIPT_ACTIONS)
        return fail(line_no, "kind or action out of range");
      // Any stored frame for this kind and action means the pair was written before.
      for (int f = 1; f < SCRIPT_FRAMES; ++f)
        if (out.count({kind, action, f})) return fail(line_no, "action written twice");
      frame = 0;
      last_ends = false;
      continue;
    }
    if (kind < 0) return fail(line_no, "frame outside an action");
    std::vector<std::string> expanded;
    if (!ex.expand(toks, expanded, 0)) return fail(line_no, ex.error);
    auto parts = split(expanded, "|");
    if (parts.size() > 3) return fail(line_no, "more than three parts");
    // Missing parts become empty, so a header-only line ends in "fg fn fc fn".
    parts.resize(3);
    std::string head, gfx, cmd, err;
    double t = 0;
    int follow = 0;
    bool removes = false;
    if (!header_block(parts[0], head, t, follow, removes, err) || !graphics_block(parts[1], gfx, err) ||
        !command_block(parts[2], cmd, err))
      return fail(line_no, err);
    // Frames are numbered from 1, so frame 0 of each action stays empty and at most 100 frames
    // fit.
    if (++frame >= SCRIPT_FRAMES) return fail(line_no, "more than 100 frames");
    std::string item = head + " " + gfx + " " + cmd;
    // The check runs on the finished item, so it also covers text that macros brought in.
    if (item.find(',') != std::string::npos || item.find('"') != std::string::npos)
      return fail(line_no, "a frame script may not hold a comma or a quote");
    out[{kind, action, frame}] = item;
    // A frame ends the action when it holds (t of 1000 or more), hands over (a above 0) or carries
    // s10.
    last_ends = t >= 1000 || follow > 0 || removes;
    last_line = line_no;
  }
  if (!close_action()) return fail(last_line, "the action neither holds nor hands over at its end");
  return true;
}

bool write_script_file(const ScriptMap& scripts, const std::string& file) {
  std::string text;
  text.reserve(size_t(SCRIPT_KINDS) * SCRIPT_ACTIONS * SCRIPT_FRAMES + 200000);
  for (int k = 0; k < SCRIPT_KINDS; ++k)
    for (int a = 0; a < SCRIPT_ACTIONS; ++a)
      for (int f = 0; f < SCRIPT_FRAMES; ++f) {
        auto it = scripts.find({k, a, f});
        if (it != scripts.end()) text += it->second;
        text += '\n';
      }
  std::ofstream o(file, std::ios::binary);
  o << text;
  return bool(o);
}
