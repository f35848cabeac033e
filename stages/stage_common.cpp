/*
 * Shared per-step helpers for the stage scripts. common_frame re-aims the camera, rewrites the
 * tempo and reads the next cue step; the rest copy a section's end, actions and sounds into the
 * beat record and an actor.
 */
#include "stages/stage_common.h"

#include "actors/camera.h"
#include "media/clock.h"

void common_frame(float tempo, float chart_row) {
    set_camera_target(1, 0, 0, 4);
    set_camera_limits(1, 0, 0, 959, 549);
    beat.bpm = to_integer(tempo);
    // Read afresh at the current cue_index on every call.
    beat.next_cue_step = to_integer(charts(chart_row, beat.cue_index));
}

void section_rule(float end_step) {
    if (beat.section_end < beat.beat_step) beat.section_end = to_integer(end_step);
}

void set_actions(Actor& actor, float home, float hit, float cue, float wrong, float miss) {
    actor.home_action = to_integer(home);
    actor.hit_action = to_integer(hit);
    actor.cue_action = to_integer(cue);
    actor.wrong_action = to_integer(wrong);
    actor.miss_action = to_integer(miss);
}

void set_sounds(float cue, float hit, float wrong) {
    beat.cue_sound = to_integer(cue);
    beat.hit_sound = to_integer(hit);
    beat.wrong_sound = to_integer(wrong);
}

float random_whole(float range) { return to_single(INT(to_single(double{random_single()} * range))); }
