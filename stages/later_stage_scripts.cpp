/*
 * Runs the per-step scripts of scenes 3 to 6 when play mode is 1. Each script calls common_frame
 * with its bpm and scene, then chooses a section by beat step. A section sets the section end,
 * sounds, actor actions and layers. Scenes 3 and 6 pick response_interval from cue_index only
 * after the pending response has passed. Scenes 5 and 6 also start actor actions on fixed accent
 * beat steps. pick_one_of_two supplies the two-way random choices.
 */
#include "stages/later_stage_scripts.h"

#include <array>
#include <cmath>

#include "actors/actor_table.h"
#include "actors/camera.h"
#include "core/data_model.h"
#include "stages/stage_common.h"
#include "media/clock.h"
#include "media/images.h"
#include "media/text.h"

namespace {

// Beat steps of the accents that the two later songs hit on their own.
constexpr std::array<int16_t, 33> scene_5_accents = {
    308, 436, 440, 480, 496, 544, 560, 624, 628, 632, 680, 688, 696, 704, 712, 720, 728,
    736, 784, 792, 800, 804, 808, 812, 820, 828, 880, 888, 988, 996, 1004, 1012, 1082};

constexpr std::array<int16_t, 104> scene_6_accents = {
    64,  70,  80,  96,  102, 112, 128, 131, 134, 136, 138, 139, 144, 160, 164, 168, 192, 200,
    208, 210, 224, 228, 232, 236, 238, 240, 242, 256, 262, 272, 288, 290, 292, 294, 296, 298,
    300, 302, 304, 320, 324, 328, 332, 336, 340, 344, 348, 384, 388, 392, 394, 396, 398, 400,
    404, 408, 410, 412, 448, 450, 452, 454, 456, 457, 458, 459, 460, 462, 463, 464, 466, 468,
    470, 472, 474, 476, 478, 512, 516, 520, 524, 528, 532, 536, 540, 576, 578, 580, 582, 584,
    585, 586, 587, 588, 590, 591, 592, 594, 596, 598, 600, 602, 604, 606};

template <size_t N>
bool is_accent(const std::array<int16_t, N>& steps, int16_t step) {
    // A linear scan, called once per script step, checking each entry against the step.
    for (int16_t s : steps)
        if (s == step) return true;
    return false;
}

// Scene 3: the interval a cue gets, by its place in the chart.
void scene_3_interval() {
    const int16_t c = beat.cue_index;
    // A cue_index outside 1 to 17 leaves the interval unchanged. Cue 4 and cue 13 each give 56.
    if (c >= 1 && c <= 3) beat.response_interval = 16;
    else if (c == 4) beat.response_interval = 56;
    else if (c >= 5 && c <= 12) beat.response_interval = 8;
    else if (c == 13) beat.response_interval = 56;
    else if (c >= 14 && c <= 16) beat.response_interval = 24;
    else if (c == 17) beat.response_interval = 256;
}

// Beats left to the coming response, drawn large on the screen page while
// actor 2 waits in its cue action.
void scene_3_countdown() {
    set_font(fonts(1));
    clear_image(0, rgba_colour(0, 0, 0, 0));
    set_colour(col_red);
    // This is the remaining beat steps divided by 4, rounded up. With preview 100, step 90 gives
    // floor(9.99 / 4) + 1 = 3 and step 96 gives 1. The 0.01 keeps exact multiples from gaining
    // one, so 8 steps left show 2, not 3.
    const double n = std::floor((beat.preview_response_step - beat.beat_step - 0.01) / 4) + 1;
    // Two-digit numbers start 15 pixels further left.
    const double x = n < 10 ? 335 : 320;
    print_text_at(x, 170, single_to_text(to_single(n)));
    set_colour(col_white);
}

// Scene 4, first section: actor 1 paces between x 160 and x 800 while it
// plays its walking action.
void scene_4_walk(Actor& a1) {
    double step;
    if (a1.facing == 2) {
        step = -2;
        // The turn is checked before moving, with step already fixed. At x 158 facing 2 the actor
        // turns but still moves to 156 this step, then heads right.
        if (a1.pos_x < 160) a1.facing = 1;
    } else {
        step = 2;
        if (a1.pos_x > 800) a1.facing = 2;
    }
    // The facing still flips outside action 24, but the position changes only during it.
    if (a1.action == 24) a1.pos_x = a1.pos_x + step;
}

// Scene 4, last section: actor 2's reactions grow with the hits.
void scene_4_hit_rules(Actor& a1, Actor& a2) {
    // Below 20 hits the reaction is a random choice of 27 or 33. Hit 20 gives 38, hit 21 gives 36,
    // and later hits give 37 or 39.
    if (beat.hits < 20) a2.hit_action = to_integer(pick_one_of_two(27, 33));
    else if (beat.hits == 20) a2.hit_action = 38;
    else if (beat.hits == 21) a2.hit_action = 36;
    else a2.hit_action = to_integer(pick_one_of_two(37, 39));
    a2.wrong_action = 42;
    a2.miss_action = 42;
    a2.return_action = 26;
    a2.layer = 5;
    actors(3).kind = 0;
    if (beat.hits > 20) {
        a2.cue_action = 41;
        a2.wrong_action = 43;
        a2.miss_action = 43;
    }
    // A full run: both main actors go to their finale and nothing more can
    // go wrong.
    if (beat.hits == 33) {
        if (a1.action == 26) set_actor_action(a1, 29);
        if (a2.action == 40) set_actor_action(a2, 45);
        a1.wrong_action = 0;
        a1.miss_action = 0;
        a2.wrong_action = 0;
        a2.miss_action = 0;
    }
}

// Scene 5: actor 2's reaction to a hit and actor 3's action, by hits.
void scene_5_by_hits(Actor& a2, Actor& a3) {
    struct Row {
        float hits;
        int16_t hit_action, third_action;
    };
    // A hit count with no row, such as 15 or more, leaves both fields as the last match set them.
    static constexpr Row rows[] = {{0, 6, 4},  {1, 6, 4},  {2, 6, 4},   {3, 7, 4},  {4, 7, 4},
                                   {5, 8, 5},  {6, 8, 5},  {7, 9, 6},   {8, 9, 6},  {9, 10, 7},
                                   {10, 10, 7}, {11, 11, 8}, {12, 8, 5}, {13, 12, 9}, {14, 17, 4}};
    for (const Row& row : rows) {
        if (beat.hits == row.hits) {
            a2.hit_action = row.hit_action;
            // Written straight into the field: actor 3 keeps its frame and
            // frame timing.
            a3.action = row.third_action;
            return;
        }
    }
}

void scene_6_interval() {
    const int16_t c = beat.cue_index;
    // Cues 3, 7 to 16 and 18 get 4 steps; cues 1, 2, 5, 6, 19 and 20 get 8; every other cue,
    // including 4 and 17, gets 16.
    if (c == 3 || (c >= 7 && c <= 16) || c == 18) beat.response_interval = 4;
    else if (c == 1 || c == 2 || c == 5 || c == 6 || c == 19 || c == 20) beat.response_interval = 8;
    else beat.response_interval = 16;
}

}  // namespace

float pick_one_of_two_with(const float& a, const float& b, float r) {
    // r 0.3 gives INT(0.6) + 1 = 1 and so a. r 0.7 gives 2 and so b.
    const double s = INT(to_single(double{r} * 2)) + 1;
    return s == 1 ? a : b;
}

float pick_one_of_two(const float& a, const float& b) { return pick_one_of_two_with(a, b, random_single()); }

void stage_3_script() {
    common_frame(180, 3);
    Actor& a1 = actors(1);
    Actor& a2 = actors(2);
    Actor& a3 = actors(3);
    Actor& a4 = actors(4);
    // The interval changes only once the last response has passed, so a
    // pending response keeps the interval it was cued with.
    if (beat.beat_step > beat.response_step) scene_3_interval();
    // The preview is counted from the next cue, so the countdown and actor 2's ready action aim at
    // the coming response.
    if (beat.beat_step > beat.response_step)
        beat.preview_response_step = to_integer(int32_t{beat.next_cue_step} + beat.response_interval);

    const int16_t step = beat.beat_step;
    if (step <= 299) {
        section_rule(300);
        set_sounds(7, 6, 14);
        set_actions(a1, 21, 0, 0, 22, 22);
        set_actions(a2, 22, 25, 23, 0, 0);
        a2.layer = 5;
        a3.layer = 4;
        a4.layer = 3;
        // The background actor slides left 4 pixels per beat step, e.g. step 100 puts it at x
        // -400.
        a3.pos_x = int32_t{-4} * step;
        a3.pos_y = 490;
    } else if (step <= 899) {
        section_rule(900);
        set_actions(a1, 21, 0, 0, 22, 22);
        set_actions(a2, 22, 0, 23, 0, 0);
        // Half of the hits get the plain reaction, the rest one of two others.
        a2.hit_action = to_integer(random_whole(4) + 30);
        if (a2.hit_action > 31) a2.hit_action = 25;
        a2.layer = 5;
        a3.pos_x = int32_t{-4} * step;
        a3.pos_y = 490;
    } else {
        section_rule(2000);
        set_sounds(7, 6, 6);
        set_actions(a1, 23, 0, 0, 22, 22);
        set_actions(a2, 22, 32, 23, 0, 0);
        a2.layer = 5;
        a3.layer = 4;
        a4.layer = 3;
        // Here it slides left from x 100 at step 900 and passes 0 at step 925.
        a3.pos_x = int32_t{4} * (925 - int32_t{step});
        a3.pos_y = 490;
    }

    // Actor 2 gets ready in the last beat before the response.
    if (beat.preview_response_step - 4 <= step && step <= beat.preview_response_step && a2.action <= 23)
        set_actor_action(a2, 24);
    if (a2.action == 23) scene_3_countdown();
}

void stage_4_script() {
    common_frame(150, 4);
    // Scene 4 keeps one interval of 8 steps in every section.
    beat.response_interval = 8;
    Actor& a1 = actors(1);
    Actor& a2 = actors(2);
    Actor& a3 = actors(3);
    const int16_t step = beat.beat_step;
    if (step <= 447) {
        section_rule(448);
        set_sounds(3, 8, 0);
        set_actions(a1, 24, 0, 25, 28, 28);
        set_actions(a2, 26, 27, 0, 0, 0);
        a1.pos_y = 600;
        a2.layer = 5;
        a3.layer = 1;
        scene_4_walk(a1);
    } else if (step <= 511) {
        section_rule(512);
        set_sounds(3, 8, 0);
        set_actions(a1, 0, 0, 0, 0, 0);
        set_actions(a2, 34, 0, 0, 0, 0);
        a1.pos_y = 540;
        a1.pos_x = 480;
        a1.facing = 2;
        a2.return_action = 26;
        a2.layer = 5;
        a3.kind = 0;
    } else {
        section_rule(1500);
        set_sounds(3, 8, 0);
        set_actions(a1, 26, 0, 27, 0, 0);
        a2.home_action = 28;
        a2.cue_action = 29;
        a1.pos_y = 540;
        a1.pos_x = 480;
        a1.facing = 2;
        scene_4_hit_rules(a1, a2);
    }
}

void stage_5_script() {
    common_frame(180, 5);
    Actor& a1 = actors(1);
    Actor& a2 = actors(2);
    Actor& a3 = actors(3);
    section_rule(2000);
    set_sounds(9, 13, 0);
    beat.response_interval = 8;
    set_actions(a1, 1, 2, 0, 0, 3);
    a1.layer = 3;
    a2.home_action = 1;
    a2.cue_action = 4;
    scene_5_by_hits(a2, a3);

    // Accents break in only on actor 2's idle actions (3 or below) or action 5, and pick among
    // three actions from 14.
    if (is_accent(scene_5_accents, beat.beat_step) && (a2.action <= 3 || a2.action == 5))
        set_actor_action(a2, random_whole(3) + 14);

    // A wrong press draws a reaction only while actor 2 is in an idle action.
    a2.wrong_action = a2.action <= 3 ? 5 : 0;
    a2.miss_action = 0;
    a2.layer = 2;
    a3.layer = 1;

    if (a2.action <= 4) {
        // Now and then actor 2 changes its idle on its own.
        const float roll = random_whole(100) + 1;
        if (a2.action <= 3 && roll == 60) {
            const float a = random_whole(3) + 1;
            // The change happens only when the drawn idle differs, so an idle in progress is not
            // restarted.
            if (a != a2.action) set_actor_action(a2, a);
        }
        if (a1.action == 2) set_actor_action(a1, 1);
    }
}

void stage_6_script() {
    common_frame(125, 6);
    Actor& a1 = actors(1);
    Actor& a2 = actors(2);
    section_rule(2000);
    set_sounds(11, 15, 16);
    if (beat.beat_step > beat.response_step) scene_6_interval();
    set_actions(a1, 1, 0, 2, 0, 0);
    a2.home_action = 5;
    // When the interval is none of 4, 8 or 16, the cue action keeps its previous value.
    if (beat.response_interval == 4) a2.cue_action = 6;
    else if (beat.response_interval == 8) a2.cue_action = 7;
    else if (beat.response_interval == 16) a2.cue_action = 8;
    a2.hit_action = 9;
    a2.wrong_action = 4;
    a2.miss_action = 0;
    a2.layer = 5;
    // The accent action starts only when actor 1 is not already in it, so a running accent is not
    // restarted.
    if (is_accent(scene_6_accents, beat.beat_step) && a1.action != 3) set_actor_action(a1, 3);
    // At exactly 21 hits actor 1 moves to action 4 once and keeps it until another rule changes
    // it.
    if (beat.hits == 21 && a1.action != 4) set_actor_action(a1, 4);
}

void later_stage_script_step() {
    if (scene.play_mode != 1) return;
    if (scene.scene_code == 6) stage_6_script();
    if (scene.scene_code == 5) stage_5_script();
    if (scene.scene_code == 4) stage_4_script();
    if (scene.scene_code == 3) stage_3_script();
}
