/*
 * Starts a scene. start_stage saves the old scene code, clears the actor, quad, camera and beat
 * records, stops effects and loads the scene's images. It then runs the block for code -1, 0, 1 or
 * 2, which sets the beat fields, swaps the music stream and spawns the opening actors. Last, it
 * sets the volume and the camera frame and starts the stream: looped when a block set phase 2,
 * played once otherwise. loaded_image_stage keeps the last scanned code between calls.
 */
#include "stages/scene_setup.h"

#include "actors/actor_table.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "media/images.h"
#include "media/sound.h"
#include "media/text.h"

namespace {

// The scene code whose image set was scanned last.
float loaded_image_stage = 0;

void reset_scene_setup_state() { loaded_image_stage = 0; }
const bool registered = (register_state_reset(&reset_scene_setup_state), true);

int32_t music() { return to_long(music_handle); }

// A handle of 0 means no stream is open; every caller replaces the handle with open_music straight
// after.
void close_music() {
    if (music_handle != 0) {
        sound_stop(music());
        sound_close(music());
    }
}

void open_music(const char* file) { music_handle = to_single(sound_open(file, "VOL,PAUSE")); }

// Phase 2 makes start_stage loop the stream. A previous scene code of 0 means the map was entered
// from the title.
void set_up_map() {
    scene.phase = 2;
    // Coming from the title the title's stream simply plays on.
    if (scene.prev_scene_code != 0 && music_handle != 0) {
        close_music();
        open_music("./tarvel/op.ogg");
    }
    // The table was just cleared, so these six take slots 1 to 6 in order. map_step moves slot 1
    // and scrolls slot 3. It treats slots 4, 5 and 6 as the play-mode sign, stage marker and
    // badge, whose toggles look for exactly these starting actions 3, 7 and 8.
    spawn_actor(12, 480, 540, 2, 1, 0);
    spawn_actor(11, 480, 540, 2, 2, 0);
    spawn_actor(12, 480, 540, 2, 2, 0);
    spawn_actor(10, 480, 540, 2, 3, 0);
    spawn_actor(10, 480, 540, 2, 7, 0);
    spawn_actor(10, 480, 540, 2, 8, 0);
    beat.bpm = 180;
    beat.cue_index = 1;
    beat.section_end = 0;
    beat.guide_cue_count = 4;
    beat.response_total = 21;
}

void set_up_title() {
    scene.phase = 2;
    close_music();
    open_music("./tarvel/op.ogg");
    spawn_actor(11, 480, 540, 2, 1, 0);
    spawn_actor(11, 480, 540, 2, 4, 0);
    beat.bpm = 180;
    beat.cue_index = 1;
    beat.section_end = 0;
    beat.guide_cue_count = 4;
    beat.response_total = 21;
}

void set_up_stage_2() {
    beat.bpm = 120;
    beat.cue_index = 1;
    beat.section_end = 0;
    beat.response_total = 27;
    close_music();
    if (scene.play_mode == 1) {
        beat.guide_cue_count = 12;
        open_music("./tarvel/tarvel2.ogg");
    } else {
        beat.guide_cue_count = 8;
        beat.response_total = 32;
        open_music("./tarvel/tarvel2h.ogg");
    }
    spawn_actor(1, 480, 540, 2, 15, 0);
    spawn_actor(2, 100, 540, 2, 14, 0);
    spawn_actor(3, 480, 540, 2, 1, 0);
}

void set_up_stage_1() {
    beat.bpm = 120;
    beat.cue_index = 1;
    beat.section_end = 193;
    beat.guide_cue_count = 10;
    beat.response_total = 35;
    close_music();
    if (scene.play_mode == 1) {
        open_music("./tarvel/tarvel1.ogg");
        spawn_actor(1, 480, 540, 2, 1, 0);
        spawn_actor(2, 480, 540, 2, 1, 0);
    } else {
        open_music("./tarvel/tarvel1h.ogg");
        // Tempo 140 holds in this mode because stage_script_step runs no script outside play mode
        // 1; common_frame would otherwise reset it to 120 every step.
        beat.bpm = 140;
        beat.response_total = 70;
        spawn_actor(1, 480, 540, 2, 7, 0);
        spawn_actor(2, 480, 540, 2, 4, 0);
    }
}

}  // namespace

void start_stage(float& code) {
    controls.menu_command = 0;
    if (scene.play_mode == 0) scene.play_mode = 1;
    // Kept before it is overwritten, because set_up_map and the map's first view read it.
    scene.prev_scene_code = scene.scene_code;
    scene.phase = 0;
    scene.scene_code = to_byte(code);
    scene.map_cursor = 0;
    controls.menu_command = 0;

    quads.clear();
    actors.clear();
    clear_record(camera);
    clear_record(beat);

    set_colour(rgb_colour(255, 255, 255));
    clear_actors();
    stop_all_sounds();
    load_stage_images(code);

    // Codes without a block (the ending, stages 3 to 6) keep the previous
    // stream, spawn nothing and leave the tempo at 0.
    if (code == -1) set_up_map();
    if (code == 0) set_up_title();
    if (code == 2) set_up_stage_2();
    if (code == 1) set_up_stage_1();

    sound_set_volume(music(), 0.7f);

    camera.width = screen.width;
    camera.height = screen.height;
    camera.left = 0;
    camera.right = camera.left + camera.width - 1;
    camera.top = 260;
    camera.bottom = camera.top + camera.height - 1;

    if (scene.phase == 2) {
        // Entering the map from the title leaves the title's already looping stream untouched.
        if (!(scene.scene_code == -1 && scene.prev_scene_code == 0)) sound_loop(music());
    } else {
        sound_play(music());
    }

    // A wall left of the world.
    spawn_quad(4, -10, 0, 0, 2000, 0, 2000);
}

void start_stage(float&& code) {
    float c = code;
    start_stage(c);
}

void load_stage_images(float& code) {
    if (code != 0 && code == loaded_image_stage) return;
    loaded_image_stage = code;
    const std::string code_text = string_trim_left(single_to_text(code));
    // Entries 0 to 100 are scanned, and those whose upper-cased name lacks IMF are skipped. The
    // rest load if the name contains the code's digits or a 0, and are freed otherwise, each only
    // when its handle test passes. Matching is by substring, so for code 2 a name containing 12
    // also loads.
    for (float n = 0; n <= 100; n++) {
        ImageEntry& entry = images(n);
        const std::string name = entry.file_name.str();
        if (string_find(string_upper(name), "IMF") == 0) continue;
        if (string_find(name, code_text) > 0 || string_find(name, "0") > 0) {
            if (entry.handle >= 0) entry.handle = load_image(string_trim_right(name), IMAGE_HARDWARE);
        } else if (entry.handle < -1) {
            free_image(entry.handle);
            entry.handle = 0;
        }
    }
}

void stop_all_sounds() {
    // Effects above 93 are left alone, like the music stream.
    for (float n = 1; n <= 93; n++) {
        if (sound_is_playing(to_long(sounds(n))) != 0) sound_stop(to_long(sounds(n)));
    }
}

void reset_scene_state(float& code) {
    scene.map_cursor = 0;
    actors(1).kind = 0;
    scene.scene_code = to_byte(code);
}

void reset_scene_state(float&& code) {
    float c = code;
    reset_scene_state(c);
}

void step_map_cursor() { scene.map_cursor = to_byte(scene.map_cursor + 1); }
