// The data folder that the content builder writes next to the game: every
// file is there and parses, every action the scenes can reach ends properly,
// every picture a scene draws is in that scene's image set, and the songs
// reach past their last cue on their own beat grid.
#include <gtest/gtest.h>

#include <lodepng.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/content_files.h"

namespace {
namespace fs = std::filesystem;

const std::string kGame = TARVEL_GAME_DIR;
const std::string kFixture = std::string(TARVEL_BINARY_DIR) + "/fixture_game";

// The whole of an Ogg Vorbis file as interleaved 16-bit samples; the number
// of frames, 0 when it does not decode.
int decode_ogg(const std::string& f, int& channels, int& rate, std::vector<short>& out) {
  OggVorbis_File vf;
  if (ov_fopen(f.c_str(), &vf) != 0) return 0;
  const vorbis_info* info = ov_info(&vf, -1);
  channels = info->channels;
  rate = int(info->rate);
  char block[8192];
  int stream = 0;
  long got;
  while ((got = ov_read(&vf, block, sizeof block, 0, 2, 1, &stream)) > 0) {
    const short* s = reinterpret_cast<const short*>(block);
    out.insert(out.end(), s, s + got / 2);
  }
  ov_clear(&vf);
  return got < 0 ? 0 : int(out.size() / size_t(channels));
}

std::string read_file(const std::string& path) { return read_whole_file(path); }
std::vector<std::string> read_items(const std::string& text) { return read_text_items(text); }

struct Scripts {
  std::vector<std::string> items;
  const std::string& at(int kind, int action, int frame) const {
    return items[size_t(kind) * 10201 + size_t(action) * 101 + size_t(frame)];
  }
};

const Scripts& scripts() {
  static Scripts s{read_items(read_file(kGame + "/data/tarvelx.dat"))};
  return s;
}

// The number rule of the frame-script language (blanks skipped anywhere).
double number_at(const std::string& s, size_t pos) {
  std::string digits;
  bool seen_point = false, seen_sign = false, seen_digit = false;
  for (size_t i = pos; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == ' ' || ch == '\t') continue;
    if ((ch == '+' || ch == '-') && !seen_sign && !seen_digit && !seen_point) {
      seen_sign = true;
      digits += ch;
    } else if (ch == '.' && !seen_point) {
      seen_point = true;
      digits += ch;
    } else if (ch >= '0' && ch <= '9') {
      seen_digit = true;
      digits += ch;
    } else {
      break;
    }
  }
  return seen_digit ? std::atof(digits.c_str()) : 0.0;
}

// A block's content as the language locates it (tag, then the first "fn").
std::string block(const std::string& script, const std::string& tag) {
  size_t p = script.find(tag);
  if (p == std::string::npos) return "";
  size_t e = script.find("fn", p + 1);
  if (e == std::string::npos) return "";
  return script.substr(p + 2, e + 2 - (p + 2));
}

double key_value(const std::string& content, const std::string& key, size_t from = 0) {
  size_t k = content.find(key, from);
  if (k == std::string::npos) return 0;
  return number_at(content, k + key.size());
}

struct Header {
  double t = 0;
  int a = 0, s = 0;
};
Header header_of(const std::string& script) {
  std::string c = block(script, "fd");
  return Header{key_value(c, "t"), int(std::lround(key_value(c, "a"))), int(std::lround(key_value(c, "s")))};
}

struct Entry {
  std::map<std::string, double> v;
};
// Entries of a block with a marker: each key searched from the marker on.
std::vector<Entry> entries(const std::string& content, char marker, const std::vector<std::string>& keys) {
  std::vector<Entry> out;
  for (size_t p = content.find(marker); p != std::string::npos; p = content.find(marker, p + 1)) {
    Entry e;
    e.v[std::string(1, marker)] = number_at(content, p + 1);
    for (const std::string& k : keys) e.v[k] = key_value(content, k, p);
    out.push_back(e);
  }
  return out;
}

// --------------------------------------------------------- image table
struct ImageEntry {
  int cell_w = 0, cell_h = 0;
  std::string name;
};
std::vector<ImageEntry> image_table() {
  std::vector<ImageEntry> out;
  for (const ImageRecord& r : read_image_table(kGame + "/data/tarvel1.dat")) out.push_back({r.cell_w, r.cell_h, r.name});
  return out;
}

// ---------------------------------------------------------------- scenes
// The actions that the scene set-up, the scene logic and judgement name,
// by scene code (the result screen runs in the stage's scene code).
struct Named {
  int scene;
  int kind;
  std::vector<int> actions;
  double x = 480, y = 540;  // where the scene keeps the actor
};
const std::vector<Named> kNamed = {
    {0, 11, {1, 4}},                                          // title
    {-1, 12, {1}, 477},                                       // map: stage view
    {-1, 12, {1}, -73},
    {-1, 12, {2}},                                            // clouds
    {-1, 11, {2}},                                            // map header
    {-1, 10, {3, 4, 5, 6, 7, 8}},                             // signs, marker, badge
    {1, 1, {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14}},        // stage 1, Tarvel
    {1, 2, {1, 2, 3, 8, 9, 10, 11, 12, 13}},                  // stage 1, Strell
    {1, 2, {4, 5, 6, 7}, 180},                                // section 5
    {1, 10, {1}},                                             // result screen
    {2, 1, {15, 16, 17, 18, 19, 20}},                         // stage 2, Tarvel
    {2, 2, {14, 15, 16, 17}, 200},                            // stage 2, Strell
    {2, 2, {35, 44}},
    {2, 2, {18, 19, 20, 21, 22}, 300, 340},                   // flying
    {2, 3, {1}},                                              // stage 2 backdrop
    {2, 7, {1, 2}},                                           // stage 2 effects
    {2, 10, {1}},
};

// Every (kind, action) reachable from a scene's named actions through
// follow-ups and spawn commands.
std::set<std::pair<int, int>> reachable(int scene) {
  std::set<std::pair<int, int>> seen;
  std::vector<std::pair<int, int>> todo;
  for (const Named& n : kNamed)
    if (n.scene == scene)
      for (int a : n.actions) todo.push_back({n.kind, a});
  while (!todo.empty()) {
    auto ka = todo.back();
    todo.pop_back();
    if (!seen.insert(ka).second) continue;
    for (int f = 1; f <= 100; ++f) {
      const std::string& s = scripts().at(ka.first, ka.second, f);
      for (const Entry& e : entries(block(s, "fc"), 'c', {"z1", "z2"}))
        if (std::lround(e.v.at("c")) == 80) {
          int kind = int(std::lround(e.v.at("z1"))), action = int(std::lround(e.v.at("z2")));
          // A kind-2 actor cannot spawn kind 3.
          if (!(ka.first == 2 && kind == 3)) todo.push_back({kind, action});
        }
      Header h = header_of(s);
      if (h.t >= 1000 || h.s == 10) break;
      if (h.a >= 1) {
        todo.push_back({ka.first, h.a});
        break;
      }
    }
  }
  return seen;
}

// The same walk keeping each actor's position and facing: follow-ups stay
// where they are, spawned actors stand at the spawn point.
struct Placed {
  int kind, action;
  double x, y;
  int facing;
  bool operator<(const Placed& o) const {
    return std::tie(kind, action, x, y, facing) < std::tie(o.kind, o.action, o.x, o.y, o.facing);
  }
};
std::set<Placed> reachable_placed(int scene) {
  std::set<Placed> seen;
  std::vector<Placed> todo;
  for (const Named& n : kNamed)
    if (n.scene == scene)
      for (int a : n.actions) todo.push_back({n.kind, a, n.x, n.y, 2});
  while (!todo.empty()) {
    Placed p = todo.back();
    todo.pop_back();
    if (!seen.insert(p).second) continue;
    for (int f = 1; f <= 100; ++f) {
      const std::string& s = scripts().at(p.kind, p.action, f);
      for (const Entry& e : entries(block(s, "fc"), 'c', {"xa", "xb", "yb", "z1", "z2", "z4"})) {
        if (std::lround(e.v.at("c")) != 80) continue;
        int kind = int(std::lround(e.v.at("z1"))), z4 = int(std::lround(e.v.at("z4")));
        double mid = (e.v.at("xa") + e.v.at("xb")) / 2;
        if (p.facing == 1) mid = -mid;
        int facing = z4 == 1 ? 2 : (z4 == 2 ? 1 : (z4 == 3 ? (p.facing == 2 ? 1 : 2) : p.facing));
        if (!(p.kind == 2 && kind == 3))
          todo.push_back({kind, int(std::lround(e.v.at("z2"))), p.x + mid, p.y + e.v.at("yb"), facing});
      }
      Header h = header_of(s);
      if (h.t >= 1000 || h.s == 10) break;
      if (h.a >= 1) {
        todo.push_back({p.kind, h.a, p.x, p.y, p.facing});
        break;
      }
    }
  }
  return seen;
}

std::vector<int> scene_codes() { return {0, -1, 1, 2}; }

bool in_scene_set(const std::string& stored_name, int scene) {
  std::string code = std::to_string(scene);
  return stored_name.find(code) != std::string::npos || stored_name.find('0') != std::string::npos;
}
}  // namespace

TEST(ContentFolder, HoldsEveryFileTheGameOpens) {
  for (const char* f : {"data/tarvel1.dat", "data/tarvelx.dat", "tarvel/logo.jpg", "tarvel/f.TTF", "tarvel/op.ogg",
                        "tarvel/tarvel1.ogg", "tarvel/tarvel2.ogg", "tarvel/tarvel1h.ogg", "tarvel/tarvel2h.ogg"}) {
    EXPECT_TRUE(fs::exists(kGame + "/" + f)) << f;
    EXPECT_TRUE(fs::exists(kFixture + "/" + std::string(f))) << "fixture " << f;
  }
  // The font is the Debian package's file, copied at build time.
  EXPECT_EQ(read_file(kGame + "/tarvel/f.TTF"),
            read_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"));
}

TEST(ImageTable, Has101RecordsAndEveryNamedSheetDecodesToItsCells) {
  EXPECT_EQ(fs::file_size(kGame + "/data/tarvel1.dat"), 101u * 267u);
  std::string raw = read_file(kGame + "/data/tarvel1.dat");
  int named = 0;
  for (const ImageEntry& e : image_table()) {
    if (e.name.empty()) {
      EXPECT_EQ(e.cell_w, 0);
      continue;
    }
    ++named;
    SCOPED_TRACE(e.name);
    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(px, w, h, kGame + "/" + e.name), 0u);
    ASSERT_GT(e.cell_w, 0);
    EXPECT_EQ(w % unsigned(e.cell_w), 0u);
    EXPECT_EQ(h, unsigned(e.cell_h));
    // Not a blank sheet: a fair share of the pixels shows.
    size_t shown = 0;
    for (size_t i = 3; i < px.size(); i += 4) shown += px[i] > 100;
    EXPECT_GT(shown, px.size() / 4 / 50);
  }
  EXPECT_GE(named, 20);
  // Handles are stored as 0.
  for (size_t n = 0; n < 101; ++n)
    for (size_t b = 4; b < 8; ++b) EXPECT_EQ(raw[n * 267 + b], 0);
}

TEST(ImageTable, SpecialImagesHoldTheCellsTheGameStateSelects) {
  std::vector<ImageEntry> t = image_table();
  auto cells = [&](int g) {
    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    lodepng::decode(px, w, h, kGame + "/" + t[size_t(g)].name);
    return t[size_t(g)].cell_w > 0 ? int(w) / t[size_t(g)].cell_w : 0;
  };
  // Image 20 grows two cells per 2.1 hits: 35 hits (stage 1's cues) reach
  // cell 2 + 2 * 16; stage 2 has more cues than its total of 27.
  EXPECT_GE(cells(20), 34);
  EXPECT_GE(cells(22), 12);  // cell 12 for a response interval of 2
  EXPECT_GE(cells(23), 7);   // scene code + 1 up to stage 6
  EXPECT_GE(cells(24), 12);  // stages 1 to 4, three results each
  EXPECT_GE(cells(25), 3);
  EXPECT_GE(cells(26), 6);  // stages 5 and 6
}

TEST(ScriptFile, HoldsExactly13By101By101Items) {
  EXPECT_EQ(scripts().items.size(), 13u * 101u * 101u);
  // Kind 0, action 0, frame 0 runs after an actor removes itself: empty.
  EXPECT_EQ(scripts().at(0, 0, 0), "");
  for (const std::string& s : scripts().items) {
    ASSERT_LE(s.size(), 32767u);
    ASSERT_EQ(s.find(','), std::string::npos);
  }
}

TEST(ScriptFile, EveryReachableActionStartsAndEndsInAHoldOrAFollowUp) {
  for (int scene : scene_codes()) {
    for (auto [kind, action] : reachable(scene)) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " action " + std::to_string(action));
      ASSERT_FALSE(scripts().at(kind, action, 1).empty());
      bool ends = false;
      for (int f = 1; f <= 100 && !ends; ++f) {
        const std::string& s = scripts().at(kind, action, f);
        ASSERT_FALSE(s.empty()) << "frame " << f << " is empty before the action ends";
        Header h = header_of(s);
        ends = h.t >= 1000 || h.a >= 1 || h.s == 10;
        if (!ends) {
          EXPECT_GT(h.t, 0) << "frame " << f << " lasts no time";
        }
      }
      EXPECT_TRUE(ends);
    }
  }
}

TEST(ScriptFile, MapSignsStayInTheActionsTheMapTestsByNumber) {
  // The map switches its sign, marker and badge by testing their current
  // action; a follow-up to any other action would leave them stuck.
  for (int action = 3; action <= 8; ++action) {
    for (int f = 1; f <= 100; ++f) {
      Header h = header_of(scripts().at(10, action, f));
      EXPECT_TRUE(h.a == 0 || h.a == action) << "action " << action << " frame " << f << " hands over to " << h.a;
    }
  }
}

TEST(ScriptFile, EffectActorsRemoveThemselves) {
  for (int action : {1, 2, 3}) {
    bool removed = false;
    for (int f = 1; f <= 100 && !removed; ++f) removed = header_of(scripts().at(7, action, f)).s == 10;
    EXPECT_TRUE(removed) << "kind 7 action " << action;
  }
}

TEST(ScriptFile, ResultActorRevealsTheResultFromFrame15) {
  int frames = 0;
  bool reveals = false;
  for (int f = 1; f <= 100; ++f) {
    const std::string& s = scripts().at(10, 1, f);
    if (s.empty()) break;
    frames = f;
    if (f >= 15) {
      for (const Entry& e : entries(block(s, "fg"), 'g', {}))
        reveals = reveals || std::lround(e.v.at("g")) == 24;
    }
  }
  EXPECT_GE(frames, 15);
  EXPECT_TRUE(reveals);
  EXPECT_GE(header_of(scripts().at(10, 1, frames)).t, 1000);
}

TEST(ScriptFile, EveryPictureAndSoundIsThereInTheSceneThatUsesIt) {
  std::vector<ImageEntry> table = image_table();
  std::string raw = read_file(kGame + "/data/tarvel1.dat");
  auto stored_name = [&](int g) { return raw.substr(size_t(g) * 267 + 8, 259); };
  for (int scene : scene_codes()) {
    for (auto [kind, action] : reachable(scene)) {
      for (int f = 1; f <= 100; ++f) {
        const std::string& s = scripts().at(kind, action, f);
        if (s.empty()) break;
        SCOPED_TRACE("scene " + std::to_string(scene) + " kind " + std::to_string(kind) + " action " +
                     std::to_string(action) + " frame " + std::to_string(f));
        for (const Entry& e : entries(block(s, "fg"), 'g', {"i"})) {
          int g = int(std::lround(e.v.at("g")));
          ASSERT_TRUE(g >= 1 && g <= 100);
          std::vector<int> images{g};
          // Image 24 hands its cells above 12 (stages 5 and 6) to image 26.
          if (g == 24 && 3 * scene > 12) images.push_back(26);
          for (int img : images) {
            EXPECT_FALSE(table[size_t(img)].name.empty()) << "image " << img;
            EXPECT_TRUE(in_scene_set(stored_name(img), scene)) << "image " << img << " is not loaded";
          }
        }
        for (const Entry& e : entries(block(s, "fc"), 'c', {"xa", "ya"})) {
          if (std::lround(e.v.at("c")) != 4) continue;
          int n = int(std::lround(e.v.at("xa"))), cond = int(std::lround(e.v.at("ya")));
          EXPECT_TRUE(cond == 0 || cond == -1 || cond == 2 || cond == 3) << "condition " << cond;
          EXPECT_TRUE(n >= 1 && n <= 45) << "sound " << n;
        }
      }
    }
  }
}

TEST(ScriptFile, NoScaledSpriteIsCulledWhileItWouldShowInTheView) {
  // The game culls a sprite by its box before scaling moves it (a scaled
  // sprite's offset is multiplied by the scale, the culling box's is not).
  // A scaled sprite whose drawn box lies in the finished view must also
  // pass the culling test there.
  std::vector<ImageEntry> table = image_table();
  for (int scene : scene_codes()) {
    for (const Placed& p : reachable_placed(scene)) {
      for (int f = 1; f <= 100; ++f) {
        const std::string& s = scripts().at(p.kind, p.action, f);
        if (s.empty()) break;
        for (const Entry& e : entries(block(s, "fg"), 'g', {"i", "x", "y", "s"})) {
          double scale = e.v.at("s");
          if (scale == 0) continue;
          int g = int(std::lround(e.v.at("g")));
          double w = table[size_t(g)].cell_w, h = table[size_t(g)].cell_h, k = scale + 1;
          double x = p.facing == 1 ? -e.v.at("x") : e.v.at("x"), y = e.v.at("y");
          double left = p.x + x - w / 2 * k, right = p.x + x + w / 2 * k - 1;
          double top = p.y + y - h * k, bottom = p.y + y + 2;
          bool culled = !(left < 959 && right > 0 && bottom > 0 && top < 539);
          double cx = p.x + x * k, cy = p.y + y * k - h * k / 2;
          bool shows = cx + w * k / 2 > 8 && cx - w * k / 2 < 951 && cy + h * k / 2 > 8 && cy - h * k / 2 < 531;
          EXPECT_FALSE(shows && culled) << "scene " << scene << " kind " << p.kind << " action " << p.action
                                        << " frame " << f << " image " << g;
        }
      }
    }
  }
}

TEST(Effects, Files1To45ExistWithoutAGapAndSoundAt44100) {
  for (int n = 1; n <= 45; ++n) {
    std::string f = kGame + "/tarvel/oto" + std::to_string(n) + ".ogg";
    SCOPED_TRACE(f);
    int channels = 0, rate = 0;
    std::vector<short> out;
    ASSERT_GT(decode_ogg(f, channels, rate, out), 0);
    EXPECT_EQ(rate, 44100);
    int peak = 0;
    for (short v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 3000);
  }
}

namespace {
struct Decoded {
  int rate = 0;
  std::vector<float> mono;
  double seconds() const { return rate ? double(mono.size()) / rate : 0; }
};
Decoded decode(const std::string& f) {
  Decoded d;
  int channels = 0;
  std::vector<short> out;
  int n = decode_ogg(f, channels, d.rate, out);
  if (n <= 0) return d;
  d.mono.resize(size_t(n));
  for (int i = 0; i < n; ++i) d.mono[size_t(i)] = out[size_t(i) * size_t(channels)] / 32768.0f;
  return d;
}
}  // namespace

TEST(Music, SongsReachPastTheirLastCueAndBeatOnTheGrid) {
  // File, tempo, the last beat step that play needs: the last cue of the
  // chart row plus the response interval and the miss check's two steps;
  // stage 2 also needs step 612 for its perfect-run change.
  struct Song {
    const char* file;
    int bpm;
    int last_step;
  };
  const Song songs[] = {{"op.ogg", 180, 880 + 2},
                        {"tarvel1.ogg", 120, 880 + 4 + 2},
                        {"tarvel1h.ogg", 140, 880 + 4 + 2},
                        {"tarvel2.ogg", 120, 612},
                        {"tarvel2h.ogg", 120, 612}};
  for (const Song& s : songs) {
    SCOPED_TRACE(s.file);
    Decoded d = decode(kGame + "/tarvel/" + s.file);
    ASSERT_EQ(d.rate, 44100);
    double step = 15.0 / s.bpm;
    EXPECT_GT(d.seconds(), (s.last_step + 1) * step);
    // The kick falls on every beat (4 steps) from step 0: the 40 ms after
    // each beat carry more energy than the 40 ms before it.
    int louder = 0, beats = 0;
    const size_t w = size_t(0.04 * d.rate);
    for (int st = 64; (st + 1) * step < d.seconds() - 2; st += 4) {
      size_t at = size_t(st * step * d.rate);
      double before = 0, after = 0;
      for (size_t i = 0; i < w; ++i) {
        before += std::fabs(d.mono[at - w + i]);
        after += std::fabs(d.mono[at + i]);
      }
      ++beats;
      louder += after > before * 1.1;
    }
    EXPECT_GT(louder, beats * 3 / 4) << louder << " of " << beats;
  }
}

TEST(Music, FixtureSongsAreShort) {
  for (const char* f : {"op.ogg", "tarvel1.ogg", "tarvel2.ogg", "tarvel1h.ogg", "tarvel2h.ogg"}) {
    Decoded d = decode(kFixture + "/tarvel/" + f);
    EXPECT_GT(d.seconds(), 1.0) << f;
    EXPECT_LT(d.seconds(), 8.0) << f;
  }
}

TEST(Logo, IsABaselineJpegThatFitsTheLoadingScreen) {
  std::string j = read_file(kGame + "/tarvel/logo.jpg");
  ASSERT_GT(j.size(), 4u);
  EXPECT_EQ(uint8_t(j[0]), 0xFF);
  EXPECT_EQ(uint8_t(j[1]), 0xD8);
  // Walk the markers to the frame header: SOF0 (baseline), never SOF2.
  size_t p = 2;
  bool baseline = false;
  int w = 0, h = 0;
  while (p + 9 < j.size() && uint8_t(j[p]) == 0xFF) {
    uint8_t m = uint8_t(j[p + 1]);
    size_t len = (uint8_t(j[p + 2]) << 8) | uint8_t(j[p + 3]);
    if (m == 0xC0 || m == 0xC2) {
      baseline = m == 0xC0;
      h = (uint8_t(j[p + 5]) << 8) | uint8_t(j[p + 6]);
      w = (uint8_t(j[p + 7]) << 8) | uint8_t(j[p + 8]);
      break;
    }
    p += 2 + len;
  }
  EXPECT_TRUE(baseline);
  EXPECT_GT(w, 0);
  EXPECT_LE(w, 960);
  EXPECT_LE(h, 540);
}

TEST(Builder, RejectsAnActionThatNeitherHoldsNorHandsOver) {
  fs::path dir = fs::path(TARVEL_BINARY_DIR) / "test_folders" / "content_builder";
  fs::create_directories(dir);
  std::ofstream(dir / "bad.txt") << "action 1 1\nt2 | g3 i1 |\nt2 | g3 i2 |\n";
  std::ofstream(dir / "good.txt") << "def A g3\naction 1 1\nt2 | g3 i1 |\nt0 a1 | |\n"
                                     "action 7 2\nt1 | A i2 x-100 y50 s1 | snd 4 3 ; spawn 7 1 -20 -5 0 2\ns10 | |\n";
  std::string builder = std::string(TARVEL_BINARY_DIR) + "/tools/content_builder";
  auto run = [&](const char* script) {
    std::string cmd = builder + " --out " + (dir / "out").string() + " --scripts " + (dir / script).string() +
                      " --font /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf" +
                      " --text-font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf --short 2>/dev/null";
    return std::system(cmd.c_str());
  };
  EXPECT_NE(run("bad.txt"), 0);
  EXPECT_EQ(run("good.txt"), 0);
  Scripts s{read_items(read_file((dir / "out/data/tarvelx.dat").string()))};
  ASSERT_EQ(s.items.size(), 13u * 101u * 101u);
  EXPECT_EQ(header_of(s.at(1, 1, 2)).a, 1);
  EXPECT_EQ(s.at(1, 1, 1), "fd t2 a0 fn fg g3 i1 x0 y0 r0 s0 a0 fn fc fn");
  // Offsets of a scaled entry are divided by the scale, which the game
  // multiplies back in; a spawn point is the middle of xa and xb.
  const std::string& scaled = s.at(7, 2, 1);
  std::vector<Entry> pics = entries(block(scaled, "fg"), 'g', {"i", "x", "y", "s"});
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].v["g"], 3);
  EXPECT_EQ(pics[0].v["x"], -50);
  EXPECT_EQ(pics[0].v["y"], 25);
  EXPECT_EQ(pics[0].v["s"], 1);
  std::vector<Entry> cmds = entries(block(scaled, "fc"), 'c', {"xa", "ya", "xb", "yb", "z1", "z2", "z3", "z4"});
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].v["c"], 4);
  EXPECT_EQ(cmds[0].v["xa"], 4);
  EXPECT_EQ(cmds[0].v["ya"], 3);
  EXPECT_EQ(cmds[1].v["c"], 80);
  EXPECT_EQ((cmds[1].v["xa"] + cmds[1].v["xb"]) / 2, -20);
  EXPECT_EQ(cmds[1].v["yb"], -5);
  EXPECT_EQ(cmds[1].v["z1"], 7);
  EXPECT_EQ(cmds[1].v["z2"], 1);
  EXPECT_EQ(cmds[1].v["z4"], 2);
  EXPECT_EQ(header_of(s.at(7, 2, 2)).s, 10);
  fs::remove_all(dir);
}
