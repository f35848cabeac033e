#include "actors/actor_table.h"
#include "core/data_model.h"
#include "media/sound.h"
#include "stages/scene_logic.h"

void beat_clock_step() {
    beat.prev_beat_step = beat.beat_step;
    // Cues follow the music's own play position, not the game clock.
    const double position = sound_position(to_long(music_handle));
    const double steps_per_second = (beat.bpm * 4) / 60.0;
    beat.beat_step = to_integer(INT(position * steps_per_second));
}

void cue_engine_step() {
    if (beat.next_cue_step == 0 || beat.beat_step == beat.prev_beat_step) return;
    if (beat.hit_state < 0) beat.hit_state = to_integer(beat.hit_state + 1);
    // One cue per change of the beat step: a skipped chart step fires late,
    // counted from the step at which it fired.
    if (beat.beat_step >= beat.next_cue_step) {
        sound_play(to_long(sounds(beat.cue_sound)));
        if (actors(1).cue_action != 0) set_actor_action(actors(1), actors(1).cue_action);
        if (actors(2).cue_action != 0) set_actor_action(actors(2), actors(2).cue_action);
        beat.response_step = to_integer(beat.beat_step + beat.response_interval);
        beat.cue_index = to_integer(beat.cue_index + 1);
        beat.hit_state = 0;
    }
}

void miss_check_step() {
    const int32_t beat_step = beat.beat_step;
    const int32_t response_step = beat.response_step;
    if (beat_step == response_step + 2 && response_step > 0 && beat.hit_state < 1) {
        // Not restarted on the later update steps of the same beat step.
        if (actors(2).action != actors(2).miss_action) set_actor_action(actors(2), actors(2).miss_action);
        if (actors(1).action != actors(1).miss_action) set_actor_action(actors(1), actors(1).miss_action);
    }
}
