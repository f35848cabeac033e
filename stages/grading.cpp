/*
 * Turns a finished stage's hit count into its progress code and builds the result screen.
 * set_up_result_screen empties the scene, spawns the result actor and loops sound 38 at 180 bpm.
 * It then grades and saves progress only when the code changed.
 */
#include "actors/actor_table.h"
#include "core/data_model.h"
#include "core/progress_file.h"
#include "media/images.h"
#include "media/sound.h"
#include "stages/scene_logic.h"

void grade_stage() {
    // Three quarters of the responses, truncated: 22 responses give 16.5, then 16, so 17 hits pass
    // and 16 do not.
    const float threshold = to_single(INT(beat.response_total * 0.75));
    float& code = progress(scene.scene_code);
    if (threshold >= beat.hits && code < 6) code = code + 1;
    // Failed attempts count up to the code of a cleared stage.
    if (threshold < beat.hits && code < 6) code = 6;
    if (beat.hits == beat.response_total) {
        if (scene.play_mode == 1) {
            if (code <= 6) code = 10;
            if (code > 10) code = 17;
        } else {
            if (code <= 10) code = code + 7;
        }
    }
}

void set_up_result_screen() {
    const float old_code = progress(scene.scene_code);
    clear_image(1);
    scene.phase = 1;
    clear_actors();
    spawn_actor(10, 480, 540, 2, 1, 1);
    sound_loop(to_long(sounds(38)));
    beat.bpm = 180;
    grade_stage();
    if (progress(scene.scene_code) != old_code) save_progress();
}
