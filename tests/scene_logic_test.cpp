/*
 * Drives the scene logic one update step at a time through its simulated media backend. It checks
 * the title, the stage map, the beat clock with its cue, judgement and miss handling, the section
 * scripts of stages 1 and 2, and grading at song end. The SceneLogic fixture loads scripts,
 * effects, music and the chart table, then each test enters a scene with start_stage and advances
 * it with key_down/key_up, set_beat_step or set_music_position, each followed by update_step. Many
 * expectations rest on a one-step lag: one update computes the beat step, and only the following
 * update acts on it. Progress codes live in progress(n), stage charts in charts(row, column), and
 * actors(n) holds the sprite state the logic writes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "actors/actor_table.h"
#include "core/data_model.h"
#include "media/keyboard.h"
#include "media/sim_backend.h"
#include "media/sound.h"
#include "support/stage_harness.h"
#include "stages/chart_table.h"
#include "stages/input.h"
#include "stages/scene_logic.h"
#include "stages/scene_setup.h"

namespace {

// Opens the bare name relative to the current directory; the song-end tests use it to see whether
// comp.dat was written.
bool file_exists_here(const char* name) { return std::ifstream(name).good(); }

class SceneLogic : public ::testing::Test {
protected:
    // s exposes the simulated backend: s.sim.slept adds up the pauses the logic requests and
    // s.sim.errors collects reported errors, and tests read both.
    SimScope s;
    TempFolder folder;
    void SetUp() override {
        write_holding_scripts();
        load_test_effects(100, 1.0);
        provide_all_music(120.0);
        read_chart_table();
        make_screen_page();
        // Stage scripts run only in play mode 1 (see StageScriptsRunOnlyInPlayModeOne), so tests
        // that want mode 2 overwrite this after SetUp.
        scene.play_mode = 1;
        // A restarted action records game_clock in frame_start, so tests detect a restart on a
        // step by comparing frame_start with game_clock.
        game_clock = 100.0;
    }
    // A press seen by the next update step, released after it.
    void press_space_step() {
        key_down(SC_SPACE);
        update_step();
        key_up(SC_SPACE);
        update_step();
    }
    // Walks the music through each beat step from..to. Each takes two update
    // steps: the first computes the beat step, the second is the first whose
    // judgement, section change and stage script see it.
    void walk(int from, int to) {
        for (int b = from; b <= to; b++) {
            set_beat_step(b);
            update_step();
            update_step();
        }
    }
    // Lets a key's double-tap window close, so the next press is an ordinary one.
    void idle() {
        for (int i = 0; i < 20; i++) update_step();
    }
    void clear_chart_row(int row) {
        // A zero entry ends a chart (LockStaysWhenTheChartIsUsedUp sees next_cue_step 0 after its
        // only cue). Clearing columns 1 to 200 therefore leaves the stage with no cues, and
        // section tests can jump the clock anywhere without judgement or misses.
        for (int c = 1; c <= 200; c++) charts(row, c) = 0;
    }
    void map_from_title() {
        // Entering the map straight from the title makes the first map step place the cursor on
        // stage 1.
        start_stage(0);
        start_stage(-1);
        update_step();  // places the cursor
    }
};

// ---- Title and map ----

TEST_F(SceneLogic, TitleSpaceStartsTheMapWithTheTitleStreamPlayingOn) {
    start_stage(0);
    const float stream = music_handle;
    // Positions move in whole mixing periods, so 2.05 s reads as 88 periods, about 2.043 s. At 180
    // bpm a beat step is 1/12 s, which gives step 24.
    set_music_position(2.05);
    update_step();
    // The camera spans a 960 by 540 view from the origin.
    EXPECT_EQ(camera.left, 0);
    EXPECT_EQ(camera.top, 0);
    EXPECT_EQ(camera.right, 959);
    EXPECT_EQ(camera.bottom, 539);
    EXPECT_EQ(beat.next_cue_step, 84);
    EXPECT_EQ(beat.beat_step, 24);  // 2.04 s at 180 bpm
    // No other key has an effect on the title.
    for (int k : {SC_LEFT, SC_ENTER, SC_DOWN}) {
        key_down(k);
        update_step();
        key_up(k);
        update_step();
        EXPECT_EQ(scene.scene_code, 0);
    }
    // Space is pressed and left held down for the rest of the test.
    key_down(SC_SPACE);
    update_step();
    EXPECT_EQ(scene.scene_code, -1);
    EXPECT_EQ(scene.phase, 2);
    // Same handle, still playing, position still near 2.05 s: the map takes over the title stream
    // without restarting it.
    EXPECT_EQ(music_handle, stream);
    EXPECT_NE(sound_is_playing(to_long(music_handle)), 0);
    EXPECT_NEAR(sound_position(to_long(music_handle)), 2.05, 0.05);
    // The beat clock of the same call already ran on the map's state.
    EXPECT_EQ(beat.beat_step, 24);
    EXPECT_EQ(scene.map_cursor, 0);
    // Space still held: the map's first step places the cursor, and the held
    // press does not start a stage on the steps after it.
    for (int i = 0; i < 5; i++) update_step();
    EXPECT_EQ(scene.scene_code, -1);
    EXPECT_EQ(scene.map_cursor, 1);
}

TEST_F(SceneLogic, MapFirstStepPlacesTheCursorThenTheViewGlides) {
    start_stage(0);
    start_stage(-1);
    key_down(SC_LEFT);
    // slept is compared after the step to show that the first map step reads no key, so no 0.2 s
    // pause and no sound 14.
    const double slept = s.sim.slept;
    update_step();
    EXPECT_EQ(scene.map_cursor, 1) << "coming from the title: stage 1";
    EXPECT_EQ(s.sim.slept, slept) << "the first step takes no key";
    EXPECT_FALSE(effect_playing(14));
    key_up(SC_LEFT);
    update_step();
    // Actor 1's x follows 1027 - 550 * cursor: cursor 1 gives 477 here, and cursor 2 gives -73
    // below.
    EXPECT_EQ(actors(1).pos_x, 477);
    const float top = camera.top;
    for (int i = 0; i < 20; i++) update_step();
    // Twenty steps later camera.top has fallen below its first value, so the view moves gradually
    // rather than jumping.
    EXPECT_LT(camera.top, top);

    // Back from stage 2: the cursor is on stage 2.
    start_stage(2);
    start_stage(-1);
    update_step();
    EXPECT_EQ(scene.map_cursor, 2);
    update_step();
    EXPECT_EQ(actors(1).pos_x, -73);
}

TEST_F(SceneLogic, LeftAndRightToggleWithAPauseAndSound14) {
    map_from_title();
    struct Case {
        int key, cursor_after;
    };
    // With two stages either key toggles the cursor: from 1 it goes to 2, and from 2 back to 1.
    const std::vector<Case> cases = {{SC_LEFT, 2}, {SC_LEFT, 1}, {SC_RIGHT, 2}, {SC_RIGHT, 1}};
    for (const Case& c : cases) {
        stop_all_sounds();
        const double slept = s.sim.slept;
        key_down(c.key);
        update_step();
        EXPECT_EQ(scene.map_cursor, c.cursor_after);
        // Each cursor move costs exactly 0.2 s of simulated pause.
        EXPECT_NEAR(s.sim.slept - slept, 0.2, 1e-9);
        EXPECT_TRUE(effect_playing(14));
        key_up(c.key);
        update_step();
        EXPECT_EQ(actors(1).pos_x, 1027 - 550 * c.cursor_after);
        // Closes the double-tap window so the next case's press counts as an ordinary one.
        idle();
    }
}

TEST_F(SceneLogic, SpaceStartsTheStageAndItsScriptRunsInTheSameStep) {
    map_from_title();
    const double slept = s.sim.slept;
    const int confirms = effect_play_count(39);
    key_down(SC_SPACE);
    update_step();
    EXPECT_EQ(scene.scene_code, 1);
    EXPECT_EQ(scene.phase, 0);
    EXPECT_EQ(scene.auto_play, 0);
    // Starting a stage pauses 0.3 s, longer than a cursor move.
    EXPECT_NEAR(s.sim.slept - slept, 0.3, 1e-9);
    // Played, then cut by the stage's set-up.
    EXPECT_EQ(effect_play_count(39), confirms + 1);
    EXPECT_EQ(music_file(), "./tarvel/tarvel1.ogg");
    EXPECT_NE(sound_is_playing(to_long(music_handle)), 0);
    EXPECT_EQ(beat.next_cue_step, 84);
    EXPECT_EQ(beat.hit_sound, 19);
    EXPECT_EQ(beat.response_interval, 4);
    EXPECT_EQ(actors(1).kind, 1);
}

TEST_F(SceneLogic, EnterStartsAutoPlayOnlyFromAClearedStage) {
    struct Case {
        float code;
        bool starts;
    };
    // Codes 6 and 10 start the stage in auto play with the 0.3 s pause; codes 5 and 0 stay on the
    // map with no pause.
    for (const Case& c : std::vector<Case>{{5, false}, {6, true}, {10, true}, {0, false}}) {
        SCOPED_TRACE(c.code);
        // Set before map_from_title so the map reads the code as it is entered.
        progress(1) = c.code;
        map_from_title();
        idle();
        const double slept = s.sim.slept;
        const int confirms = effect_play_count(39);
        key_down(SC_ENTER);
        update_step();
        key_up(SC_ENTER);
        EXPECT_EQ(scene.scene_code, c.starts ? 1 : -1);
        EXPECT_EQ(scene.auto_play, c.starts ? 1 : 0);
        EXPECT_NEAR(s.sim.slept - slept, c.starts ? 0.3 : 0.0, 1e-9);
        EXPECT_EQ(effect_play_count(39), confirms) << "Enter plays no confirm sound";
        update_step();
    }
}

TEST_F(SceneLogic, NextStageMarker) {
    struct Case {
        int cursor;
        float here, next;
        int action;
    };
    // In every case, marker actor 5 takes action 6 when the cursor's stage has code 5 or more and
    // the next stage has code 0, and action 7 otherwise.
    const std::vector<Case> cases = {
        {1, 5, 0, 6}, {1, 4, 0, 7}, {1, 5, 1, 7}, {1, 10, 0, 6}, {2, 6, 0, 6}, {2, 2, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases.data());
        // Cleared each case so codes set by the previous case do not remain.
        progress.clear();
        progress(c.cursor) = c.here;
        progress(c.cursor + 1) = c.next;
        map_from_title();
        // Sets the cursor directly instead of moving it with keys and their pauses.
        scene.map_cursor = static_cast<int8_t>(c.cursor);
        update_step();
        EXPECT_EQ(actors(5).action, c.action);
        // Once shown it stays without restarting.
        const double start = actors(5).frame_start;
        update_step();
        EXPECT_EQ(actors(5).action, c.action);
        EXPECT_EQ(actors(5).frame_start, start);
    }
}

TEST_F(SceneLogic, PerfectBadgeForEachCodeAndPlayMode) {
    struct Case {
        float code;
        int play_mode;
        bool shown;
    };
    // Badge actor 6 shows (action 8) for code 10 in mode 1, codes 12 and 13 in mode 2, and 17 in
    // both; otherwise it shows action 7.
    const std::vector<Case> cases = {
        {6, 1, false},   {6, 2, false},  {10, 1, true},  {10, 2, false}, {12, 1, false},
        {12, 2, true},   {13, 1, false}, {13, 2, true},  {17, 1, true},  {17, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " mode " << c.play_mode);
        progress(1) = c.code;
        scene.play_mode = static_cast<int16_t>(c.play_mode);
        map_from_title();
        // Frame 1 holds over three steps, so the badge does not animate.
        for (int i = 0; i < 3; i++) {
            update_step();
            EXPECT_EQ(actors(6).action, c.shown ? 8 : 7);
            EXPECT_EQ(actors(6).frame, 1);
        }
    }
}

TEST_F(SceneLogic, PlayModeChoiceOnlyFromStageSixCodeFive) {
    // With code 4 at stage 6, actor 4 shows action 3 and Down leaves play mode 1. Code 5 below
    // switches actor 4 to action 4 and enables the choice.
    progress(6) = 4;
    map_from_title();
    key_down(SC_DOWN);
    update_step();
    key_up(SC_DOWN);
    update_step();
    EXPECT_EQ(scene.play_mode, 1);
    EXPECT_EQ(actors(4).action, 3);
    idle();

    progress(6) = 5;
    // One step lets the map read the changed code.
    update_step();
    EXPECT_EQ(actors(4).action, 4);
    key_down(SC_DOWN);
    update_step();
    key_up(SC_DOWN);
    // Checked before any further step: the mode changes on the press step itself.
    EXPECT_EQ(scene.play_mode, 2);
    EXPECT_EQ(actors(4).action, 5);
    update_step();
    key_down(SC_UP);
    update_step();
    key_up(SC_UP);
    EXPECT_EQ(scene.play_mode, 1);
    EXPECT_EQ(actors(4).action, 4);
    // The mode lasts into the stages.
    scene.play_mode = 2;
    start_stage(1);
    EXPECT_EQ(scene.play_mode, 2);
    // Stage 1 in mode 2 runs at 140 bpm.
    EXPECT_EQ(beat.bpm, 140);
}

TEST_F(SceneLogic, BackdropScrollsAndWraps) {
    map_from_title();
    const double x = actors(3).pos_x;
    update_step();
    EXPECT_EQ(actors(3).pos_x, x - 1);
    // -478 steps to -479, and the step after that wraps to 480.
    actors(3).pos_x = -478;
    update_step();
    EXPECT_EQ(actors(3).pos_x, -479);
    update_step();
    EXPECT_EQ(actors(3).pos_x, 480);
}

// ---- Beat clock, cue engine, judgement, miss ----

class StageOne : public SceneLogic {
protected:
    void SetUp() override {
        SceneLogic::SetUp();
        // One cue at 100 (response 104), the next at 116.
        charts(1, 1) = 100;
        charts(1, 2) = 116;
        // The zero ends the chart after two cues.
        charts(1, 3) = 0;
        start_stage(1);
    }
    void fire_first_cue() {
        walk(99, 100);
        // Response step 104 is cue 100 plus response interval 4; cue_index has moved on to chart
        // column 2.
        ASSERT_EQ(beat.response_step, 104);
        ASSERT_EQ(beat.cue_index, 2);
    }
};

TEST_F(StageOne, BeatClockFollowsTheMusicPosition) {
    // The position moves in mixing periods of 1024 frames at 44,100 Hz; a
    // beat step at 120 bpm is 0.125 s.
    constexpr double period = 1024.0 / 44100.0;
    struct Case {
        int periods;
        int step;
    };
    // Steps are the floor of seconds over 0.125: 6 periods is 0.139 s (step 1), 538 is 12.49 s
    // (99), 539 is 12.52 s (100), and 4000 is 92.88 s (743).
    for (const Case& c : std::vector<Case>{{0, 0}, {5, 0}, {6, 1}, {538, 99}, {539, 100}, {4000, 743}}) {
        set_music_position(c.periods * period);
        ASSERT_FLOAT_EQ(sound_position(to_long(music_handle)), static_cast<float>(c.periods * period));
        const int16_t before = beat.beat_step;
        update_step();
        EXPECT_EQ(beat.beat_step, c.step) << c.periods;
        // prev_beat_step keeps the beat step from before this update.
        EXPECT_EQ(beat.prev_beat_step, before);
    }
}

TEST_F(StageOne, PressesAroundResponseStep104) {
    struct Case {
        int at;
        bool hit;
    };
    // The hit window is the response step plus or minus one: 103 to 105 hit with hit_state 1,
    // while 102 and 106 are wrong with hit_state -7.
    for (const Case& c : std::vector<Case>{{102, false}, {103, true}, {104, true}, {105, true}, {106, false}}) {
        SCOPED_TRACE(c.at);
        // Restarting the stage each case resets hits and any lock from the previous case.
        start_stage(1);
        fire_first_cue();
        walk(101, c.at);
        // Stopped first so effect_playing(19) reflects this press; in section 1, sound 19 serves
        // as both the hit and the wrong sound.
        stop_all_sounds();
        press_space_step();
        EXPECT_EQ(beat.hits, c.hit ? 1 : 0);
        EXPECT_EQ(beat.hit_state, c.hit ? 1 : -7);
        EXPECT_TRUE(effect_playing(19));
        // Section 1: actor 1 hit and wrong action 2; actor 2 has no hit
        // action and stays in its cue action 2, or wrong action 3.
        EXPECT_EQ(actors(1).action, 2);
        EXPECT_EQ(actors(2).action, c.hit ? 2 : 3);
    }
}

TEST_F(StageOne, WrongPressLocksForSevenChangesOfTheBeatStep) {
    fire_first_cue();
    walk(101, 102);
    press_space_step();
    ASSERT_EQ(beat.hit_state, -7);
    // Each change of the beat step adds one to hit_state, so -7 at 102 reaches 0 at 109. The press
    // at 105, with hit_state -4, changes nothing.
    for (int b = 103; b <= 109; b++) {
        set_beat_step(b);
        update_step();
        EXPECT_EQ(beat.hit_state, -7 + (b - 102)) << b;
        if (b == 105) {
            // Locked: a press does nothing, not even a wrong sound.
            stop_all_sounds();
            press_space_step();
            EXPECT_FALSE(effect_playing(19));
            EXPECT_EQ(beat.hit_state, -4);
            EXPECT_EQ(beat.hits, 0);
        }
    }
    // Unlocked: a press far from the response step is wrong again.
    press_space_step();
    EXPECT_EQ(beat.hit_state, -7);
    // The next cue unlocks it at once.
    walk(110, 115);
    EXPECT_EQ(beat.hit_state, -1);
    walk(116, 116);
    EXPECT_EQ(beat.hit_state, 0);
    EXPECT_EQ(beat.response_step, 120);
}

TEST_F(StageOne, LockStaysWhenTheChartIsUsedUp) {
    // Leaves 100 as the only cue.
    charts(1, 2) = 0;
    fire_first_cue();
    walk(101, 110);
    press_space_step();
    // Thirty more changes after the wrong press at 110 still leave -7, since no cue comes to
    // unlock it.
    walk(111, 140);
    EXPECT_EQ(beat.hit_state, -7);
    EXPECT_EQ(beat.next_cue_step, 0);
    EXPECT_EQ(beat.cue_index, 2);
}

TEST_F(StageOne, SkippedChartStepsFireAtTheNextChange) {
    walk(99, 99);
    walk(103, 103);  // the clock jumps over 100
    EXPECT_EQ(beat.cue_index, 2);
    // 103 plus 4: the response is counted from the step at which the cue fired, not from its chart
    // step.
    EXPECT_EQ(beat.response_step, 107);

    // Two cues within one beat step fire on two successive changes.
    start_stage(1);
    // Two chart entries at the same step 100.
    charts(1, 2) = 100;
    charts(1, 3) = 0;
    walk(99, 100);
    EXPECT_EQ(beat.response_step, 104);
    update_step();  // same beat step: nothing more
    EXPECT_EQ(beat.cue_index, 2);
    walk(101, 101);
    EXPECT_EQ(beat.cue_index, 3);
    EXPECT_EQ(beat.response_step, 105);

    // At most one cue per change, however far the clock jumps.
    start_stage(1);
    // The chart is now 100 and 110; jumping from 99 to 120 fires only the cue at 100 (response
    // 124), and the next change, 121, fires 110 (response 125).
    charts(1, 2) = 110;
    walk(99, 99);
    walk(120, 120);
    EXPECT_EQ(beat.cue_index, 2);
    EXPECT_EQ(beat.response_step, 124);
    walk(121, 121);
    EXPECT_EQ(beat.cue_index, 3);
    EXPECT_EQ(beat.response_step, 125);
}

TEST_F(StageOne, MissActionsAtResponseStepPlusTwo) {
    // Section 3 gives actor 2 cue action 9 and miss action 13.
    charts(1, 1) = 300;
    charts(1, 2) = 0;
    start_stage(1);
    walk(299, 300);
    ASSERT_EQ(beat.response_step, 304);
    EXPECT_EQ(actors(2).action, 9);
    walk(301, 305);
    EXPECT_EQ(actors(2).action, 9);
    const int16_t actor_1_action = actors(1).action;
    // 306 is response step 304 plus 2.
    set_beat_step(306);
    update_step();
    EXPECT_EQ(actors(2).action, 13);
    EXPECT_EQ(actors(2).frame_start, game_clock);
    const double missed_at = game_clock;
    update_step();
    update_step();
    EXPECT_EQ(actors(2).frame_start, missed_at) << "restarted on a later step of the same beat step";
    EXPECT_EQ(actors(1).action, actor_1_action) << "actor 1's miss action is 0 here";
    // Only the beat step response + 2 itself: later steps leave actor 2 be.
    set_actor_action(actors(2), 8);
    walk(307, 310);
    EXPECT_EQ(actors(2).action, 8);

    // A clock that jumps over response + 2 plays no miss.
    start_stage(1);
    walk(299, 300);
    // The clock goes 300, 305, 307 and never shows 306.
    walk(305, 305);
    walk(307, 308);
    EXPECT_EQ(actors(2).action, 9);

    // With the hit made there is no miss.
    start_stage(1);
    walk(299, 300);
    walk(301, 304);
    // The press lands on step 304 itself and counts as a hit.
    press_space_step();
    ASSERT_EQ(beat.hits, 1);
    walk(305, 307);
    EXPECT_NE(actors(2).action, 13);
}

TEST_F(StageOne, NoMissBeforeTheFirstCue) {
    charts(1, 1) = 300;
    start_stage(1);
    // Step 2 equals response_step 0 plus 2, so this also checks that a zero response step plays no
    // miss.
    for (int b = 0; b <= 20; b++) {
        walk(b, b);
        EXPECT_EQ(beat.response_step, 0);
        EXPECT_EQ(actors(1).action, 1);
        EXPECT_EQ(actors(2).action, 1);
    }
}

// ---- Stage 1's sections ----

TEST_F(SceneLogic, StageOneSectionBoundaries) {
    struct Boundary {
        int at;
        int old_home_1, old_home_2, new_home_1, new_home_2, next_end;
    };
    // Each row gives a boundary step E, the home actions of actors 1 and 2 before and after it,
    // and the section end that follows.
    const std::vector<Boundary> boundaries = {
        {193, 1, 1, 14, 10, 257}, {257, 14, 10, 3, 8, 513}, {513, 3, 8, 14, 11, 577},
        {577, 14, 11, 7, 4, 801}, {801, 7, 4, 14, 12, 1001},
    };
    clear_chart_row(1);
    start_stage(1);
    for (const Boundary& b : boundaries) {
        SCOPED_TRACE(b.at);
        // One step before the boundary, section_end already reads E and nothing has restarted.
        set_beat_step(b.at - 1);
        update_step();
        update_step();
        EXPECT_EQ(beat.section_end, b.at);
        EXPECT_NE(actors(1).frame_start, game_clock) << "no restart before the boundary";

        set_beat_step(b.at);
        update_step();  // the beat step changes to E in this step's clock
        update_step();  // first step that sees E: the old home actions
        EXPECT_EQ(actors(1).action, b.old_home_1);
        EXPECT_EQ(actors(2).action, b.old_home_2);
        EXPECT_EQ(actors(1).frame_start, game_clock);
        EXPECT_EQ(actors(1).home_action, b.new_home_1);
        EXPECT_EQ(actors(2).home_action, b.new_home_2);
        update_step();  // later steps of E: the new home actions
        EXPECT_EQ(actors(1).action, b.new_home_1);
        EXPECT_EQ(actors(2).action, b.new_home_2);
        EXPECT_EQ(actors(2).frame_start, game_clock);

        set_beat_step(b.at + 1);
        update_step();  // still sees E
        update_step();  // first step that sees E + 1: one more restart
        EXPECT_EQ(actors(1).frame_start, game_clock);
        EXPECT_EQ(beat.section_end, b.next_end);
        update_step();
        EXPECT_NE(actors(1).frame_start, game_clock) << "animates from here on";
        EXPECT_EQ(actors(1).action, b.new_home_1);
    }
}

TEST_F(SceneLogic, StageOneSectionSoundsAndActions) {
    struct Case {
        int at, cue, hit, wrong;
        std::vector<int> a1, a2;  // home, cue, wrong, miss (hit checked apart)
    };
    // Each at lies inside one of stage 1's six sections (193, 257, 513, 577 and 801 are the
    // boundaries), with sound ids and the home, cue, wrong and miss actions of both actors there.
    const std::vector<Case> cases = {
        {100, 1, 19, 19, {1, 0, 2, 0}, {1, 2, 3, 0}},   {200, 1, 19, 19, {14, 0, 0, 0}, {10, 0, 0, 0}},
        {300, 2, 20, 19, {3, 0, 0, 0}, {8, 9, 13, 13}}, {520, 1, 19, 19, {14, 0, 0, 0}, {11, 0, 0, 0}},
        {600, 3, 13, 21, {7, 0, 11, 11}, {4, 5, 7, 7}}, {900, 1, 19, 19, {14, 0, 0, 0}, {12, 0, 0, 0}},
    };
    clear_chart_row(1);
    start_stage(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // walk jumps the clock straight to at; the sections in between still apply on the way.
        walk(c.at, c.at);
        update_step();
        EXPECT_EQ(beat.cue_sound, c.cue);
        EXPECT_EQ(beat.hit_sound, c.hit);
        EXPECT_EQ(beat.wrong_sound, c.wrong);
        EXPECT_EQ(beat.response_interval, 4);
        EXPECT_EQ(beat.bpm, 120);
        const Actor& a1 = actors(1);
        const Actor& a2 = actors(2);
        EXPECT_EQ((std::vector<int>{a1.home_action, a1.cue_action, a1.wrong_action, a1.miss_action}), c.a1);
        EXPECT_EQ((std::vector<int>{a2.home_action, a2.cue_action, a2.wrong_action, a2.miss_action}), c.a2);
    }
    // Sections 5 and 6 place actor 2.
    walk(600, 600);
    EXPECT_EQ(actors(2).pos_x, 180);
    EXPECT_EQ(actors(2).layer, 3);
    EXPECT_EQ(actors(2).hit_action, 6);
    walk(900, 900);
    EXPECT_EQ(actors(2).pos_x, 480);
    EXPECT_EQ(actors(2).layer, 1);
}

TEST_F(SceneLogic, StageOneSectionFiveDrawsTheHitAction) {
    clear_chart_row(1);
    start_stage(1);
    walk(600, 600);
    // Resets hits and cue_index before every step, records actor 1's hit_action, and checks that
    // hit sound 20 goes with action 12 and sound 13 with any other.
    auto draw = [&](float hits, int16_t cue_index, int steps) {
        std::multiset<int> seen;
        for (int i = 0; i < steps; i++) {
            beat.hits = hits;
            beat.cue_index = cue_index;
            update_step();
            seen.insert(actors(1).hit_action);
            EXPECT_EQ(beat.hit_sound, actors(1).hit_action == 12 ? 20 : 13);
        }
        return seen;
    };
    // With 23 hits by cue 28, action 12 comes up roughly half the time over 400 steps (more than
    // 140, fewer than 260), and each of 8, 9 and 10 more than 20 times.
    std::multiset<int> late = draw(23, 28, 400);
    EXPECT_GT(late.count(12), 140u);
    EXPECT_LT(late.count(12), 260u);
    for (int a : {8, 9, 10}) EXPECT_GT(late.count(a), 20u) << a;
    // One cue later, or one hit fewer, never gives 12, and only 8 to 10 appear.
    std::multiset<int> too_late = draw(23, 29, 200);
    EXPECT_EQ(too_late.count(12), 0u);
    std::multiset<int> few = draw(22, 28, 200);
    EXPECT_EQ(few.count(12), 0u);
    for (int a : few) EXPECT_TRUE(a >= 8 && a <= 10) << a;

    // Actor 1 comes forward while in hit action 12.
    set_actor_action(actors(1), 12);
    update_step();
    EXPECT_EQ(actors(1).layer, 4);
    set_actor_action(actors(1), 9);
    update_step();
    EXPECT_EQ(actors(1).layer, 2);

    // Section 6 keeps section 5's hit action up to 30 hits, then 13.
    walk(900, 900);
    beat.hits = 30;
    const int16_t left = actors(1).hit_action;
    update_step();
    EXPECT_EQ(actors(1).hit_action, left);
    beat.hits = 31;
    update_step();
    EXPECT_EQ(actors(1).hit_action, 13);
}

TEST_F(SceneLogic, StageScriptsRunOnlyInPlayModeOne) {
    scene.play_mode = 2;
    start_stage(1);
    // Covers section 1 and the boundary at 193 in mode 2: no cue is ever loaded, bpm stays 140,
    // and the response interval stays 0.
    walk(0, 200);
    EXPECT_EQ(beat.next_cue_step, 0);
    EXPECT_EQ(beat.cue_index, 1);
    EXPECT_EQ(beat.bpm, 140);
    EXPECT_EQ(beat.response_interval, 0);
}

// ---- Stage 2 ----

class StageTwo : public SceneLogic {
protected:
    void SetUp() override {
        SceneLogic::SetUp();
        clear_chart_row(2);
        start_stage(2);
    }
};

TEST_F(StageTwo, SectionsSetSoundsIntervalAndActions) {
    // Stage 2's first section ends at 256, uses cue sound 4 and hit sound 5, and has response
    // interval 8.
    walk(100, 100);
    EXPECT_EQ(beat.section_end, 256);
    EXPECT_EQ(beat.cue_sound, 4);
    EXPECT_EQ(beat.hit_sound, 5);
    EXPECT_EQ(beat.wrong_sound, 0);
    EXPECT_EQ(beat.response_interval, 8);
    EXPECT_EQ(actors(1).hit_action, 16);
    EXPECT_EQ(actors(2).cue_action, 15);
    EXPECT_EQ(actors(2).pos_x, 200);
    EXPECT_EQ(actors(2).layer, 3);
    walk(270, 270);
    EXPECT_EQ(beat.section_end, 287);
    EXPECT_EQ(beat.cue_sound, 0);
    EXPECT_EQ(actors(2).home_action, 35);
    EXPECT_EQ(actors(2).pos_x, 480);
    walk(400, 400);
    // The last section ends at 10000.
    EXPECT_EQ(beat.section_end, 10000);
    EXPECT_EQ(actors(1).home_action, 18);
    EXPECT_EQ(actors(2).pos_y, 340);
    EXPECT_EQ(actors(2).layer, 1);
    EXPECT_EQ(actors(3).layer, 0);
    std::set<int> cue_actions;
    // Over 100 steps actor 2's cue action is drawn from 18 and 19, and both appear.
    for (int i = 0; i < 100; i++) {
        update_step();
        cue_actions.insert(actors(2).cue_action);
    }
    EXPECT_EQ(cue_actions, (std::set<int>{18, 19}));
}

TEST_F(StageTwo, FirstEffectOnEvenHitsAboveThree) {
    struct Case {
        float hits;
        int action;
        bool spawned;
    };
    // The effect spawns only with actor 1 in action 16 and an even hit count above three: 4
    // spawns; 5 is odd, 2 is too few, and action 15 is the wrong action.
    for (const Case& c : std::vector<Case>{{4, 16, true}, {5, 16, false}, {2, 16, false}, {6, 15, false}}) {
        SCOPED_TRACE(c.hits);
        start_stage(2);
        walk(100, 100);
        set_actor_action(actors(1), c.action);
        beat.hits = c.hits;
        update_step();
        EXPECT_EQ(actors(4).kind, c.spawned ? 7 : 0);
        if (c.spawned) {
            EXPECT_EQ(actors(4).action, 1);
            EXPECT_EQ(actors(4).layer, 5);
            update_step();
            EXPECT_EQ(actors(5).kind, 0) << "one effect at a time";
        }
    }
}

TEST_F(StageTwo, SecondEffectJumpsAndPerfectRunChange) {
    walk(270, 270);
    // Two walks reach the section that starts after 287.
    walk(400, 400);
    set_actor_action(actors(1), 19);
    // In action 19, 6 hits spawn nothing and 8 hits spawn effect action 2.
    beat.hits = 6;
    update_step();
    EXPECT_EQ(actors(4).kind, 0);
    beat.hits = 8;
    update_step();
    EXPECT_EQ(actors(4).kind, 7);
    EXPECT_EQ(actors(4).action, 2);
    EXPECT_EQ(actors(4).layer, 5);

    // Actor 2 at x 480 stays there until it jumps.
    update_step();
    EXPECT_EQ(actors(2).pos_x, 480);
    set_actor_action(actors(2), 22);
    for (int i = 0; i < 300; i++) {
        update_step();
        const double x = actors(2).pos_x;
        // While jumping, actor 2 lands only on whole x values within 50 to 269 or 401 to 649.
        EXPECT_TRUE((x >= 50 && x <= 269) || (x >= 401 && x <= 649) || x == 600) << x;
        EXPECT_EQ(x, static_cast<int>(x));
    }

    struct Case {
        float hits;
        int at;
        bool changes;
    };
    // Actor 1 changes only with exactly 27 hits at step 612: step 611 is too early, and 28 hits do
    // not trigger it.
    for (const Case& c : std::vector<Case>{{27, 611, false}, {28, 612, false}, {27, 612, true}}) {
        SCOPED_TRACE(testing::Message() << c.hits << " hits at " << c.at);
        start_stage(2);
        walk(c.at, c.at);
        beat.hits = c.hits;
        update_step();
        EXPECT_EQ(actors(1).kind, c.changes ? 2 : 1);
        if (c.changes) {
            EXPECT_EQ(actors(1).action, 44);
            const double start = actors(1).frame_start;
            update_step();
            EXPECT_EQ(actors(1).frame_start, start) << "happens once";
        }
    }
}

// ---- Song end, grading ----

TEST(Grading, Table) {
    // Uses no fixture: each case sets scene code 2, play mode, progress, hits and response_total,
    // then calls grade_stage directly.
    SimScope s;
    struct Case {
        float before;
        float hits;
        int total, play_mode;
        float after;
    };
    // A failed attempt raises the code by one up to 6, and a clear sets 6 without lowering a
    // higher code. Every case fits a clear meaning more than three quarters of the total: 26.25 of
    // 35 so 27 clears, 24 of 32 so 25, and 52.5 of 70 so 53.
    const std::vector<Case> cases = {
        // Failed attempts count up to 6.
        {0, 26, 35, 1, 1},   {4, 0, 35, 1, 5},    {5, 26, 35, 1, 6},   {6, 0, 35, 1, 6},
        {10, 0, 35, 1, 10},  {12, 0, 35, 1, 12},  {13, 26, 35, 1, 13}, {17, 0, 35, 1, 17},
        // Cleared.
        {0, 27, 35, 1, 6},   {3, 34, 35, 1, 6},   {5, 27, 35, 1, 6},   {10, 34, 35, 1, 10},
        {13, 30, 35, 1, 13}, {0, 36, 35, 1, 6},
        // Perfect in play mode 1.
        {0, 35, 35, 1, 10},  {6, 35, 35, 1, 10},  {10, 35, 35, 1, 10}, {12, 35, 35, 1, 17},
        {13, 35, 35, 1, 17}, {17, 35, 35, 1, 17},
        // Perfect in play mode 2.
        {0, 70, 70, 2, 13},  {5, 70, 70, 2, 13},  {6, 70, 70, 2, 13},  {10, 70, 70, 2, 17},
        {12, 70, 70, 2, 12}, {13, 70, 70, 2, 13}, {17, 70, 70, 2, 17},
        // Thresholds of the other totals: 27 -> 20, 32 -> 24, 21 -> 15.
        {0, 20, 27, 1, 1},   {0, 21, 27, 1, 6},   {0, 24, 32, 2, 1},   {0, 25, 32, 2, 6},
        {0, 52, 70, 2, 1},   {0, 53, 70, 2, 6},   {0, 15, 21, 1, 1},   {0, 16, 21, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << " hits " << c.hits << " total " << c.total
                                        << " mode " << c.play_mode);
        scene.scene_code = 2;
        scene.play_mode = static_cast<int16_t>(c.play_mode);
        progress(2) = c.before;
        beat.hits = c.hits;
        beat.response_total = static_cast<int16_t>(c.total);
        grade_stage();
        // Only the played stage's code changes; its neighbours stay 0.
        EXPECT_EQ(progress(2), c.after);
        EXPECT_EQ(progress(1), 0);
        EXPECT_EQ(progress(3), 0);
    }
}

TEST_F(SceneLogic, SongEndSetsUpTheResultAndSavesAChangedCode) {
    clear_chart_row(1);
    start_stage(1);
    walk(100, 100);
    // 27 hits grade as a clear here, taking stage 1 from code 0 to 6.
    beat.hits = 27;
    finish_music();
    update_step();
    EXPECT_EQ(scene.phase, 1);
    EXPECT_EQ(actors(1).kind, 10);
    EXPECT_EQ(actors(1).tag, 1);
    EXPECT_EQ(actors(2).kind, 0);
    // The result screen runs at 180 bpm, like the title.
    EXPECT_EQ(beat.bpm, 180);
    EXPECT_TRUE(effect_playing(38));
    EXPECT_EQ(progress(1), 6);
    ASSERT_TRUE(file_exists_here("comp.dat"));
    std::ifstream file("comp.dat", std::ios::binary);
    std::string line0, line1;
    std::getline(file, line0);
    std::getline(file, line1);
    // Only the second line is checked: it holds stage 1's new code as " 6 " followed by a carriage
    // return.
    EXPECT_EQ(line1, " 6 \r");

    // The result screen holds: no beat clock, no section change, no grading.
    const int16_t step = beat.beat_step;
    for (int i = 0; i < 20; i++) update_step();
    EXPECT_EQ(progress(1), 6);
    EXPECT_EQ(beat.beat_step, step);
    EXPECT_EQ(scene.phase, 1);

    // Leaving it: the map, with the cursor on the stage just played.
    actors(1).frame = 15;
    key_down(SC_SPACE);
    update_step();
    EXPECT_EQ(scene.scene_code, -1);
    // Leaving the result stops sound 38.
    EXPECT_FALSE(effect_playing(38));
    key_up(SC_SPACE);
    update_step();
    EXPECT_EQ(scene.map_cursor, 1);
}

TEST_F(SceneLogic, AnUnchangedCodeIsNotSaved) {
    // With no hits this grades as a failure, and a failure does not raise a code beyond 6, so the
    // code stays 6 and comp.dat is not written.
    progress(1) = 6;
    start_stage(1);
    finish_music();
    update_step();
    EXPECT_EQ(scene.phase, 1);
    EXPECT_EQ(progress(1), 6);
    EXPECT_FALSE(file_exists_here("comp.dat"));
}

TEST_F(SceneLogic, AutoPlayEndReturnsToTheMapWithoutGrading) {
    progress(1) = 6;
    start_stage(1);
    // Set after start_stage, so the stage runs as an auto play from its first step.
    scene.auto_play = 1;
    beat.hits = 35;
    finish_music();
    update_step();
    EXPECT_EQ(scene.scene_code, -1);
    EXPECT_EQ(scene.auto_play, 0) << "the map step ran in the same call";
    EXPECT_EQ(scene.map_cursor, 1);
    EXPECT_EQ(progress(1), 6);
    EXPECT_FALSE(file_exists_here("comp.dat"));
    EXPECT_FALSE(effect_playing(38));
}

TEST_F(SceneLogic, WithoutTheResultSoundTheResultIsSetUpOnce) {
    sounds(38) = 0;  // its file is missing
    start_stage(1);
    finish_music();
    update_step();
    ASSERT_EQ(scene.phase, 1);
    EXPECT_EQ(progress(1), 1);
    const double start = actors(1).frame_start;
    // Thirty further steps neither grade again nor respawn the result actor.
    for (int i = 0; i < 30; i++) update_step();
    EXPECT_EQ(progress(1), 1) << "graded again";
    EXPECT_EQ(actors(1).frame_start, start) << "the result actor was spawned again";
    EXPECT_EQ(actors(1).kind, 10);
    // Space still leaves it.
    actors(1).frame = 15;
    key_down(SC_SPACE);
    update_step();
    EXPECT_EQ(scene.scene_code, -1);
}

TEST_F(SceneLogic, AStageWhoseMusicFailedIsGradedAtOnce) {
    // Without its music file, stage 2's handle is 0, so the first update treats the song as over
    // and grades it as a failure, taking code 0 to 1.
    remove_music("./tarvel/tarvel2.ogg");
    start_stage(2);
    ASSERT_EQ(music_handle, 0);
    update_step();
    EXPECT_EQ(scene.phase, 1);
    EXPECT_EQ(progress(2), 1);
}

TEST_F(SceneLogic, MenusWithoutMusicDoNotEndASong) {
    // The title's music is missing too, yet neither the title nor the map grades, saves or plays
    // sound 38, and no error is recorded.
    remove_music("./tarvel/op.ogg");
    start_stage(0);
    ASSERT_EQ(music_handle, 0);
    for (int i = 0; i < 10; i++) update_step();
    EXPECT_EQ(scene.scene_code, 0);
    EXPECT_EQ(scene.phase, 2);
    EXPECT_EQ(actors(1).kind, 11);
    key_down(SC_SPACE);
    update_step();
    key_up(SC_SPACE);
    for (int i = 0; i < 10; i++) update_step();
    EXPECT_EQ(scene.scene_code, -1);
    EXPECT_EQ(scene.phase, 2);
    EXPECT_EQ(scene.map_cursor, 1);
    EXPECT_EQ(actors(6).kind, 10);
    for (int n = 0; n <= 100; n++) EXPECT_EQ(progress(n), 0) << n;
    EXPECT_FALSE(file_exists_here("comp.dat"));
    EXPECT_FALSE(effect_playing(38));
    EXPECT_EQ(s.sim.errors, std::vector<int>{});

    // Also after an auto-played stage left by Esc (auto_play still 1).
    scene.auto_play = 1;
    start_stage(0);
    for (int i = 0; i < 5; i++) update_step();
    EXPECT_EQ(scene.scene_code, 0);
}

}  // namespace
