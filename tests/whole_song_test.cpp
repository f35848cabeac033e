#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/data_model.h"
#include "core/progress_file.h"
#include "media/keyboard.h"
#include "media/sim_backend.h"
#include "media/sound.h"
#include "support/stage_harness.h"
#include "stages/chart_table.h"
#include "stages/scene_setup.h"

namespace {

constexpr double SONG_SECONDS = 112.0;  // the last response step, 884, is at 110.5 s
constexpr double MIXING_PERIOD = 1024.0 / 44100.0;

std::string progress_line(int entry) {
    std::ifstream file("comp.dat", std::ios::binary);
    std::string line;
    for (int i = 0; i <= entry; i++) std::getline(file, line);
    return line;
}

class WholeSong : public ::testing::Test {
protected:
    SimScope s;
    TempFolder folder;
    double song_time = 0;
    bool space_down = false;
    std::vector<int> cue_steps;  // beat steps at which cues fired

    void SetUp() override {
        write_holding_scripts();
        // The result actor counts up through frames 1 to 14 and holds on 15.
        for (int f = 1; f <= 14; f++) scripts(10, 1, f) = "fdt1fn";
        scripts(10, 1, 15) = "fdt1000fn";
        load_test_effects(100, 0.5);
        provide_all_music(SONG_SECONDS);
        read_chart_table();
        make_screen_page();
        scene.play_mode = 1;
        game_clock = 100.0;
        save_progress();  // an existing progress file of zeros
    }

    void press(int code) {
        key_down(code);
        update_step();
        key_up(code);
        update_step();
    }

    // From the title through the map into stage 1.
    void start_stage_one_from_the_title() {
        start_stage(0);
        update_step();
        press(SC_SPACE);
        update_step();  // the map's first step places the cursor on stage 1
        ASSERT_EQ(scene.scene_code, -1);
        ASSERT_EQ(scene.map_cursor, 1);
        for (int i = 0; i < 12; i++) update_step();
        key_down(SC_SPACE);
        update_step();
        key_up(SC_SPACE);
        ASSERT_EQ(scene.scene_code, 1);
        song_time = 0;
    }

    // Plays the song update step by update step; the play position moves in
    // whole mixing periods, as the audio library reports it.
    void play_song(bool press_on_response_steps) {
        int steps = 0;
        while (scene.phase == 0 && scene.scene_code == 1 && steps < 100000) {
            if (space_down) {
                key_up(SC_SPACE);
                space_down = false;
            } else if (press_on_response_steps && beat.response_step > 0 &&
                       beat.beat_step == beat.response_step && beat.hit_state == 0) {
                // Judgement in this step sees exactly the response step.
                key_down(SC_SPACE);
                space_down = true;
            }
            song_time += 0.016;
            set_music_position(std::floor(song_time / MIXING_PERIOD) * MIXING_PERIOD);
            const int16_t cue_index = beat.cue_index;
            update_step();
            if (scene.scene_code == 1 && scene.phase == 0 && beat.cue_index != cue_index) {
                cue_steps.push_back(beat.beat_step);
            }
            steps++;
        }
    }

    void expect_every_cue_on_its_chart_step() {
        ASSERT_EQ(cue_steps.size(), 35u);
        for (size_t i = 0; i < cue_steps.size(); i++) EXPECT_EQ(cue_steps[i], charts(1, i + 1)) << i;
    }
};

TEST_F(WholeSong, PressingOnEveryResponseStepIsAPerfectRun) {
    start_stage_one_from_the_title();
    play_song(true);
    expect_every_cue_on_its_chart_step();
    EXPECT_EQ(scene.phase, 1);
    EXPECT_EQ(beat.hits, 35);
    EXPECT_EQ(progress(1), 10);
    EXPECT_EQ(progress_line(1), " 10 \r");
    EXPECT_EQ(progress_line(0), " 0 \r");
    EXPECT_EQ(actors(1).kind, 10);

    // Space skips the result count-up, the next Space leaves for the map,
    // which shows stage 1's perfect badge.
    // Frames last 1/12 s at 180 bpm: two update steps into frame 1.
    update_step();
    ASSERT_EQ(actors(1).frame, 1);
    key_down(SC_SPACE);
    update_step();
    EXPECT_EQ(actors(1).frame, 14);
    key_up(SC_SPACE);
    for (int i = 0; i < 20 && actors(1).frame < 15; i++) update_step();
    ASSERT_EQ(actors(1).frame, 15);
    for (int i = 0; i < 12; i++) update_step();
    press(SC_SPACE);
    EXPECT_EQ(scene.scene_code, -1);
    EXPECT_EQ(music_file(), "./tarvel/op.ogg");
    update_step();
    EXPECT_EQ(scene.map_cursor, 1);
    EXPECT_EQ(actors(6).action, 8);
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

TEST_F(WholeSong, NoPressesIsOneFailedAttempt) {
    start_stage_one_from_the_title();
    play_song(false);
    expect_every_cue_on_its_chart_step();
    EXPECT_EQ(scene.phase, 1);
    EXPECT_EQ(beat.hits, 0);
    EXPECT_EQ(progress(1), 1);
    EXPECT_EQ(progress_line(1), " 1 \r");
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

TEST_F(WholeSong, AutoPlayHitsEveryCueAndGradesNothing) {
    progress(1) = 6;
    save_progress();
    start_stage(0);
    start_stage(-1);
    update_step();
    key_down(SC_ENTER);
    update_step();
    key_up(SC_ENTER);
    ASSERT_EQ(scene.scene_code, 1);
    ASSERT_EQ(scene.auto_play, 1);
    song_time = 0;
    float hits_at_end = 0;
    int steps = 0;
    while (scene.scene_code == 1 && steps < 100000) {
        song_time += 0.016;
        set_music_position(std::floor(song_time / MIXING_PERIOD) * MIXING_PERIOD);
        hits_at_end = beat.hits;
        update_step();
        steps++;
    }
    EXPECT_EQ(hits_at_end, 35);
    EXPECT_EQ(scene.scene_code, -1);
    EXPECT_EQ(scene.auto_play, 0);
    EXPECT_EQ(progress(1), 6);
    EXPECT_EQ(progress_line(1), " 6 \r");
}

}  // namespace
