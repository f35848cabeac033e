/*
 * Tests scene set-up under a simulated backend: each test starts scene codes with start_stage and
 * checks the scene constants, the music stream, the spawned actors, the camera, the quads and the
 * image handles it leaves. Before each test, SetUp writes holding scripts, loads 100 effects,
 * provides the music files, makes a screen page and sets play mode 1. The cases cover leftovers
 * that set-up must clear, the map reusing the title stream, codes without a block, play-mode
 * handling, missing music, the range stop_all_sounds stops and the step budget a set-up shares.
 * StageImages writes 1x1 PNGs and checks which table entries load_stage_images loads, keeps or
 * frees, going by the digits in their names.
 */
#include <gtest/gtest.h>

#include <lodepng.h>

#include <string>
#include <vector>

#include "actors/frame_script.h"
#include "core/data_model.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "media/sound.h"
#include "support/stage_harness.h"
#include "stages/scene_setup.h"

namespace {

// One expected actor, compared field by field against the slot that follows the previous one.
struct Spawned {
    int kind, action;
    double x, y;
};

// One scene code and play mode, with the constants, music file and actors that start_stage must
// produce for them.
struct SetUpCase {
    float code;
    int play_mode;
    int phase;
    const char* music;
    int bpm, section_end;
    float guide;
    int total;
    std::vector<Spawned> actors;
};

class SceneSetUp : public ::testing::Test {
protected:
    // Several tests end by checking that s.sim.errors stayed empty.
    SimScope s;
    TempFolder folder;
    void SetUp() override {
        write_holding_scripts();
        load_test_effects(100, 1.0);
        provide_all_music(60.0);
        make_screen_page();
        // Mode 1 is the default; the table cases and PlayModeZeroBecomesOneAndTwoIsKept override
        // it.
        scene.play_mode = 1;
    }
};

TEST_F(SceneSetUp, EachBlockSetsItsConstantsMusicAndActors) {
    // For example, code 1 in mode 2 picks tarvel1h.ogg at 140 bpm with 70 responses, where mode 1
    // gives 120 bpm and 35; code 0 is the only case with phase 2.
    const std::vector<SetUpCase> cases = {
        {0, 1, 2, "./tarvel/op.ogg", 180, 0, 4, 21, {{11, 1, 480, 540}, {11, 4, 480, 540}}},
        {2, 1, 0, "./tarvel/tarvel2.ogg", 120, 0, 12, 27,
         {{1, 15, 480, 540}, {2, 14, 100, 540}, {3, 1, 480, 540}}},
        {2, 2, 0, "./tarvel/tarvel2h.ogg", 120, 0, 8, 32,
         {{1, 15, 480, 540}, {2, 14, 100, 540}, {3, 1, 480, 540}}},
        {1, 1, 0, "./tarvel/tarvel1.ogg", 120, 193, 10, 35, {{1, 1, 480, 540}, {2, 1, 480, 540}}},
        {1, 2, 0, "./tarvel/tarvel1h.ogg", 140, 193, 10, 70, {{1, 7, 480, 540}, {2, 4, 480, 540}}},
    };
    for (const SetUpCase& c : cases) {
        // All five cases run in one test, so each failure is labelled with its code and mode.
        SCOPED_TRACE(testing::Message() << "code " << c.code << " mode " << c.play_mode);
        scene.play_mode = static_cast<int16_t>(c.play_mode);
        // Leftovers of a previous scene that the set-up must clear.
        beat.hits = 9;
        beat.hit_state = -3;
        beat.response_step = 50;
        beat.cue_sound = 4;
        beat.response_interval = 8;
        controls.menu_command = 2;
        scene.map_cursor = 2;
        float code = c.code;
        start_stage(code);
        EXPECT_EQ(scene.scene_code, c.code);
        EXPECT_EQ(scene.phase, c.phase);
        EXPECT_EQ(scene.play_mode, c.play_mode);
        EXPECT_EQ(music_file(), c.music);
        EXPECT_NE(sound_is_playing(to_long(music_handle)), 0);
        EXPECT_EQ(beat.bpm, c.bpm);
        EXPECT_EQ(beat.section_end, c.section_end);
        EXPECT_EQ(beat.guide_cue_count, c.guide);
        EXPECT_EQ(beat.response_total, c.total);
        // The cue index restarts at 1, not 0, while every counter below returns to 0.
        EXPECT_EQ(beat.cue_index, 1);
        EXPECT_EQ(beat.hits, 0);
        EXPECT_EQ(beat.hit_state, 0);
        EXPECT_EQ(beat.response_step, 0);
        EXPECT_EQ(beat.next_cue_step, 0);
        EXPECT_EQ(beat.cue_sound, 0);
        EXPECT_EQ(beat.hit_sound, 0);
        EXPECT_EQ(beat.wrong_sound, 0);
        EXPECT_EQ(beat.response_interval, 0);
        EXPECT_EQ(controls.menu_command, 0);
        EXPECT_EQ(scene.map_cursor, 0);
        // Actor slots start at 1, so expected entry i sits in slot i + 1.
        for (size_t i = 0; i < c.actors.size(); i++) {
            const Actor& a = actors(i + 1);
            EXPECT_EQ(a.kind, c.actors[i].kind) << "slot " << i + 1;
            EXPECT_EQ(a.action, c.actors[i].action) << "slot " << i + 1;
            EXPECT_EQ(a.pos_x, c.actors[i].x) << "slot " << i + 1;
            EXPECT_EQ(a.pos_y, c.actors[i].y) << "slot " << i + 1;
            EXPECT_EQ(a.facing, 2);
        }
        // The slot after the last expected actor must be empty, so set-up spawns nothing beyond
        // the list.
        EXPECT_EQ(actors(c.actors.size() + 1).kind, 0);
        // The camera start and the wall are the same in every scene.
        EXPECT_EQ(camera.left, 0);
        EXPECT_EQ(camera.right, 959);
        EXPECT_EQ(camera.top, 260);
        EXPECT_EQ(camera.bottom, 799);
        EXPECT_EQ(camera.width, 960);
        EXPECT_EQ(camera.height, 540);
        EXPECT_EQ(camera.follow_mode, 0);
        // Set-up leaves exactly one quad, of kind 4, in slot 1.
        EXPECT_EQ(quads(1).kind, 4);
        EXPECT_EQ(quads(2).kind, 0);
    }
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

// Going from the title (0) to the map (-1) keeps the same handle playing at 3.0 s. Going from a
// stage to the map reopens op.ogg and plays it from 0.
TEST_F(SceneSetUp, MapKeepsTheTitleStreamButReopensAfterAStage) {
    start_stage(0);
    const float title_stream = music_handle;
    set_music_position(3.0);
    start_stage(-1);
    EXPECT_EQ(scene.phase, 2);
    EXPECT_EQ(music_handle, title_stream);
    EXPECT_NEAR(sound_position(to_long(music_handle)), 3.0, 0.05) << "restarted";
    EXPECT_NE(sound_is_playing(to_long(music_handle)), 0);
    EXPECT_EQ(actors(1).kind, 12);
    EXPECT_EQ(actors(6).kind, 10);
    EXPECT_EQ(actors(6).action, 8);
    EXPECT_EQ(beat.bpm, 180);
    EXPECT_EQ(beat.response_total, 21);

    start_stage(1);
    EXPECT_EQ(music_file(), "./tarvel/tarvel1.ogg");
    set_music_position(5.0);
    start_stage(-1);
    EXPECT_EQ(music_file(), "./tarvel/op.ogg");
    EXPECT_NEAR(sound_position(to_long(music_handle)), 0.0, 0.05);
    EXPECT_NE(sound_is_playing(to_long(music_handle)), 0);
}

TEST_F(SceneSetUp, MapWithoutAStreamOpensNone) {
    start_stage(1);
    // A zero handle stands for no open stream, and the map must not open one in its place.
    music_handle = 0;  // the stage's music failed to open
    start_stage(-1);
    EXPECT_EQ(music_handle, 0);
}

TEST_F(SceneSetUp, CodesWithoutABlockKeepThePreviousStreamAndPlayItOnce) {
    // Codes 3, 6 and -3 have no block. The code is stored, phase, bpm and cue index become 0 and
    // all 100 actor slots are empty, yet the quad is still placed.
    for (float code : {3.0f, 6.0f, -3.0f}) {
        SCOPED_TRACE(code);
        start_stage(2);
        // Kept to show that the handle is unchanged and that the stream moved from 4.0 s back to
        // its start.
        const float stream = music_handle;
        set_music_position(4.0);
        start_stage(code);
        EXPECT_EQ(scene.scene_code, code);
        EXPECT_EQ(scene.phase, 0);
        EXPECT_EQ(music_handle, stream);
        EXPECT_EQ(music_file(), "./tarvel/tarvel2.ogg");
        EXPECT_NEAR(sound_position(to_long(music_handle)), 0.0, 0.05) << "not played from its start";
        EXPECT_NE(sound_is_playing(to_long(music_handle)), 0);
        EXPECT_EQ(beat.bpm, 0);
        EXPECT_EQ(beat.cue_index, 0);
        for (int slot = 1; slot <= 100; slot++) EXPECT_EQ(actors(slot).kind, 0);
        EXPECT_EQ(quads(1).kind, 4);
    }
}

// Mode 0 becomes 1 and mode 2 survives. prev_scene_code is 0 after the step from code 0 to code 1.
TEST_F(SceneSetUp, PlayModeZeroBecomesOneAndTwoIsKept) {
    scene.play_mode = 0;
    start_stage(0);
    EXPECT_EQ(scene.play_mode, 1);
    scene.play_mode = 2;
    start_stage(1);
    EXPECT_EQ(scene.play_mode, 2);
    EXPECT_EQ(scene.prev_scene_code, 0);
}

TEST_F(SceneSetUp, AMissingMusicFileLeavesNoStream) {
    start_stage(0);
    ASSERT_NE(music_handle, 0);
    // Without the file, stage 1 leaves the handle at 0, reports no error and still spawns its
    // actors.
    remove_music("./tarvel/tarvel1.ogg");
    start_stage(1);
    EXPECT_EQ(music_handle, 0);
    EXPECT_EQ(actors(1).kind, 1);
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

TEST_F(SceneSetUp, StopAllSoundsStopsEffectsOneTo93Only) {
    start_stage(0);
    for (int n = 1; n <= 100; n++) sound_play(to_long(sounds(n)));
    stop_all_sounds();
    // Only effects 1 to 93 stop. 94 to 100 and the music keep playing.
    for (int n = 1; n <= 100; n++) EXPECT_EQ(effect_playing(n), n >= 94) << "effect " << n;
    EXPECT_NE(sound_is_playing(to_long(music_handle)), 0);

    // The set-up that leaves the result screen silences its loop (effect 38).
    sound_loop(to_long(sounds(38)));
    start_stage(-1);
    EXPECT_FALSE(effect_playing(38));
}

// A set-up shares the budget of the step it runs in: after frames that spent
// it, the new scene's actors enter their first frames reading only their
// headers, so their cues stay silent; with the budget whole they play, and
// what the set-up spends is gone for the rest of the step.
TEST_F(SceneSetUp, SetUpSharesTheBudgetOfItsStep) {
    // These frames of kinds 1 and 2 last 1000 and cue effects 7 and 8, as the counts below check.
    scripts(1, 1, 1) = "fdt1000fnfcc4xa7ya0fn";
    scripts(2, 1, 1) = "fdt1000fnfcc4xa8ya0fn";
    // A throwaway actor reads this 32,767-space script over and over until the step's budget is
    // spent.
    const std::string longest(32767, ' ');
    // The first set-up starts with the whole budget, so its cues play.
    reset_step_budget();
    start_stage(1);
    EXPECT_EQ(effect_play_count(7), 1);
    EXPECT_EQ(effect_play_count(8), 1);
    const long spent_by_set_up = step_characters_spent();
    // What set-up spent must cover at least the two cues.
    EXPECT_GE(spent_by_set_up, 2 * SOUND_CUE_CHARACTERS);

    Actor reader;
    while (step_characters_spent() < SCRIPT_CHARACTER_BUDGET) run_frame_script(reader, longest, 4);
    start_stage(1);
    // The counts stay at 1 because the second set-up's cues are silent. The actor still gets its
    // kind and the 1000 duration from its header.
    EXPECT_EQ(effect_play_count(7), 1);
    EXPECT_EQ(effect_play_count(8), 1);
    EXPECT_EQ(actors(1).kind, 1);
    EXPECT_EQ(actors(1).frame_duration, 1000);
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

TEST_F(SceneSetUp, RoutinesThatNoSceneCalls) {
    scene.map_cursor = 5;
    actors(1).kind = 1;
    actors(2).kind = 2;
    // Clears the map cursor and slot 1 only, and rounds the code to the nearest integer with ties
    // to even: 2.5 gives 2, 3.5 gives 4.
    reset_scene_state(2.5f);
    EXPECT_EQ(scene.map_cursor, 0);
    EXPECT_EQ(actors(1).kind, 0);
    EXPECT_EQ(actors(2).kind, 2);
    EXPECT_EQ(scene.scene_code, 2);  // ties to even
    reset_scene_state(3.5f);
    EXPECT_EQ(scene.scene_code, 4);

    scene.map_cursor = 1;
    step_map_cursor();
    EXPECT_EQ(scene.map_cursor, 2);
    // The cursor wraps like a signed byte: 127 plus 1 gives -128.
    scene.map_cursor = 127;
    step_map_cursor();
    EXPECT_EQ(scene.map_cursor, -128);
}

// Image sets: a small PNG per table entry, loaded and freed by scene code.
class StageImages : public SceneSetUp {
protected:
    // Encodes one opaque red pixel. The assert stops the test if the file cannot be written.
    void write_png(const std::string& file) {
        std::vector<unsigned char> rgba = {255, 0, 0, 255};
        ASSERT_EQ(lodepng::encode(file, rgba, 1, 1), 0u);
    }
    // Names relative to the test's folder: the whole stored name is searched
    // for the scene code, so no other digits may stand in it.
    void name_entry(int n, const std::string& file) { images(n).file_name = file; }
};

// With code 1, names holding 1 or 0 load (handles below -1) and the others stay 0. A missing file
// gives -1, and blank or non-IMF names are never touched.
TEST_F(StageImages, ScanLoadsTheCodesSetAndFreesTheRest) {
    write_png("a10.imf");   // has a 0: every scene's set
    write_png("b1.imf");    // stage 1
    write_png("c2.imf");    // stage 2
    write_png("d-1.imf");   // the map
    write_png("e1.png");    // no IMF: never touched here
    name_entry(3, "a10.imf");
    name_entry(4, "b1.imf");
    name_entry(5, "c2.imf");
    name_entry(6, "d-1.imf");
    name_entry(7, "e1.png");
    name_entry(8, "x1.imf");  // missing file
    images(9).file_name = "";   // blank name

    float code = 1;
    load_stage_images(code);
    EXPECT_LT(images(3).handle, -1);
    EXPECT_LT(images(4).handle, -1);
    EXPECT_EQ(images(5).handle, 0);
    // "d-1" holds the digit 1, so it belongs to stage 1's set too.
    EXPECT_LT(images(6).handle, -1);
    EXPECT_EQ(images(7).handle, 0);
    EXPECT_EQ(images(8).handle, -1);
    EXPECT_EQ(images(9).handle, 0);
    // Saved to prove that code 2 keeps a10's handle rather than reloading it.
    const int32_t kept = images(3).handle;

    code = 2;
    load_stage_images(code);
    EXPECT_EQ(images(3).handle, kept) << "reloaded instead of kept";
    EXPECT_EQ(images(4).handle, 0) << "not freed";
    EXPECT_LT(images(5).handle, -1);
    EXPECT_EQ(images(6).handle, 0);
    EXPECT_EQ(images(8).handle, -1) << "a failed load stays -1";

    code = -1;
    load_stage_images(code);
    EXPECT_LT(images(6).handle, -1);
    EXPECT_EQ(images(5).handle, 0);
    EXPECT_EQ(images(4).handle, 0) << "b1 does not hold -1";
    EXPECT_LT(images(3).handle, -1);

    // The same non-zero code again skips the scan.
    images(6).handle = 0;
    load_stage_images(code);
    EXPECT_EQ(images(6).handle, 0);
    // The title always scans.
    code = 0;
    load_stage_images(code);
    EXPECT_LT(images(3).handle, -1);
    EXPECT_EQ(images(6).handle, 0);
    EXPECT_EQ(images(4).handle, 0);
    // Code 0 rescans even when repeated, so entry 3 is loaded again.
    images(3).handle = 0;
    load_stage_images(code);
    EXPECT_LT(images(3).handle, -1);
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

TEST_F(StageImages, StartStageSwitchesTheImageSet) {
    // start_stage switches the set: k2 loads for stage 2 and is freed for stage 1.
    write_png("k2.imf");
    name_entry(1, "k2.imf");
    start_stage(2);
    EXPECT_LT(images(1).handle, -1);
    start_stage(1);
    EXPECT_EQ(images(1).handle, 0);
}

}  // namespace
