#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/data_model.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "stages/later_stage_scripts.h"
#include "stages/scene_logic.h"
#include "support/image_helpers.h"

namespace {

// A scene of the given code in play mode 1 with actors in slots 1 to 4.
// Their kind has no frame scripts, so switching actions only restarts
// frame 1.
void scene_with_actors(int code) {
    scene.scene_code = static_cast<int8_t>(code);
    scene.play_mode = 1;
    for (long s = 1; s <= 4; ++s) {
        actors(s).kind = 20;
        actors(s).facing = 2;
    }
}

}  // namespace

// The gate runs the script of the current scene in play mode 1 only; each
// begins with the common frame.
TEST(LaterStageScripts, GateRunsTheCurrentScenesScriptInPlayMode1) {
    struct Case {
        int code, play_mode;
        int16_t bpm, cue_sound;
    };
    const Case cases[] = {
        {3, 1, 180, 7}, {4, 1, 150, 3}, {5, 1, 180, 9}, {6, 1, 125, 11},
        {3, 2, 0, 0},   {4, 2, 0, 0},   {5, 2, 0, 0},   {6, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(c.code);
        scene.play_mode = static_cast<int16_t>(c.play_mode);
        charts(c.code, 2) = 123.5f;  // rounded to even
        beat.cue_index = 2;
        stage_script_step();
        EXPECT_EQ(beat.bpm, c.bpm) << c.code << " mode " << c.play_mode;
        EXPECT_EQ(beat.cue_sound, c.cue_sound) << c.code;
        if (c.play_mode == 1) {
            EXPECT_EQ(beat.next_cue_step, 124) << c.code;
            EXPECT_EQ(camera.follow_mode, 1);
            EXPECT_EQ(camera.glide_speed, 4);
            EXPECT_EQ(camera.custom_limits, 1);
            EXPECT_EQ(camera.limit_right, 959);
            EXPECT_EQ(camera.limit_bottom, 549);
        } else {
            EXPECT_EQ(beat.next_cue_step, 0);
            EXPECT_EQ(camera.follow_mode, 0);
        }
    }
}

// As scene set-up leaves these scenes: cue_index 0 reads the 0 in column 0,
// so no cue is pending.
TEST(LaterStageScripts, CueIndexZeroLeavesNoCue) {
    for (int code = 3; code <= 6; ++code) {
        SimScope s;
        scene_with_actors(code);
        for (int c = 1; c <= 20; ++c) charts(code, c) = 10.0f * c;
        beat.beat_step = 40;
        stage_script_step();
        EXPECT_EQ(beat.next_cue_step, 0) << code;
    }
}

TEST(LaterStageScripts, PickOneOfTwo) {
    struct Case {
        float r, result;
    };
    const Case cases[] = {{0, 27}, {0.25f, 27}, {0.49999997f, 27}, {0.5f, 33}, {0.99999994f, 33}};
    for (const Case& c : cases) EXPECT_EQ(pick_one_of_two_with(27, 33, c.r), c.result) << c.r;
    SimScope s;
    std::multiset<float> seen;
    for (int i = 0; i < 400; ++i) seen.insert(pick_one_of_two(37, 39));
    EXPECT_EQ(seen.count(37) + seen.count(39), 400u);
    EXPECT_GT(seen.count(37), 140u);
    EXPECT_GT(seen.count(39), 140u);
}

// ---- Scene 3 ----

TEST(LaterStageScripts, Scene3IntervalByCueIndexOnlyOnceTheResponseHasPassed) {
    struct Case {
        int16_t cue_index, beat_step, response_step;
        int16_t interval, preview;
    };
    // charts(3, c) = 100 + c; the interval starts at 99 and the preview at 7.
    const Case cases[] = {
        {1, 10, 5, 16, 117},   {3, 10, 5, 16, 119},   {4, 10, 5, 56, 160},  {5, 10, 5, 8, 113},
        {12, 10, 5, 8, 120},   {13, 10, 5, 56, 169},  {14, 10, 5, 24, 138}, {16, 10, 5, 24, 140},
        {17, 10, 5, 256, 373},
        {0, 10, 5, 99, 99},    // unchanged interval; the preview still follows
        {18, 10, 5, 99, 99},   // past the 17 cues: the chart's 0 plus 99
        {4, 10, 10, 99, 7},    // the response is still pending: nothing changes
        {4, 10, 12, 99, 7},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(3);
        for (int i = 1; i <= 17; ++i) charts(3, i) = 100.0f + i;
        beat.response_interval = 99;
        beat.preview_response_step = 7;
        beat.cue_index = c.cue_index;
        beat.beat_step = c.beat_step;
        beat.response_step = c.response_step;
        stage_3_script();
        EXPECT_EQ(beat.response_interval, c.interval) << "cue " << c.cue_index;
        EXPECT_EQ(beat.preview_response_step, c.preview) << "cue " << c.cue_index;
    }
}

TEST(LaterStageScripts, Scene3Sections) {
    struct Case {
        int16_t beat_step;
        double third_x;
        int16_t cue_sound, hit_sound, wrong_sound;
        int16_t a1_home, a2_hit, third_layer, section_end;
    };
    // Sounds and layers start at 77 so that what a section leaves shows.
    const Case cases[] = {
        {1, -4, 7, 6, 14, 21, 25, 4, 300},
        {299, -1196, 7, 6, 14, 21, 25, 4, 300},
        {300, -1200, 77, 77, 77, 21, -1, 77, 900},
        {899, -3596, 77, 77, 77, 21, -1, 77, 900},
        {900, 100, 7, 6, 6, 23, 32, 4, 2000},
        {925, 0, 7, 6, 6, 23, 32, 4, 2000},
        {1000, -300, 7, 6, 6, 23, 32, 4, 2000},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(3);
        beat.beat_step = c.beat_step;
        beat.cue_sound = beat.hit_sound = beat.wrong_sound = 77;
        actors(3).layer = actors(4).layer = 77;
        stage_3_script();
        const Actor& a1 = actors(1);
        const Actor& a2 = actors(2);
        EXPECT_EQ(actors(3).pos_x, c.third_x) << c.beat_step;
        EXPECT_EQ(actors(3).pos_y, 490) << c.beat_step;
        EXPECT_EQ(beat.cue_sound, c.cue_sound) << c.beat_step;
        EXPECT_EQ(beat.hit_sound, c.hit_sound) << c.beat_step;
        EXPECT_EQ(beat.wrong_sound, c.wrong_sound) << c.beat_step;
        EXPECT_EQ(actors(3).layer, c.third_layer) << c.beat_step;
        EXPECT_EQ(actors(4).layer, c.third_layer == 4 ? 3 : 77) << c.beat_step;
        EXPECT_EQ(beat.section_end, c.section_end) << c.beat_step;
        EXPECT_EQ(a1.home_action, c.a1_home);
        EXPECT_EQ(a1.wrong_action, 22);
        EXPECT_EQ(a1.miss_action, 22);
        EXPECT_EQ(a2.home_action, 22);
        EXPECT_EQ(a2.cue_action, 23);
        EXPECT_EQ(a2.layer, 5);
        if (c.a2_hit >= 0) {
            EXPECT_EQ(a2.hit_action, c.a2_hit) << c.beat_step;
        }
    }
}

// Section 2 draws actor 2's hit action afresh on every step: 25 half of the
// time, 30 and 31 a quarter each.
TEST(LaterStageScripts, Scene3MiddleSectionDrawsTheHitAction) {
    SimScope s;
    scene_with_actors(3);
    beat.beat_step = 500;
    std::multiset<int16_t> seen;
    for (int i = 0; i < 800; ++i) {
        stage_3_script();
        seen.insert(actors(2).hit_action);
    }
    EXPECT_EQ(seen.count(25) + seen.count(30) + seen.count(31), 800u);
    EXPECT_GT(seen.count(25), 330u);
    EXPECT_GT(seen.count(30), 140u);
    EXPECT_GT(seen.count(31), 140u);
}

TEST(LaterStageScripts, Scene3ActorTwoGetsReadyBeforeTheResponse) {
    struct Case {
        int16_t beat_step, action, after;
    };
    // Cue 4 at step 100 with interval 56: the preview step is 156.
    const Case cases[] = {
        {151, 23, 23}, {152, 23, 24}, {156, 23, 24}, {157, 23, 23},
        {154, 22, 24}, {154, 0, 24},  {154, 25, 25},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(3);
        charts(3, 4) = 100;
        beat.cue_index = 4;
        beat.beat_step = c.beat_step;
        actors(2).action = c.action;
        actors(2).frame = 6;
        stage_3_script();
        EXPECT_EQ(actors(2).action, c.after) << c.beat_step << " " << c.action;
        EXPECT_EQ(actors(2).frame, c.after == c.action ? 6 : 1) << c.beat_step;
    }
}

namespace {

const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// A screen page as start-up leaves it: the destination, glyph pixels only.
int32_t screen_page() {
    const int32_t page = new_image(960, 540, 32);
    set_dest_image(page);
    set_print_mode(2, page);
    return page;
}

}  // namespace

// The countdown is the beats left to the preview step, in red, with the
// 24-pixel font, at x 320 for two digits and 335 for one, on a page cleared
// to transparent; nothing at all within the last 4 steps.
TEST(LaterStageScripts, Scene3CountdownPixels) {
    struct Case {
        int16_t beat_step;
        std::string text;
        double x;
    };
    const Case cases[] = {
        {100, " 14", 320}, {120, " 9", 335}, {119, " 10", 320}, {140, " 4", 335},
        {151, " 2", 335},  {152, "", 0},     {156, "", 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(3);
        col_red = 0xFFFF0000u;
        col_white = 0xFFFFFFFFu;
        fonts(1) = load_font(FONT, 24, "monospace,bold");
        fonts(2) = load_font(FONT, 12, "monospace,bold");
        ASSERT_GT(fonts(1), 0);
        charts(3, 4) = 100;  // cue 4 at step 100, interval 56: preview 156
        beat.cue_index = 4;
        beat.beat_step = c.beat_step;
        actors(2).action = 23;

        // Reference: the same text alone on a clear page.
        const int32_t ref = screen_page();
        if (!c.text.empty()) {
            set_font(fonts(1));
            set_colour(col_red);
            print_text_at(c.x, 170, c.text);
        }
        const int32_t page = screen_page();
        set_font(fonts(2));
        // Left over from the frame before: the countdown clears it.
        draw_line(0, 0, 959, 539, 0x80102030u, LINE_FILLED_BOX);
        stage_3_script();

        if (c.text.empty()) {
            EXPECT_EQ(actors(2).action, 24) << c.beat_step;
            EXPECT_EQ(pixel_at(page, 500, 300), 0x80102030u) << "page untouched at " << c.beat_step;
            continue;
        }
        int red = 0, differ = 0;
        for (int y = 0; y < 540; ++y) {
            for (int x = 0; x < 960; ++x) {
                const uint32_t p = pixel_at(page, x, y);
                differ += p != pixel_at(ref, x, y);
                red += p == col_red;
            }
        }
        EXPECT_EQ(differ, 0) << c.text;
        EXPECT_GT(red, 20) << c.text;
        // The text lies at (x, 170): nothing red left of x or above row 170.
        for (int y = 0; y < 540; ++y)
            for (int x = 0; x < 960; ++x)
                if (pixel_at(page, x, y) != 0) {
                    EXPECT_GE(x, c.x) << c.text;
                    EXPECT_GE(y, 170) << c.text;
                    y = 540;
                    break;
                }
        // The foreground is white again and the font stays the large one.
        print_text_at(600, 300, "8");
        bool white = false;
        for (int y = 300; y < 340 && !white; ++y)
            for (int x = 600; x < 640 && !white; ++x) white = pixel_at(page, x, y) == col_white;
        EXPECT_TRUE(white) << c.text;
    }
}

// ---- Scene 4 ----

TEST(LaterStageScripts, Scene4WalkTurnsAtTheBounds) {
    struct Case {
        int16_t facing;
        double x;
        int16_t action;
        int16_t facing_after;
        double x_after;
    };
    const Case cases[] = {
        {2, 159, 24, 1, 157},  // turns, but this step still moves the old way
        {1, 157, 24, 1, 159},  {2, 500, 24, 2, 498}, {2, 160, 24, 2, 158},
        {1, 800, 24, 1, 802},  {1, 801, 24, 2, 803}, {0, 500, 24, 0, 502},
        {2, 159, 20, 1, 159},  // not walking: turns without moving
        {1, 900, 25, 2, 900},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(4);
        beat.beat_step = 100;
        actors(1).facing = c.facing;
        actors(1).pos_x = c.x;
        actors(1).action = c.action;
        stage_4_script();
        EXPECT_EQ(actors(1).facing, c.facing_after) << c.facing << " " << c.x << " " << c.action;
        EXPECT_EQ(actors(1).pos_x, c.x_after) << c.facing << " " << c.x << " " << c.action;
        EXPECT_EQ(actors(1).pos_y, 600);
        EXPECT_EQ(actors(2).layer, 5);
        EXPECT_EQ(actors(3).layer, 1);
        EXPECT_EQ(beat.response_interval, 8);
        EXPECT_EQ(beat.section_end, 448);
    }
}

TEST(LaterStageScripts, Scene4MiddleSection) {
    SimScope s;
    scene_with_actors(4);
    beat.beat_step = 480;
    beat.section_end = 448;
    actors(1).pos_x = 123;
    actors(1).facing = 1;
    actors(1).hit_action = 5;
    stage_4_script();
    const Actor& a1 = actors(1);
    const Actor& a2 = actors(2);
    EXPECT_EQ(beat.section_end, 512);
    EXPECT_EQ(a1.pos_x, 480);
    EXPECT_EQ(a1.pos_y, 540);
    EXPECT_EQ(a1.facing, 2);
    EXPECT_EQ(a1.home_action + a1.hit_action + a1.cue_action + a1.wrong_action + a1.miss_action, 0);
    EXPECT_EQ(a2.home_action, 34);
    EXPECT_EQ(a2.return_action, 26);
    EXPECT_EQ(actors(3).kind, 0);
}

TEST(LaterStageScripts, Scene4HitRules) {
    struct Case {
        float hits;
        std::set<int16_t> hit_actions;
        int16_t cue, wrong, miss;
    };
    const Case cases[] = {
        {0, {27, 33}, 29, 42, 42},  {19, {27, 33}, 29, 42, 42}, {20, {38}, 29, 42, 42},
        {21, {36}, 41, 43, 43},     {22, {37, 39}, 41, 43, 43}, {33, {37, 39}, 41, 0, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(4);
        beat.beat_step = 600;
        beat.hits = c.hits;
        std::set<int16_t> seen;
        for (int i = 0; i < 60; ++i) {
            stage_4_script();
            seen.insert(actors(2).hit_action);
        }
        const Actor& a1 = actors(1);
        const Actor& a2 = actors(2);
        EXPECT_EQ(seen, c.hit_actions) << c.hits;
        EXPECT_EQ(a2.home_action, 28);
        EXPECT_EQ(a2.cue_action, c.cue) << c.hits;
        EXPECT_EQ(a2.wrong_action, c.wrong) << c.hits;
        EXPECT_EQ(a2.miss_action, c.miss) << c.hits;
        EXPECT_EQ(a2.return_action, 26);
        EXPECT_EQ(a2.layer, 5);
        EXPECT_EQ(actors(3).kind, 0);
        EXPECT_EQ(a1.home_action, 26);
        EXPECT_EQ(a1.cue_action, 27);
        EXPECT_EQ(a1.wrong_action, 0);
        EXPECT_EQ(a1.miss_action, 0);
        EXPECT_EQ(a1.pos_x, 480);
        EXPECT_EQ(beat.section_end, 1500);
    }
}

// A full run of 33 hits sends the main actors to their finale, each only from
// its resting or cheering action.
TEST(LaterStageScripts, Scene4FinaleAt33Hits) {
    struct Case {
        float hits;
        int16_t a1_action, a2_action, a1_after, a2_after;
    };
    const Case cases[] = {
        {33, 26, 40, 29, 45}, {33, 27, 41, 27, 41}, {32, 26, 40, 26, 40}, {33, 26, 0, 29, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(4);
        beat.beat_step = 700;
        beat.hits = c.hits;
        actors(1).action = c.a1_action;
        actors(2).action = c.a2_action;
        stage_4_script();
        EXPECT_EQ(actors(1).action, c.a1_after) << c.hits;
        EXPECT_EQ(actors(2).action, c.a2_after) << c.hits;
    }
}

// ---- Scene 5 ----

TEST(LaterStageScripts, Scene5HitTable) {
    struct Case {
        float hits;
        int16_t hit_action, third_action;
    };
    // 99 marks a value the table leaves alone.
    const Case cases[] = {
        {0, 6, 4},   {2, 6, 4},   {3, 7, 4},  {4, 7, 4},   {5, 8, 5},   {6, 8, 5},    {7, 9, 6},
        {8, 9, 6},   {9, 10, 7},  {10, 10, 7}, {11, 11, 8}, {12, 8, 5},  {13, 12, 9},  {14, 17, 4},
        {15, 99, 99}, {40, 99, 99}, {2.5f, 99, 99},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(5);
        beat.beat_step = 100;
        beat.hits = c.hits;
        actors(2).hit_action = 99;
        actors(2).action = 5;  // no idle change this step
        actors(3).action = 99;
        actors(3).frame = 7;
        stage_5_script();
        EXPECT_EQ(actors(2).hit_action, c.hit_action) << c.hits;
        EXPECT_EQ(actors(3).action, c.third_action) << c.hits;
        // Actor 3's action is written, not started.
        EXPECT_EQ(actors(3).frame, 7) << c.hits;
    }
}

TEST(LaterStageScripts, Scene5AccentsAndActions) {
    struct Case {
        int16_t beat_step, a2_action;
        bool accent;
        int16_t wrong_after;
    };
    const Case cases[] = {
        {308, 3, true, 0},   {308, 0, true, 0},    {1082, 5, true, 0}, {436, 1, true, 0},
        {308, 4, false, 0},  {308, 6, false, 0},   {308, 14, false, 0}, {309, 5, false, 0},
        {1083, 5, false, 0}, {307, 5, false, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(5);
        beat.beat_step = c.beat_step;
        actors(2).action = c.a2_action;
        actors(2).frame = 4;
        stage_5_script();
        const Actor& a2 = actors(2);
        if (c.accent) {
            EXPECT_GE(a2.action, 14) << c.beat_step << " " << c.a2_action;
            EXPECT_LE(a2.action, 16) << c.beat_step << " " << c.a2_action;
            EXPECT_EQ(a2.frame, 1);
        } else {
            EXPECT_EQ(a2.action, c.a2_action) << c.beat_step << " " << c.a2_action;
            EXPECT_EQ(a2.frame, 4);
        }
        EXPECT_EQ(a2.wrong_action, c.wrong_after) << c.beat_step << " " << c.a2_action;
        EXPECT_EQ(a2.miss_action, 0);
        EXPECT_EQ(a2.layer, 2);
        EXPECT_EQ(a2.home_action, 1);
        EXPECT_EQ(a2.cue_action, 4);
        EXPECT_EQ(actors(3).layer, 1);
        EXPECT_EQ(actors(1).hit_action, 2);
        EXPECT_EQ(actors(1).miss_action, 3);
        EXPECT_EQ(actors(1).layer, 3);
        EXPECT_EQ(beat.cue_sound, 9);
        EXPECT_EQ(beat.hit_sound, 13);
        EXPECT_EQ(beat.response_interval, 8);
        EXPECT_EQ(beat.section_end, 2000);
    }

    // Every accent is one of 14, 15 and 16.
    SimScope s;
    scene_with_actors(5);
    beat.beat_step = 308;
    std::set<int16_t> seen;
    for (int i = 0; i < 90; ++i) {
        actors(2).action = 2;
        stage_5_script();
        seen.insert(actors(2).action);
    }
    EXPECT_EQ(seen, (std::set<int16_t>{14, 15, 16}));
}

// Actor 2 may only be wronged while idle (action 3 or less); actor 1 leaves
// its hit action while actor 2 is idle or cued.
TEST(LaterStageScripts, Scene5IdleRules) {
    struct Case {
        int16_t a2_action;
        int16_t wrong;
        int16_t a1_action, a1_after;
    };
    const Case cases[] = {
        {4, 0, 2, 1}, {4, 0, 3, 3}, {5, 0, 2, 2}, {14, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(5);
        beat.beat_step = 100;
        actors(2).action = c.a2_action;
        actors(1).action = c.a1_action;
        stage_5_script();
        EXPECT_EQ(actors(2).wrong_action, c.wrong) << c.a2_action;
        EXPECT_EQ(actors(1).action, c.a1_after) << c.a2_action << " " << c.a1_action;
    }

    // While idle, actor 2 now and then (one step in a hundred) changes to
    // another idle action; the wrong action is 5 meanwhile.
    SimScope s;
    scene_with_actors(5);
    beat.beat_step = 100;
    int changes = 0;
    for (int i = 0; i < 3000; ++i) {
        actors(2).action = 2;
        stage_5_script();
        EXPECT_EQ(actors(2).wrong_action, 5);
        if (actors(2).action != 2) {
            ++changes;
            EXPECT_TRUE(actors(2).action == 1 || actors(2).action == 3);
        }
    }
    EXPECT_GT(changes, 3);
    EXPECT_LT(changes, 60);
}

// ---- Scene 6 ----

TEST(LaterStageScripts, Scene6IntervalByCueIndex) {
    struct Case {
        int16_t cue_index, interval, cue_action;
    };
    const Case cases[] = {
        {3, 4, 6},   {7, 4, 6},   {12, 4, 6},  {16, 4, 6},  {18, 4, 6},  {1, 8, 7},   {2, 8, 7},
        {5, 8, 7},   {6, 8, 7},   {19, 8, 7},  {20, 8, 7},  {0, 16, 8},  {4, 16, 8},  {17, 16, 8},
        {21, 16, 8}, {22, 16, 8},
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(6);
        beat.cue_index = c.cue_index;
        beat.beat_step = 1;
        stage_6_script();
        EXPECT_EQ(beat.response_interval, c.interval) << c.cue_index;
        EXPECT_EQ(actors(2).cue_action, c.cue_action) << c.cue_index;
        EXPECT_EQ(beat.section_end, 2000);
    }
}

// While a response is pending, the interval and actor 2's cue action stay
// what they were, even with the cue index moved on.
TEST(LaterStageScripts, Scene6PendingResponseKeepsTheInterval) {
    struct Case {
        int16_t beat_step, response_step, interval_before, interval, cue_action;
    };
    // Cue index 3 would give 4 and cue action 6.
    const Case cases[] = {
        {100, 108, 8, 8, 7},  {108, 108, 8, 8, 7}, {109, 108, 8, 4, 6},
        {100, 116, 16, 16, 8}, {100, 200, 56, 56, 33},  // an odd interval leaves the cue action
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(6);
        beat.cue_index = 3;
        beat.beat_step = c.beat_step;
        beat.response_step = c.response_step;
        beat.response_interval = c.interval_before;
        actors(2).cue_action = 33;
        stage_6_script();
        EXPECT_EQ(beat.response_interval, c.interval) << c.beat_step << " " << c.response_step;
        EXPECT_EQ(actors(2).cue_action, c.cue_action) << c.beat_step << " " << c.response_step;
        EXPECT_EQ(actors(2).home_action, 5);
        EXPECT_EQ(actors(2).hit_action, 9);
        EXPECT_EQ(actors(2).wrong_action, 4);
        EXPECT_EQ(actors(2).layer, 5);
        EXPECT_EQ(actors(1).cue_action, 2);
        EXPECT_EQ(beat.wrong_sound, 16);
    }
}

TEST(LaterStageScripts, Scene6AccentsAndThe21HitSwitch) {
    struct Case {
        int16_t beat_step;
        float hits;
        int16_t action, after, frame_after;
    };
    // Frame 5 before the step: frame 1 after shows a restart.
    const Case cases[] = {
        {64, 0, 1, 3, 1},   {606, 0, 1, 3, 1},  {457, 0, 4, 3, 1},
        {64, 0, 3, 3, 5},   // already accenting: not restarted
        {65, 0, 1, 1, 5},   {607, 0, 1, 1, 5},
        {65, 21, 1, 4, 1},  {65, 21, 4, 4, 5},  {65, 20, 1, 1, 5}, {65, 22, 1, 1, 5},
        {64, 21, 4, 4, 1},  // to 3 and back to 4, restarted on every such step
    };
    for (const Case& c : cases) {
        SimScope s;
        scene_with_actors(6);
        beat.beat_step = c.beat_step;
        beat.hits = c.hits;
        actors(1).action = c.action;
        actors(1).frame = 5;
        stage_6_script();
        EXPECT_EQ(actors(1).action, c.after) << c.beat_step << " " << c.hits;
        EXPECT_EQ(actors(1).frame, c.frame_after) << c.beat_step << " " << c.hits;
    }
}

// All 104 accent steps and no others between them.
TEST(LaterStageScripts, Scene6HasExactly104AccentSteps) {
    SimScope s;
    scene_with_actors(6);
    int accents = 0;
    for (int16_t step = 0; step <= 700; ++step) {
        actors(1).action = 1;
        beat.beat_step = step;
        stage_6_script();
        accents += actors(1).action == 3;
    }
    EXPECT_EQ(accents, 104);
}

TEST(LaterStageScripts, Scene5HasExactly33AccentSteps) {
    SimScope s;
    scene_with_actors(5);
    int accents = 0;
    for (int16_t step = 0; step <= 1200; ++step) {
        actors(2).action = 5;
        beat.beat_step = step;
        stage_5_script();
        accents += actors(2).action >= 14;
    }
    EXPECT_EQ(accents, 33);
}
