// The demo content played through the game's own frame-script interpreter,
// actor table, image loader and sound opener: every action the scenes name
// animates for a long stretch of song without an error report, effects end
// themselves, and every sheet and sound file opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "actors/actor_table.h"
#include "actors/frame_script.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "media/sound.h"
#include "support/content_files.h"

namespace {
namespace fs = std::filesystem;
// Game folder path, passed in by the build as a macro.
const std::string kGame = TARVEL_GAME_DIR;

void load_demo_scripts() {
  // The script file holds one item per kind, action and frame; k / 10201 is the kind, k / 101 %
  // 101 the action and k % 101 the frame, so k = 10201 + 2 * 101 + 3 is kind 1, action 2, frame 3.
  std::vector<std::string> items = read_text_items(read_whole_file(kGame + "/data/tarvelx.dat"));
  ASSERT_EQ(items.size(), 13u * 101u * 101u);
  for (size_t k = 0; k < items.size(); ++k)
    scripts.at(long(k / 10201), long(k / 101 % 101), long(k % 101)) = items[k];
}

// The finished view of a stage: left 0, top 0.
void settle_camera() {
  // A 960 by 540 view; right and bottom are the last pixel inside it, 959 and 539.
  camera.width = 960;
  camera.height = 540;
  camera.left = 0;
  camera.right = 959;
  camera.top = 0;
  camera.bottom = 539;
}

// One actor kind, the actions tried with it one at a time, the tempo, and the spawn point.
struct Case {
  int kind;
  std::vector<int> actions;
  int bpm;
  double x, y;
};
}  // namespace

TEST(DemoContent, EveryNamedActionAnimatesWithoutAnErrorAndEffectsEndThemselves) {
  SimScope s;
  load_demo_scripts();
  const std::vector<Case> cases = {
      {11, {1, 4}, 180, 480, 540},                                          // title
      {12, {1, 2}, 180, 477, 540},                                          // map
      {11, {2}, 180, 480, 540},
      {10, {3, 4, 5, 6, 7, 8}, 180, 480, 540},
      {10, {1}, 180, 480, 540},                                             // result
      {1, {1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14}, 120, 480, 540},       // stage 1
      {2, {1, 2, 3, 8, 9, 10, 11, 12, 13}, 120, 480, 540},
      {2, {4, 5, 6, 7}, 120, 180, 540},
      {1, {15, 16, 17, 18, 19, 20}, 120, 480, 540},                        // stage 2
      {2, {14, 15, 16, 17, 35}, 120, 200, 540},
      {2, {18, 19, 20, 21, 22}, 120, 300, 340},
      {2, {44}, 120, 480, 540},
      {3, {1}, 120, 480, 540},
      {7, {1, 2, 3}, 120, 480, 540},
  };
  for (const Case& c : cases) {
    for (int action : c.actions) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + " action " + std::to_string(action));
      // Each action starts from an empty actor table and empty quads, so effects spawned by one
      // run can't leak into the next.
      clear_actors();
      for (long q = 0; q <= 100; ++q) quads.at(q) = Quad{};
      settle_camera();
      beat.bpm = int16_t(c.bpm);
      game_clock = 100.0;
      reset_step_budget();
      spawn_actor(int16_t(c.kind), float(c.x), float(c.y), 2, float(action), 0);
      // The table was empty: the actor under test took slot 1.
      ASSERT_EQ(actors.at(1).kind, c.kind);
      int most_alive = 0;
      // Twenty seconds of update steps.
      for (int step = 0; step < 1250; ++step) {
        game_clock += 0.016;
        reset_step_budget();
        rebuild_active_lists();
        advance_all_actors();
        int alive = 0;
        for (long a = 1; a <= 100; ++a) {
          if (actors.at(a).kind == 0) continue;
          ++alive;
          // Frames must stay within 1 to 100, the frame range of an action's scripts.
          ASSERT_LE(actors.at(a).frame, 100);
          ASSERT_GE(actors.at(a).frame, 1);
        }
        most_alive = std::max(most_alive, alive);
        // `front()` runs only when the assertion fails, so it never reads an empty list.
        ASSERT_TRUE(s.sim.errors.empty()) << "error " << s.sim.errors.front() << " at step " << step;
      }
      if (c.kind == 7) {
        // An effect removes itself and frees its slot.
        EXPECT_EQ(actors.at(1).kind, 0);
      } else {
        EXPECT_EQ(actors.at(1).kind, c.kind);
        // Eight live actors at once counts as the most an action may keep alive.
        EXPECT_LE(most_alive, 8) << "spawned effects pile up";
      }
    }
  }
}

TEST(DemoContent, EverySheetLoadsAsAHardwareImageOfItsDeclaredCells) {
  SimScope s;
  fs::path previous = fs::current_path();
  // Image names in the table are relative to the game folder; the previous folder is restored at
  // the end of the test.
  fs::current_path(kGame);
  int loaded = 0;
  for (const ImageRecord& r : read_image_table("data/tarvel1.dat")) {
    if (r.name.empty()) continue;
    SCOPED_TRACE(r.name);
    int32_t h = load_image(r.name, IMAGE_HARDWARE);
    // The test counts a handle below -1 as a loaded image; any other handle is skipped after the
    // failure is recorded.
    EXPECT_LT(h, -1);
    if (h < -1) {
      // The sheet width must be a whole number of cells, and its height exactly one cell, so the
      // cells lie in one row.
      EXPECT_EQ(image_width(h) % r.cell_w, 0);
      EXPECT_EQ(image_height(h), r.cell_h);
      free_image(h);
      ++loaded;
    }
  }
  int32_t logo = load_image("tarvel/logo.jpg", IMAGE_SOFTWARE);
  EXPECT_LT(logo, -1);
  if (logo < -1) free_image(logo);
  fs::current_path(previous);
  EXPECT_GE(loaded, 20);
  EXPECT_TRUE(s.sim.errors.empty());
}

TEST(DemoContent, EverySoundOpens) {
  SimScope s;
  fs::path previous = fs::current_path();
  fs::current_path(kGame);
  std::vector<std::string> files = {"./tarvel/op.ogg", "./tarvel/tarvel1.ogg", "./tarvel/tarvel2.ogg",
                                    "./tarvel/tarvel1h.ogg", "./tarvel/tarvel2h.ogg"};
  // Effect sounds oto1 to oto45, with no gap.
  for (int n = 1; n <= 45; ++n) files.push_back("tarvel/oto" + std::to_string(n) + ".ogg");
  for (const std::string& f : files) {
    // Files with "oto" in the name are opened with "SYNC", the songs with "VOL,PAUSE".
    int32_t h = sound_open(f, f.find("oto") != std::string::npos ? "SYNC" : "VOL,PAUSE");
    EXPECT_GE(h, 1) << f;
    sound_close(h);
  }
  fs::current_path(previous);
  EXPECT_TRUE(s.sim.errors.empty());
}
