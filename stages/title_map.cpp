/*
 * Steps the title and map scenes. title_step frames a fixed camera and starts the map on command
 * 2. map_step scrolls the backdrop, and while map_cursor is 0 it only frames the view and picks a
 * cursor. Later steps place actor 1 by the cursor, update the stage marker, perfect badge and
 * play-mode sign from progress, and start the chosen stage on command 2, or on command 1 when that
 * stage's progress is at least 6. Both scenes feed chart row 1 on each step.
 */
#include "actors/actor_table.h"
#include "actors/camera.h"
#include "core/data_model.h"
#include "media/clock.h"
#include "media/sound.h"
#include "stages/scene_logic.h"
#include "stages/scene_setup.h"

namespace {

// The menus walk chart row 1 too; their cues play nothing and move no one,
// but the beat guide strip shows them.
void feed_chart_row_1() { beat.next_cue_step = to_integer(charts(1, beat.cue_index)); }

bool music_playing() { return sound_is_playing(to_long(music_handle)) != 0; }

// Checking first keeps a command held over several steps from restarting the effect.
void play_unless_playing(float number) {
    if (sound_is_playing(to_long(sounds(number))) == 0) sound_play(to_long(sounds(number)));
}

// Switching only from a named action avoids a set_actor_action call that would send a running
// action back to frame 1.
void switch_if_in(Actor& actor, float from, float to) {
    if (actor.action == from) set_actor_action(actor, to);
}

void place_first_view() {
    camera.width = screen.width;
    camera.height = screen.height;
    camera.left = 0;
    camera.right = camera.left + camera.width - 1;
    camera.top = 260;
    camera.bottom = camera.top + camera.height - 1;
    // On the stage just played, or on stage 1 coming from the title.
    scene.map_cursor = scene.prev_scene_code;
    if (scene.map_cursor == 0) scene.map_cursor = 1;
}

void show_next_stage_marker() {
    const float cursor = scene.map_cursor;
    // For example, cursor 1 with progress(1) at 5 and progress(2) at 0 switches the marker to
    // action 6.
    if (progress(cursor) >= 5 && progress(cursor + 1) == 0 && cursor <= 5) {
        switch_if_in(actors(5), 7, 6);
    } else {
        switch_if_in(actors(5), 6, 7);
    }
}

void show_perfect_badge() {
    const float code = progress(scene.map_cursor);
    Actor& badge = actors(6);
    // The perfect codes are 10 in play mode 1, 12 or 13 in play mode 2, and 17 in any mode; these
    // leave the badge in action 8.
    if (code >= 10) {
        float perfect = 0;
        if (code == 10 && scene.play_mode == 1) perfect = 1;
        if (scene.play_mode == 2 && (code == 13 || code == 12)) perfect = 1;
        if (code == 17) perfect = 1;
        switch_if_in(badge, 7, 8);
        if (perfect == 0) switch_if_in(badge, 8, 7);
    } else {
        switch_if_in(badge, 8, 7);
    }
}

void move_cursor(float new_cursor) {
    scene.map_cursor = to_byte(new_cursor);
    delay_seconds(0.2);
    play_unless_playing(14);
}

void choose_play_mode() {
    Actor& sign = actors(4);
    // Cursor 7 parks the sign in action 3. On leaving it, the next step shows the current mode
    // again, provided progress(6) is at least 5.
    if (progress(6) >= 5 && scene.map_cursor != 7) {
        if (sign.action == 3) {
            if (scene.play_mode == 1) set_actor_action(sign, 4);
            if (scene.play_mode == 2) set_actor_action(sign, 5);
        }
        if (controls.menu_command == -3) {
            set_actor_action(sign, 4);
            scene.play_mode = 1;
        }
        if (controls.menu_command == -4) {
            set_actor_action(sign, 5);
            scene.play_mode = 2;
        }
    }
    if (scene.map_cursor == 7 && sign.action != 3) set_actor_action(sign, 3);
}

}  // namespace

void title_step() {
    camera.left = 0;
    camera.right = 959;
    camera.top = 0;
    camera.bottom = 539;
    set_camera_target(1, 0, 0, 4);
    set_camera_limits(1, 0, 0, 959, 549);
    feed_chart_row_1();
    if (scene.map_cursor == 0 && controls.menu_command == 2) start_stage(-1);
}

void map_step() {
    scene.auto_play = 0;
    Actor& backdrop = actors(3);
    // Scrolls one unit left per step and wraps from -480 back to 480.
    backdrop.pos_x = backdrop.pos_x - 1;
    if (backdrop.pos_x <= -480) backdrop.pos_x = 480;
    set_camera_target(1, 0, 0, 4);
    set_camera_limits(1, 0, 0, 959, 549);
    feed_chart_row_1();

    if (scene.map_cursor == 0) {
        place_first_view();
        return;
    }
    if (scene.map_cursor < 0) return;

    // Cursor 1 puts actor 1 at 477, and cursor 2 puts it at -73.
    actors(1).pos_x = 1027 - 550 * scene.map_cursor;
    show_next_stage_marker();
    show_perfect_badge();

    // Left and Right both toggle between the two stages on offer.
    if (controls.menu_command == -1) move_cursor(scene.map_cursor > 1 ? 1 : 2);
    if (controls.menu_command == -2) move_cursor(scene.map_cursor == 1 ? 2 : 1);

    if (controls.menu_command == 2) {
        play_unless_playing(39);
        scene.auto_play = 0;
        if (music_playing()) sound_stop(to_long(music_handle));
        delay_seconds(0.3);
        start_stage(to_single(scene.map_cursor));
    }
    // start_stage clears menu_command, so choose_play_mode below sees no command in this call.
    // auto_play is set only on this path.
    if (controls.menu_command == 1 && progress(scene.map_cursor) >= 6) {
        if (music_playing()) sound_stop(to_long(music_handle));
        delay_seconds(0.3);
        start_stage(to_single(scene.map_cursor));
        scene.auto_play = 1;
    }
    choose_play_mode();
}
