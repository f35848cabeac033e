/*
 * Per-step scripts for stages 1 and 2. Each picks a section by beat_step, pushes the section end
 * forward, and rewrites the home, hit, cue, wrong and miss actions of actors 1 and 2 and the beat
 * record's sounds. Because everything is rewritten on every step, random picks such as stage 1's
 * hit action and stage 2's cue action are redrawn each step. stage_script_step runs these scripts
 * only in play mode 1, after the later stages' scripts.
 */
#include "actors/actor_table.h"
#include "actors/camera.h"
#include "actors/pick_list.h"
#include "core/data_model.h"
#include "stages/stage_common.h"
#include "media/clock.h"
#include "stages/later_stage_scripts.h"
#include "stages/scene_logic.h"

namespace {

// For example, hits 8 with n 4 gives true, and hits 6 gives false.
bool hits_multiple_of(float n) { return to_long(beat.hits) % to_long(n) == 0; }

void stage_1_section_5(Actor& a1, Actor& a2) {
    section_rule(801);
    set_sounds(3, 13, 21);
    a1.home_action = 7;
    a1.hit_action = to_integer(pick_from_list("8,9,10,"));
    if (beat.hits > 22 && beat.cue_index <= 28) {
        // An even chance of the big hit late in the song.
        if (random_whole(2) + 1 == 1) {
            a1.hit_action = 12;
            beat.hit_sound = 20;
        }
    }
    a1.cue_action = 0;
    a1.wrong_action = 11;
    a1.miss_action = 11;
    a1.layer = a1.action == 12 ? 4 : 2;
    a2.layer = 3;
    a2.pos_x = 180;
    set_actions(a2, 4, 6, 5, 7, 7);
}

void stage_1_section_6(Actor& a1, Actor& a2) {
    section_rule(1001);
    beat.cue_sound = 1;
    a1.home_action = 14;
    // Otherwise the hit action stays what section 5 left.
    if (beat.hits > 30) a1.hit_action = 13;
    a1.cue_action = 0;
    a1.wrong_action = 0;
    a1.miss_action = 0;
    a2.pos_x = 480;
    a2.layer = 1;
    set_actions(a2, 12, 0, 0, 0, 0);
}

void stage_2_section_1(Actor& a1, Actor& a2) {
    section_rule(256);
    set_sounds(4, 5, 0);
    set_actions(a1, 15, 16, 0, 17, 17);
    set_actions(a2, 14, 16, 15, 17, 17);
    a2.layer = 3;
    a2.pos_x = 200;
    // The effect actor holds slot 4 until it removes itself, so one plays at
    // a time.
    if (a1.action == 16 && actors(4).kind == 0 && beat.hits > 3 && hits_multiple_of(2)) {
        spawn_actor(7, 480, 540, 2, 1, 0);
        actors(4).layer = 5;
    }
}

void stage_2_section_2(Actor& a1, Actor& a2) {
    section_rule(287);
    set_sounds(0, 0, 0);
    set_actions(a1, 0, 0, 0, 0, 0);
    set_actions(a2, 35, 0, 0, 0, 0);
    a2.layer = 3;
    a2.pos_x = 480;
}

void stage_2_section_3(Actor& a1, Actor& a2) {
    section_rule(10000);
    set_sounds(4, 5, 0);
    set_actions(a1, 18, 19, 0, 20, 20);
    a2.home_action = 18;
    a2.cue_action = to_integer(random_whole(2) + 18);
    a2.hit_action = 20;
    a2.wrong_action = 21;
    a2.miss_action = 21;
    a2.layer = 1;
    // In action 22 the x is redrawn on each step from 50 upward, then clamped: a draw of 300
    // becomes 175, and 700 becomes 600.
    if (a2.action == 22) a2.pos_x = random_whole(850) + 50;
    // Keep the jumper off the middle and the right edge.
    if (a2.pos_x >= 270 && a2.pos_x <= 400) a2.pos_x = 175;
    if (a2.pos_x >= 650) a2.pos_x = 600;
    a2.pos_y = 340;
    actors(3).layer = 0;
    if (a1.action == 19 && actors(4).kind == 0 && beat.hits > 3 && hits_multiple_of(4)) {
        spawn_actor(7, 480, 540, 2, 2, 0);
        actors(4).layer = 5;
    }
    // A perfect run so far turns actor 1 into the other figure, once.
    if (beat.hits == 27 && beat.beat_step >= 612 && a1.kind == 1) {
        a1.kind = 2;
        set_actor_action(a1, 44);
    }
}

}  // namespace

// Hit and wrong sounds fall back to 19 on every step; sections 3 and 5 override them.
void stage_1_script() {
    common_frame(120, 1);
    beat.hit_sound = 19;
    beat.wrong_sound = 19;
    beat.response_interval = 4;
    Actor& a1 = actors(1);
    Actor& a2 = actors(2);
    const int16_t step = beat.beat_step;
    // Each section asks for an end one past its last step. For example, step 200 falls in the
    // second branch and asks for 257 once the old end of 193 is passed.
    if (step < 193) {
        section_rule(193);
        beat.cue_sound = 1;
        set_actions(a1, 1, 2, 0, 2, 0);
        set_actions(a2, 1, 0, 2, 3, 0);
    } else if (step <= 256) {
        section_rule(257);
        beat.cue_sound = 1;
        set_actions(a1, 14, 0, 0, 0, 0);
        set_actions(a2, 10, 0, 0, 0, 0);
    } else if (step <= 512) {
        section_rule(513);
        beat.cue_sound = 2;
        beat.hit_sound = 20;
        set_actions(a1, 3, 5, 0, 0, 0);
        set_actions(a2, 8, 0, 9, 13, 13);
    } else if (step <= 576) {
        section_rule(577);
        beat.cue_sound = 1;
        set_actions(a1, 14, 0, 0, 0, 0);
        set_actions(a2, 11, 0, 0, 0, 0);
    } else if (step <= 800) {
        stage_1_section_5(a1, a2);
    } else {
        stage_1_section_6(a1, a2);
    }
}

void stage_2_script() {
    common_frame(120, 2);
    beat.response_interval = 8;
    Actor& a1 = actors(1);
    Actor& a2 = actors(2);
    const int16_t step = beat.beat_step;
    if (step <= 255) {
        stage_2_section_1(a1, a2);
    } else if (step <= 286) {
        stage_2_section_2(a1, a2);
    } else {
        stage_2_section_3(a1, a2);
    }
}

void stage_script_step() {
    // The scripts are written for play mode 1; play mode 2 has none yet.
    if (scene.play_mode != 1) return;
    // Scene codes 6, 5, 4 and 3 are tried here, in that order, before 2 and 1.
    later_stage_script_step();
    if (scene.scene_code == 2) stage_2_script();
    if (scene.scene_code == 1) stage_1_script();
}
