#include "core/startup.h"

#include "actors/frame_drawing.h"
#include "core/data_model.h"
#include "core/frame_pacing.h"
#include "core/loading.h"
#include "core/numeric.h"
#include "core/progress_file.h"
#include "media/platform.h"
#include "media/window.h"
#include "stages/chart_table.h"
#include "stages/scene_setup.h"

float quit_flag = 0;

namespace {

constexpr int KEY_ESC = 1;
constexpr int KEY_1 = 2;
constexpr double KEY_PAUSE = 0.2;

void reset_main_loop() { quit_flag = 0; }

[[maybe_unused]] const bool main_loop_reset_registered = (register_state_reset(reset_main_loop), true);

void start_up() {
    set_window_title("The Tarvel Strell");
    global_scale = 1.0;
    col_black = rgba_pack(0, 0, 0, 255);
    col_red = rgba_pack(255, 0, 0, 255);
    col_white = rgba_pack(255, 255, 255, 255);

    active_quads.clear();
    active_actors.clear();
    active_actors_b.clear();
    active_actors_c.clear();
    boxes_a.redim(1);
    boxes_b.redim(1);
    scripts.clear();

    scene.play_mode = 1;
    fonts(1) = load_font("tarvel/f.TTF", 24, "monospace,bold");
    fonts(2) = load_font("tarvel/f.TTF", 12, "monospace,bold");
    screen.width = 960;
    screen.height = 540;
    screen.depth = 32;
    frame_period = 0.016;
    screen_image = new_image(screen.width, screen.height, screen.depth);
    set_screen(screen_image);
    set_dest_image(screen_image);

    ensure_progress_file();
    load_game_data();
    // Loading leaves the page opaque black and the full bar on the screen.
    // Every frame lays the page over the frame texture, so the title's first
    // frame would hand that black over; it gets the transparent page that
    // every later frame finds after the previous hand-over.
    clear_image(0, rgba_colour(0, 0, 0, 0));
    read_chart_table();

    // The first pass sees no earlier reading and returns at once; the second
    // waits one period, so a slow title set-up after it becomes a gap that
    // the loop's first frame removes from the game clock.
    sync_frame();
    textures(0).handle = copy_image(new_image(960, 540, 32), IMAGE_HARDWARE);
    random_seed(timer_seconds());
    set_display_order(2, 1, 0, 0);
    sync_frame();

    start_stage(0);
    mouse_hide();
    set_print_mode(2, screen_image);
    set_display_order(2, 1, 0, 0);
}

// The "1" key: full screen on or off; a playing song is paused around the
// switch.
void toggle_fullscreen() {
    if (scene.phase == 0) sound_pause(to_long(music_handle));
    if (get_fullscreen() > 0) {
        set_fullscreen(FULLSCREEN_OFF, false);
    } else {
        set_fullscreen(FULLSCREEN_SQUARE, true);
    }
    delay_seconds(KEY_PAUSE);
    if (scene.phase == 0) sound_play(to_long(music_handle));
}

// Esc: from a stage back to the title, anywhere else the end.
void escape_key() {
    if (scene.scene_code > 0) {
        start_stage(0);
    } else {
        quit_flag = 1;
    }
    delay_seconds(KEY_PAUSE);
}

}  // namespace

void apply_window_settings() {
    set_window_resizable(true);
    set_window_stretch_smooth(true);
}

void main_program() {
    start_up();

    // Both keys act on the key table as the frame's update steps left it;
    // a held key stays 1 and so acts again after its pause.
    do {
        sync_frame();
        run_update_steps();
        draw_frame();
        if (keys(KEY_1) != 0) toggle_fullscreen();
        if (keys(KEY_ESC) != 0) escape_key();
    } while (quit_flag != 1);

    free_texture_memory();
    // Nothing is saved at the end: the progress file is written only when a
    // grading changes a code.
    backend().end_program(0);
}

void free_texture_memory() {
    for (long i = 1; i <= 100; ++i) {
        if (textures.at(i).mem != nullptr) memory_block_free(textures.at(i).mem);
    }
}
