// Writes the game's whole data folder: the image table and its sprite
// sheets, the frame scripts, the logo, the font, the music and the effects.
//
//   content_builder --out DIR --scripts FILE --font FILE --text-font FILE
//                   [--short | --bars N]
//
// --short makes every song two bars long (the end-to-end test fixture);
// --bars N makes every song N bars long (the audio sync test's fixture, whose
// songs must reach a few of the chart's cues).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "data_files.h"
#include "effects.h"
#include "frame_scripts.h"
#include "music.h"
#include "ogg_writer.h"
#include "sprite_sheets.h"

namespace {
constexpr float kOggQuality = 0.3f;

int fail(const std::string& msg) {
  std::fprintf(stderr, "content_builder: %s\n", msg.c_str());
  return 1;
}

bool read_text(const std::string& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string out_dir, scripts_file, font_file, text_font;
  int song_bars = 0;  // 0: every song at its full length
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string bars;
    if (a == "--short") {
      song_bars = 2;
    } else if (a == "--bars" && value(bars)) {
      song_bars = std::atoi(bars.c_str());
      if (song_bars < 1) return fail("--bars needs a whole number of bars, 1 or more");
    } else if ((a == "--out" && value(out_dir)) || (a == "--scripts" && value(scripts_file)) ||
               (a == "--font" && value(font_file)) || (a == "--text-font" && value(text_font))) {
    } else {
      return fail("usage: content_builder --out DIR --scripts FILE --font FILE --text-font FILE [--short | --bars N]");
    }
  }
  if (out_dir.empty() || scripts_file.empty() || font_file.empty() || text_font.empty())
    return fail("--out, --scripts, --font and --text-font are required");

  namespace fs = std::filesystem;
  const std::string data = out_dir + "/data", tarvel = out_dir + "/tarvel";
  std::error_code ec;
  fs::create_directories(data, ec);
  fs::create_directories(tarvel, ec);
  if (ec) return fail("cannot create " + out_dir);

  std::string source, error;
  ScriptMap scripts;
  if (!read_text(scripts_file, source)) return fail("cannot read " + scripts_file);
  if (!expand_frame_scripts(source, scripts, error)) return fail(error);
  if (!write_script_file(scripts, data + "/tarvelx.dat")) return fail("cannot write tarvelx.dat");
  if (!write_bytes(image_table_bytes(sheet_specs()), data + "/tarvel1.dat")) return fail("cannot write tarvel1.dat");
  if (!copy_file(font_file, tarvel + "/f.TTF")) return fail("cannot copy " + font_file);

  // Sounds encode on their own threads while the pictures are drawn.
  std::vector<std::future<std::string>> jobs;
  for (const SongSpec& song : song_specs(song_bars))
    jobs.push_back(std::async(std::launch::async, [song, tarvel]() -> std::string {
      return write_ogg(make_song(song), tarvel + "/" + song.file, kOggQuality) ? "" : song.file;
    }));
  jobs.push_back(std::async(std::launch::async, [tarvel]() -> std::string {
    for (int n = 1; n <= EFFECT_COUNT; ++n) {
      std::string name = "oto" + std::to_string(n) + ".ogg";
      if (!write_ogg(make_effect(n), tarvel + "/" + name, kOggQuality)) return name;
    }
    return "";
  }));

  set_text_font(text_font);
  std::string bad;
  for (const SheetSpec& s : sheet_specs())
    if (!write_png(draw_sheet(s), out_dir + "/" + loaded_name(s.name))) bad = s.name;
  if (!write_jpeg(draw_logo(), tarvel + "/logo.jpg", 90)) bad = "logo.jpg";
  for (auto& j : jobs) {
    std::string r = j.get();
    if (!r.empty()) bad = r;
  }
  if (!bad.empty()) return fail("cannot write " + bad);
  return 0;
}
