// The whole game on the demo content, under the simulated backend: start-up
// reads the built data folder, the title leads to the map and the map to a
// stage, the demo songs play to their end, the result screen shows, and the
// progress file records the grading. Every frame is drawn with the demo
// sheets, so an image that a scene draws without loading it would report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/frame_drawing.h"
#include "actors/frame_script.h"
#include "actors/sprite_drawing.h"
#include "core/data_model.h"
#include "core/loading.h"
#include "core/progress_file.h"
#include "media/images.h"
#include "media/keyboard.h"
#include "media/sim_backend.h"
#include "media/text.h"
#include "stages/chart_table.h"
#include "stages/scene_setup.h"
#include "support/stage_harness.h"

namespace {
namespace fs = std::filesystem;
constexpr double kMixingPeriod = 1024.0 / 44100.0;

std::string progress_line(int entry) {
  std::ifstream file("comp.dat", std::ios::binary);
  std::string line;
  for (int i = 0; i <= entry; i++) std::getline(file, line);
  return line;
}

// A folder that holds the demo content (linked from the build's game
// folder) and its own progress file.
struct DemoFolder {
  fs::path path, previous = fs::current_path();
  DemoFolder() {
    fs::create_directories(TARVEL_BINARY_DIR "/test_folders");
    std::string pattern = TARVEL_BINARY_DIR "/test_folders/demo_XXXXXX";
    path = mkdtemp(pattern.data());
    fs::create_directory_symlink(TARVEL_GAME_DIR "/data", path / "data");
    fs::create_directory_symlink(TARVEL_GAME_DIR "/tarvel", path / "tarvel");
    fs::current_path(path);
  }
  ~DemoFolder() {
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

class DemoGame : public ::testing::Test {
 protected:
  SimScope s;
  DemoFolder folder;
  double song_time = 0;
  int steps_since_draw = 0;
  // The most that a step and a drawn frame spent of their budgets.
  long most_characters = 0, most_entries = 0, most_area = 0;

  // What start-up does before the main loop, on the demo data.
  void start_up(bool with_progress_of_stage1_cleared = false) {
    fonts(1) = load_font("tarvel/f.TTF", 24, "monospace,bold");
    fonts(2) = load_font("tarvel/f.TTF", 12, "monospace,bold");
    ASSERT_GT(fonts(2), 0);
    make_screen_page();
    global_scale = 1.0;
    scene.play_mode = 1;
    ensure_progress_file();
    if (with_progress_of_stage1_cleared) {
      progress(1) = 6;
      save_progress();
    }
    load_game_data();
    read_chart_table();
    textures(0).handle = copy_image(new_image(960, 540, 32), IMAGE_HARDWARE);
    game_clock = 100.0;
    start_stage(0);
    ASSERT_NE(music_handle, 0) << "op.ogg did not open";
  }

  // One update step; every sixteenth one is drawn as a frame.
  void step() {
    update_step();
    most_characters = std::max(most_characters, step_characters_spent());
    if (++steps_since_draw >= 16) {
      steps_since_draw = 0;
      draw_frame();
      most_entries = std::max(most_entries, frame_entries_spent());
      most_area = std::max(most_area, frame_area_spent());
    }
  }

  void press(int code) {
    key_down(code);
    step();
    key_up(code);
    step();
  }

  void title_to_map_to_stage(int stage) {
    for (int i = 0; i < 30; i++) step();
    ASSERT_EQ(scene.scene_code, 0);
    press(SC_SPACE);
    step();  // the map places its cursor on stage 1
    ASSERT_EQ(scene.scene_code, -1);
    for (int i = 0; i < 70; i++) step();  // the view glides up
    if (stage == 2) {
      press(SC_RIGHT);
      step();
      ASSERT_EQ(scene.map_cursor, 2);
      EXPECT_EQ(actors(1).pos_x, -73);
    }
    key_down(SC_SPACE);
    step();
    key_up(SC_SPACE);
    ASSERT_EQ(scene.scene_code, stage);
    song_time = 0;
  }

  // Plays the stage's song to its end, pressing Space in the update step
  // whose beat step is the response step of the last cue.
  void play_song(int stage, bool press) {
    bool space_down = false;
    int guard = 0;
    while (scene.phase == 0 && scene.scene_code == stage && guard++ < 200000) {
      if (space_down) {
        key_up(SC_SPACE);
        space_down = false;
      } else if (press && beat.response_step > 0 && beat.beat_step == beat.response_step && beat.hit_state == 0) {
        key_down(SC_SPACE);
        space_down = true;
      }
      song_time += 0.016;
      set_music_position(std::floor(song_time / kMixingPeriod) * kMixingPeriod);
      step();
      ASSERT_TRUE(s.sim.errors.empty()) << "error " << s.sim.errors.front() << " at " << song_time << " s";
    }
  }
};
}  // namespace

TEST_F(DemoGame, StageOnePlayedOnEveryResponseStepIsPerfectAndSaved) {
  start_up();
  title_to_map_to_stage(1);
  play_song(1, true);
  EXPECT_EQ(scene.phase, 1);
  EXPECT_EQ(beat.hits, 35);
  EXPECT_EQ(progress(1), 10);
  EXPECT_EQ(progress_line(1), " 10 \r");
  // The song reached past its last cue: the chart row is used up.
  EXPECT_EQ(beat.cue_index, 36);

  // The result actor counts up, Space skips to its reveal, Space again goes
  // to the map, which shows stage 1's perfect badge.
  ASSERT_EQ(actors(1).kind, 10);
  step();
  key_down(SC_SPACE);
  step();
  key_up(SC_SPACE);
  EXPECT_EQ(actors(1).frame, 14);
  for (int i = 0; i < 30 && actors(1).frame < 15; i++) step();
  ASSERT_GE(actors(1).frame, 15);
  for (int i = 0; i < 30; i++) step();
  press(SC_SPACE);
  EXPECT_EQ(scene.scene_code, -1);
  for (int i = 0; i < 10; i++) step();
  EXPECT_EQ(scene.map_cursor, 1);
  EXPECT_EQ(actors(6).action, 8);
  EXPECT_TRUE(s.sim.errors.empty());

  // The demo's steps and frames stay far inside their budgets, so that none
  // of its frames loses a sound, a spawn or a sprite to them.
  EXPECT_LT(most_characters, SCRIPT_CHARACTER_BUDGET / 100);
  EXPECT_LT(most_entries, FRAME_ENTRY_BUDGET / 100);
  EXPECT_LT(most_area, FRAME_AREA_BUDGET / 4);
}

TEST_F(DemoGame, StageTwoPlayedOnEveryResponseStepReachesItsPerfectCount) {
  start_up();
  title_to_map_to_stage(2);
  bool turned = false;
  bool space_down = false;
  int guard = 0;
  while (scene.phase == 0 && scene.scene_code == 2 && guard++ < 200000) {
    if (space_down) {
      key_up(SC_SPACE);
      space_down = false;
    } else if (beat.response_step > 0 && beat.beat_step == beat.response_step && beat.hit_state == 0) {
      key_down(SC_SPACE);
      space_down = true;
    }
    song_time += 0.016;
    set_music_position(std::floor(song_time / kMixingPeriod) * kMixingPeriod);
    step();
    // The perfect run turns Tarvel into a kind-2 actor celebrating.
    turned = turned || (actors(1).kind == 2 && actors(1).action == 44);
    ASSERT_TRUE(s.sim.errors.empty()) << "error " << s.sim.errors.front() << " at " << song_time << " s";
  }
  EXPECT_EQ(scene.phase, 1);
  EXPECT_EQ(beat.hits, 27);
  EXPECT_TRUE(turned);
  EXPECT_EQ(progress(2), 10);
  EXPECT_EQ(progress_line(2), " 10 \r");
}

TEST_F(DemoGame, StageOneWithoutPressesIsOneFailedAttempt) {
  start_up();
  title_to_map_to_stage(1);
  play_song(1, false);
  EXPECT_EQ(scene.phase, 1);
  EXPECT_EQ(beat.hits, 0);
  EXPECT_EQ(progress(1), 1);
  EXPECT_EQ(progress_line(1), " 1 \r");
}

TEST_F(DemoGame, AutoPlayOfAClearedStageReturnsToTheMapWithoutGrading) {
  start_up(true);
  for (int i = 0; i < 30; i++) step();
  press(SC_SPACE);
  for (int i = 0; i < 70; i++) step();
  key_down(SC_ENTER);
  step();
  key_up(SC_ENTER);
  ASSERT_EQ(scene.scene_code, 1);
  ASSERT_EQ(scene.auto_play, 1);
  float hits = 0;
  int guard = 0;
  while (scene.scene_code == 1 && guard++ < 200000) {
    song_time += 0.016;
    set_music_position(std::floor(song_time / kMixingPeriod) * kMixingPeriod);
    hits = beat.hits;
    step();
  }
  EXPECT_EQ(hits, 35);
  EXPECT_EQ(scene.scene_code, -1);
  EXPECT_EQ(progress(1), 6);
  EXPECT_EQ(progress_line(1), " 6 \r");
  EXPECT_TRUE(s.sim.errors.empty());
}
