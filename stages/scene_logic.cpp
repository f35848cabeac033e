#include "stages/scene_logic.h"

#include "actors/actor_table.h"
#include "core/data_model.h"
#include "media/sound.h"
#include "stages/scene_setup.h"

bool song_end_step() {
    if (sound_is_playing(to_long(music_handle)) != 0) return false;
    // The title and the map loop their music; if it never opened there, the
    // menu goes on without a song end rather than grading a menu.
    if (scene.phase == 2) return false;
    if (scene.auto_play != 0) {
        start_stage(-1);
        return false;
    }
    // The result screen is up. Sound 38 loops while it is, but a missing
    // effect must not set the screen up and grade again on every step.
    if (sound_is_playing(to_long(sounds(38))) != 0 || scene.phase == 1) return true;
    set_up_result_screen();
    return true;
}

void section_change_step() {
    if (beat.beat_step >= beat.section_end) {
        set_actor_action(actors(1), actors(1).home_action);
        set_actor_action(actors(2), actors(2).home_action);
    }
}

void update_scene_logic() {
    if (song_end_step()) return;
    section_change_step();
    if (scene.scene_code == -1) map_step();
    if (scene.scene_code == 0) title_step();
    stage_script_step();
    beat_clock_step();
    cue_engine_step();
    miss_check_step();
}
