/*
 * Tests handle_input, which on each update reads one queued scan code into the key table and then
 * acts by scene phase. Phases 2 and -1 get menu commands with a double-tap window, and phase 1
 * gets a result-screen skip and exit. Phase 0 judges a Space press, or an auto-play hit, against
 * the beat's response step. Input pauses while actor 1 is in state 9 or 10. The fixture starts the
 * clock at 100, and step advances it 0.016 s before each call. Keys, controls, scene, beat,
 * space_hold_steps and the tap times are shared state, so looping tests reset them before each
 * case.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "actors/actor_table.h"
#include "core/data_model.h"
#include "media/keyboard.h"
#include "media/sim_backend.h"
#include "support/stage_harness.h"
#include "stages/input.h"
#include "stages/scene_setup.h"

namespace {

class Input : public ::testing::Test {
protected:
    SimScope s;
    TempFolder folder;
    void SetUp() override {
        write_holding_scripts();
        load_test_effects(100, 1.0);
        provide_all_music(60.0);
        make_screen_page();
        scene.play_mode = 1;
        // With the clock at 100, tap times reset to 0 lie 100 s back, far outside the 0.15 s
        // double-tap window.
        game_clock = 100.0;
    }
    void step() {
        // Each update adds 0.016 s, so two steps make 0.032 s and ten steps make 0.16 s, the gaps
        // the double-tap test measures.
        game_clock += 0.016;
        handle_input();
    }
    // A playing stage with two main actors whose response actions tell a
    // hit (2, 4) from a wrong press (3, 5).
    void playing_stage() {
        // The judgement test expects each actor's action to read 1 after this spawn whenever a
        // press judges nothing.
        spawn_actor(1, 480, 540, 2, 1, 0);
        spawn_actor(2, 480, 540, 2, 1, 0);
        actors(1).hit_action = 2;
        actors(1).wrong_action = 3;
        actors(2).hit_action = 4;
        actors(2).wrong_action = 5;
        // These are the effect numbers the tests check with effect_playing for a hit and for a
        // wrong press.
        beat.hit_sound = 19;
        beat.wrong_sound = 21;
        scene.phase = 0;
        scene.scene_code = 1;
    }
};

// The three queued codes come out one per step: Space is down after the first step, both keys are
// up after the second, and Left is down after the third.
TEST_F(Input, OneScanCodePerUpdateStep) {
    scene.phase = 2;
    key_down(SC_SPACE);
    key_up(SC_SPACE);
    key_down(SC_LEFT);
    step();
    EXPECT_EQ(keys(SC_SPACE), 1);
    EXPECT_EQ(controls.menu_command, 2);
    step();
    EXPECT_EQ(keys(SC_SPACE), 0);
    EXPECT_EQ(keys(SC_LEFT), 0);
    step();
    EXPECT_EQ(keys(SC_LEFT), 1);
    EXPECT_EQ(controls.menu_command, -1);
    // An empty queue repeats the last code: the key stays down.
    step();
    EXPECT_EQ(keys(SC_LEFT), 1);
    EXPECT_EQ(controls.menu_command, -1);
}

// While actor 1 is in state 9 or 10, the queue is not read and the keys and command stay put, yet
// input_now still takes the clock. The first step after the state returns to 0 applies the waiting
// Space press.
TEST_F(Input, ActorOneInState9Or10SuspendsInput) {
    for (int16_t state : {9, 10}) {
        SCOPED_TRACE(state);
        reset_keyboard();
        keys.clear();
        space_hold_steps = 0;
        scene.phase = 2;
        spawn_actor(11, 480, 540, 2, 1, 0);
        actors(1).state = state;
        // Presetting -4 means an unchanged command shows that no menu handling ran.
        controls.menu_command = -4;
        key_down(SC_SPACE);
        step();
        step();
        EXPECT_EQ(keys(SC_SPACE), 0);
        EXPECT_EQ(controls.menu_command, -4);
        EXPECT_EQ(input_now, static_cast<float>(game_clock)) << "the time is still taken";
        actors(1).state = 0;
        step();
        EXPECT_EQ(keys(SC_SPACE), 1) << "the queued code waits for the resume";
        EXPECT_EQ(controls.menu_command, 2);
    }
}

TEST_F(Input, MenuCommandTheLaterKeyWins) {
    struct Case {
        std::vector<int> down;
        int command;
    };
    // Keys are checked in the order Left, Right, Up, Down, Space, Enter, each overwriting the
    // command. Left with Right gives Right's -2, and Down with Space gives Space's 2.
    const std::vector<Case> cases = {
        {{}, 0},
        {{SC_LEFT}, -1},
        {{SC_RIGHT}, -2},
        {{SC_LEFT, SC_RIGHT}, -2},
        {{SC_UP}, -3},
        {{SC_DOWN}, -4},
        {{SC_UP, SC_DOWN}, -4},
        {{SC_SPACE}, 2},
        {{SC_DOWN, SC_SPACE}, 2},
        {{SC_ENTER}, 1},
        {{SC_SPACE, SC_ENTER}, 1},
        {{SC_LEFT, SC_ENTER}, 1},
    };
    for (int phase : {2, -1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << " case " << &c - cases.data());
            keys.clear();
            space_hold_steps = 0;
            // Zeroing the tap times and the hold count makes every case a fresh first press,
            // outside any window left by the previous case.
            tap_time_left = tap_time_right = tap_time_up = tap_time_down = tap_time_space = tap_time_enter = 0;
            scene.phase = static_cast<int16_t>(phase);
            for (int k : c.down) keys(k) = 1;
            // No case expects 9, so each case proves the command was overwritten, with 0 when no
            // key is down.
            controls.menu_command = 9;
            step();
            EXPECT_EQ(controls.menu_command, c.command);
        }
    }
    // A playing stage and the result screen leave the command alone.
    scene.phase = 0;
    controls.menu_command = 0;
    keys(SC_LEFT) = 1;
    step();
    EXPECT_EQ(controls.menu_command, 0);
}

// space_hold_steps counts the steps Space is held and drops to 0 on release. Only the step where
// it reaches 1 gives command 2, while Left gives -1 on every one of its 20 held steps.
TEST_F(Input, SpaceCommandsOnlyOnTheFirstStepOfAPressArrowsRepeat) {
    scene.phase = 2;
    key_down(SC_SPACE);
    step();
    EXPECT_EQ(controls.menu_command, 2);
    EXPECT_EQ(space_hold_steps, 1);
    step();
    EXPECT_EQ(controls.menu_command, 0);
    EXPECT_EQ(space_hold_steps, 2);
    step();
    EXPECT_EQ(space_hold_steps, 3);
    key_up(SC_SPACE);
    step();
    EXPECT_EQ(space_hold_steps, 0);
    EXPECT_EQ(controls.menu_command, 0);

    key_down(SC_LEFT);
    for (int i = 0; i < 20; i++) {
        step();
        EXPECT_EQ(controls.menu_command, -1) << i;
    }
}

TEST_F(Input, SecondPressOfAQuickDoubleTapGivesNoCommandAtFirst) {
    scene.phase = 2;
    // Left: a press of three steps, a release, a new press two steps later.
    key_down(SC_LEFT);
    step();
    EXPECT_EQ(controls.menu_command, -1);
    step();
    step();
    key_up(SC_LEFT);
    step();
    step();
    // The new press comes two steps (0.032 s) after the release, inside the 0.15 s window. Its
    // first step gives 0, and only the next step gives -1.
    key_down(SC_LEFT);
    step();
    EXPECT_EQ(controls.menu_command, 0) << "second press of a double tap";
    step();
    EXPECT_EQ(controls.menu_command, -1) << "held on: a new press";
    key_up(SC_LEFT);
    step();

    // Space: the second press of a double tap gives no command at all.
    key_down(SC_SPACE);
    step();
    EXPECT_EQ(controls.menu_command, 2);
    key_up(SC_SPACE);
    step();
    step();
    key_down(SC_SPACE);
    step();
    EXPECT_EQ(controls.menu_command, 0);
    step();
    EXPECT_EQ(controls.menu_command, 0);
    key_up(SC_SPACE);
    step();

    // A press after the window (more than 0.15 s after the release) is an
    // ordinary one.
    key_down(SC_RIGHT);
    step();
    key_up(SC_RIGHT);
    step();
    for (int i = 0; i < 10; i++) step();  // 0.16 s
    key_down(SC_RIGHT);
    step();
    EXPECT_EQ(controls.menu_command, -2);
    key_up(SC_RIGHT);
    step();

    // A long press opens no window.
    key_down(SC_DOWN);
    // Thirty steps hold Down for 0.48 s; the press right after this release still gives -4 at
    // once.
    for (int i = 0; i < 30; i++) step();
    key_up(SC_DOWN);
    step();
    key_down(SC_DOWN);
    step();
    EXPECT_EQ(controls.menu_command, -4);
}

TEST_F(Input, JudgementAgainstResponseStep104) {
    struct Case {
        int beat_step;
        int hit_state_before;
        bool hit, wrong;
    };
    // With the response at 104, a fresh press at 103, 104 or 105 is a hit, and one at 102 or 106
    // is wrong. Hit state 1 mutes 104 and 105 but not 102 or 106, -7 mutes 104, and -1 at 110
    // gives nothing.
    const std::vector<Case> cases = {
        {102, 0, false, true}, {103, 0, true, false}, {104, 0, true, false}, {105, 0, true, false},
        {106, 0, false, true}, {104, 1, false, false}, {105, 1, false, false}, {106, 1, false, true},
        {102, 1, false, true}, {104, -7, false, false}, {110, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "beat step " << c.beat_step << " hit state " << c.hit_state_before);
        reset_keyboard();
        keys.clear();
        space_hold_steps = 0;
        stop_all_sounds();
        clear_actors();
        playing_stage();
        beat.response_step = 104;
        beat.beat_step = static_cast<int16_t>(c.beat_step);
        beat.hit_state = static_cast<int16_t>(c.hit_state_before);
        beat.hits = 5;
        key_down(SC_SPACE);
        step();
        EXPECT_EQ(beat.hits, c.hit ? 6 : 5);
        EXPECT_EQ(effect_playing(19), c.hit);
        EXPECT_EQ(effect_playing(21), c.wrong);
        // A hit sets hit state 1 and a wrong press sets -7; otherwise it is left. For example,
        // case {106, 1} ends at -7 with actions 3 and 5.
        int expected_state = c.hit ? 1 : (c.wrong ? -7 : c.hit_state_before);
        EXPECT_EQ(beat.hit_state, expected_state);
        EXPECT_EQ(actors(1).action, c.hit ? 2 : (c.wrong ? 3 : 1));
        EXPECT_EQ(actors(2).action, c.hit ? 4 : (c.wrong ? 5 : 1));
        // Holding Space judges nothing more.
        const float hits = beat.hits;
        // Clearing hit state would let any new judgement show, so unchanged values prove the held
        // key judges nothing.
        beat.hit_state = 0;
        step();
        EXPECT_EQ(beat.hits, hits);
        EXPECT_EQ(beat.hit_state, 0);
        key_up(SC_SPACE);
        step();
    }
}

TEST_F(Input, BeforeTheFirstCueStepsZeroAndOneAreHits) {
    for (int b : {0, 1, 2}) {
        SCOPED_TRACE(b);
        reset_keyboard();
        keys.clear();
        space_hold_steps = 0;
        clear_actors();
        playing_stage();
        // With the beat record cleared, b = 0 or 1 gives hits 1 and hit state 1, while b = 2 gives
        // hits 0 and hit state -7.
        clear_record(beat);
        beat.beat_step = static_cast<int16_t>(b);
        key_down(SC_SPACE);
        step();
        EXPECT_EQ(beat.hits, b < 2 ? 1 : 0);
        EXPECT_EQ(beat.hit_state, b < 2 ? 1 : -7);
        key_up(SC_SPACE);
        step();
    }
}

TEST_F(Input, AutoPlayHitsOnlyOnTheExactResponseStep) {
    playing_stage();
    scene.auto_play = 1;
    beat.response_step = 104;
    key_down(SC_SPACE);
    // Space is held throughout, yet under auto-play steps 103 and 105 give no hit, though a press
    // there would hit.
    for (int b : {102, 103, 105}) {
        beat.beat_step = static_cast<int16_t>(b);
        step();
        EXPECT_EQ(beat.hits, 0) << b;
        EXPECT_EQ(beat.hit_state, 0) << "a press plays no part";
    }
    beat.beat_step = 104;
    step();
    EXPECT_EQ(beat.hits, 1);
    EXPECT_EQ(beat.hit_state, 1);
    EXPECT_EQ(actors(1).action, 2);
    EXPECT_TRUE(effect_playing(19));
    step();
    EXPECT_EQ(beat.hits, 1) << "one hit per cue";
    // No hit at step 0, before any cue.
    clear_record(beat);
    step();
    EXPECT_EQ(beat.hits, 0);
}

TEST_F(Input, ResultScreenSkipsAheadThenLeaves) {
    struct Case {
        int scene_code;
        float ending_flag, stage_6_code;
        int next_scene;
    };
    const std::vector<Case> cases = {
        {2, 0, 0, -1},    // an ordinary stage: back to the map
        {6, 0, 6, -3},    // the first clear of stage 6: the ending
        {6, 0, 17, -3},
        {6, 1, 6, -1},    // later clears go to the map
        {6, 0, 5, -1},    // not cleared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases.data());
        // Removing the file first keeps one left by an earlier ending case from passing the check
        // in a later map case.
        std::remove("comp.dat");
        reset_keyboard();
        keys.clear();
        space_hold_steps = 0;
        start_stage(0);
        clear_actors();
        spawn_actor(10, 480, 540, 2, 1, 1);
        scene.scene_code = static_cast<int8_t>(c.scene_code);
        scene.phase = 1;
        progress(0) = c.ending_flag;
        progress(6) = c.stage_6_code;
        // A press while actor 1 shows frame 3 jumps it to frame 14 and keeps the phase; a press at
        // frame 15 leaves the screen.
        actors(1).frame = 3;
        const double frame_start = actors(1).frame_start;
        key_down(SC_SPACE);
        step();
        EXPECT_EQ(actors(1).frame, 14);
        EXPECT_EQ(actors(1).frame_start, frame_start) << "timing untouched";
        EXPECT_EQ(scene.phase, 1);
        // The release between the presses is needed because Space commands only on the first step
        // of a press.
        key_up(SC_SPACE);
        step();
        actors(1).frame = 15;
        key_down(SC_SPACE);
        step();
        EXPECT_EQ(scene.scene_code, c.next_scene);
        const bool ending = c.next_scene == -3;
        // Only the ending sets progress(0) to 1; the map cases leave the flag as it was.
        EXPECT_EQ(progress(0), ending ? 1 : c.ending_flag);
        std::ifstream file("comp.dat", std::ios::binary);
        EXPECT_EQ(file.good(), ending) << "the progress file is written only before the ending";
        if (ending) {
            std::string first_line;
            std::getline(file, first_line);
            EXPECT_EQ(first_line, " 1 \r");
        }
        key_up(SC_SPACE);
        step();
    }
}

}  // namespace
