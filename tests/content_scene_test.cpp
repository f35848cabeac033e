// The demo content drawn by the game's own frame composition: in every
// scene and every section of the stages, whatever the main actors are doing,
// the actors repaint the whole view in every frame (the frame texture is
// never cleared, so a pixel left unpainted would show an older frame). The
// frames are saved to the build folder's content_frames/ for a person to look at.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <filesystem>
#include <string>
#include <vector>

#include "actors/actor_table.h"
#include "actors/frame_drawing.h"
#include "actors/frame_script.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/content_files.h"
#include "support/game_screen.h"
#include "support/image_helpers.h"

namespace {
namespace fs = std::filesystem;
const std::string kGame = TARVEL_GAME_DIR;
const std::string kFrames = std::string(TARVEL_BINARY_DIR) + "/content_frames";
constexpr uint32_t kStale = 0xFFFF00FFu;  // magenta: a pixel nobody painted

struct Spawn {
  int kind;
  double x, y;
  int action;
};

// A scene as the game sets it up, with the positions and layers its logic
// gives actors 1 and 2.
struct SceneCase {
  std::string name;
  int code;
  int bpm;
  std::vector<Spawn> spawns;
  double actor2_x = -1, actor2_y = -1;
  int layer1 = -99, layer2 = -99;
  float camera_top = 0;
};

class ContentScenes : public ::testing::Test {
 protected:
  SimScope sim;
  fs::path previous = fs::current_path();

  void SetUp() override {
    set_up_game_screen();
    fs::current_path(kGame);
    std::vector<std::string> items = read_text_items(read_whole_file("data/tarvelx.dat"));
    ASSERT_EQ(items.size(), 13u * 101u * 101u);
    for (size_t k = 0; k < items.size(); ++k)
      scripts.at(long(k / 10201), long(k / 101 % 101), long(k % 101)) = items[k];
    std::vector<ImageRecord> table = read_image_table("data/tarvel1.dat");
    for (long n = 0; n <= 100; ++n) {
      images.at(n).cell_width = int16_t(table[size_t(n)].cell_w);
      images.at(n).cell_height = int16_t(table[size_t(n)].cell_h);
      if (!table[size_t(n)].name.empty()) images.at(n).handle = load_image(table[size_t(n)].name, IMAGE_HARDWARE);
    }
    fs::create_directories(kFrames);
  }
  void TearDown() override { fs::current_path(previous); }

  void fresh_texture() {
    free_image(textures(0).handle);
    textures(0).handle = make_hardware_image(960, 540, [](int, int) { return kStale; });
  }

  void set_up(const SceneCase& c) {
    clear_actors();
    for (long q = 0; q <= 100; ++q) quads.at(q) = Quad{};
    beat = BeatState{};
    beat.bpm = int16_t(c.bpm);
    beat.response_total = 35;
    beat.response_interval = 4;
    beat.hits = 30;
    scene.scene_code = int8_t(c.code);
    scene.phase = int16_t(c.code <= 0 ? 2 : (c.name == "result" ? 1 : 0));  // menus, result, play
    game_clock = 100.0;
    place_camera(0, c.camera_top);
    reset_step_budget();
    for (const Spawn& s : c.spawns) spawn_actor(int16_t(s.kind), float(s.x), float(s.y), 2, float(s.action), 0);
    apply(c);
  }

  // What the scene logic keeps assigning on every update step.
  void apply(const SceneCase& c) {
    if (c.actor2_x >= 0) actors.at(2).pos_x = c.actor2_x;
    if (c.actor2_y >= 0) actors.at(2).pos_y = c.actor2_y;
    if (c.layer1 != -99) actors.at(1).layer = int16_t(c.layer1);
    if (c.layer2 != -99) actors.at(2).layer = int16_t(c.layer2);
  }

  // Draws one frame over a texture of stale pixels; gives the number of
  // pixels left stale and the first of them.
  long draw_and_count(int& sx, int& sy, ShownFrame& shown) {
    fresh_texture();
    draw_frame();  // hands the frame over itself
    EXPECT_TRUE(take_latest_frame(shown));
    long stale = 0;
    sx = sy = -1;
    const uint32_t* px = image_pixels(textures(0).handle);
    EXPECT_NE(px, nullptr);
    if (!px) return -1;
    for (int y = 0; y < 540; ++y)
      for (int x = 0; x < 960; ++x)
        if (px[size_t(y) * 960 + size_t(x)] == kStale) {
          if (!stale) sx = x, sy = y;
          ++stale;
        }
    return stale;
  }

  // Draws frames over `seconds` of play and checks every pixel each time.
  void play(const SceneCase& c, double seconds, const std::string& shot) {
    for (double t = 0; t <= seconds; t += 0.016) {
      game_clock += 0.016;
      reset_step_budget();
      rebuild_active_lists();
      advance_all_actors();
      apply(c);
      int step = int(t / 0.016 + 0.5);
      if (step % 25 != 0) continue;
      int sx, sy;
      ShownFrame f;
      long stale = draw_and_count(sx, sy, f);
      ASSERT_EQ(stale, 0) << "unpainted pixels, the first at (" << sx << ", " << sy << ") at " << t << " s";
      if (step == 50 && !shot.empty()) save(f, shot);
    }
  }

  static void save(const ShownFrame& f, const std::string& name) {
    std::vector<unsigned char> rgba(f.pixels.size() * 4);
    for (size_t i = 0; i < f.pixels.size(); ++i) {
      rgba[i * 4 + 0] = (f.pixels[i] >> 16) & 255;
      rgba[i * 4 + 1] = (f.pixels[i] >> 8) & 255;
      rgba[i * 4 + 2] = f.pixels[i] & 255;
      rgba[i * 4 + 3] = 255;
    }
    lodepng::encode(kFrames + "/" + name + ".png", rgba, unsigned(f.width), unsigned(f.height));
  }
};
}  // namespace

TEST_F(ContentScenes, TitleMapAndResultPaintTheWholeView) {
  std::vector<SceneCase> cases = {
      {"title", 0, 180, {{11, 480, 540, 1}, {11, 480, 540, 4}}},
      {"map_stage1", -1, 180,
       {{12, 477, 540, 1}, {11, 480, 540, 2}, {12, 480, 540, 2}, {10, 480, 540, 3}, {10, 480, 540, 6}, {10, 480, 540, 8}}},
      {"map_stage2_start", -1, 180,
       {{12, -73, 540, 1}, {11, 480, 540, 2}, {12, 100, 540, 2}, {10, 480, 540, 4}, {10, 480, 540, 7}, {10, 480, 540, 7}},
       -1, -1, -99, -99, 260},
      {"result", 1, 180, {{10, 480, 540, 1}}},
  };
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_up(c);
    play(c, 3.5, c.name);
  }
  // The check itself: the title's dancers without their backdrop leave
  // most of the view unpainted.
  set_up({"title_without_backdrop", 0, 180, {{11, 480, 540, 4}}});
  rebuild_active_lists();
  int sx, sy;
  ShownFrame f;
  EXPECT_GT(draw_and_count(sx, sy, f), 960L * 540L / 2);
  EXPECT_TRUE(sim.sim.errors.empty());
}

TEST_F(ContentScenes, StageSectionsPaintTheWholeViewWhateverTheFriendsDo) {
  struct Section {
    std::string name;
    int code;
    std::vector<int> actor1, actor2;  // home first, then the other actions
    double actor2_x, actor2_y;
    int layer1, layer2;
    int kind3_layer;
  };
  const std::vector<Section> sections = {
      {"stage1_s1", 1, {1, 2}, {1, 2, 3}, 480, 540, 2, 0, -99},
      {"stage1_s2", 1, {14}, {10}, 480, 540, 2, 0, -99},
      {"stage1_s3", 1, {3, 5}, {8, 9, 13}, 480, 540, 2, 0, -99},
      {"stage1_s4", 1, {14}, {11}, 480, 540, 2, 0, -99},
      {"stage1_s5", 1, {7, 8, 9, 10, 11}, {4, 5, 6, 7}, 180, 540, 2, 3, -99},
      {"stage1_s5_special", 1, {12}, {4}, 180, 540, 4, 3, -99},
      {"stage1_s6", 1, {14, 13, 7}, {12}, 480, 540, 2, 1, -99},
      {"stage2_s1", 2, {15, 16, 17}, {14, 15, 16, 17}, 200, 540, 2, 3, 1},
      {"stage2_s2", 2, {15}, {35}, 480, 540, 2, 3, 1},
      {"stage2_s3", 2, {18, 19, 20}, {18, 19, 20, 21}, 300, 340, 2, 1, 0},
      {"stage2_perfect", 2, {18}, {18}, 600, 340, 2, 1, 0},
  };
  for (const Section& s : sections) {
    // Each action of one friend while the other rests, and the home pair.
    std::vector<std::pair<int, int>> pairs;
    for (int a : s.actor1) pairs.push_back({a, s.actor2[0]});
    for (size_t k = 1; k < s.actor2.size(); ++k) pairs.push_back({s.actor1[0], s.actor2[k]});
    for (auto [a1, a2] : pairs) {
      SceneCase c;
      c.name = s.name + "_" + std::to_string(a1) + "_" + std::to_string(a2);
      c.code = s.code;
      c.bpm = 120;
      c.spawns = {{1, 480, 540, a1}, {2, s.actor2_x, s.actor2_y, a2}};
      if (s.code == 2) c.spawns.push_back({3, 480, 540, 1});
      c.actor2_x = s.actor2_x;
      c.actor2_y = s.actor2_y;
      c.layer1 = s.layer1;
      c.layer2 = s.layer2;
      SCOPED_TRACE(c.name);
      set_up(c);
      if (s.kind3_layer != -99) actors.at(3).layer = int16_t(s.kind3_layer);
      if (s.name == "stage2_perfect") {
        // The perfect run turns Tarvel into a kind-2 actor in action 44.
        actors.at(1).kind = 2;
        set_actor_action(actors.at(1), 44);
      }
      play(c, 2.0, a1 == s.actor1[0] && a2 == s.actor2[0] ? s.name : std::string());
    }
  }
  EXPECT_TRUE(sim.sim.errors.empty());
}
