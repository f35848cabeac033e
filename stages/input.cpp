/*
 * Reads one key event per call from port 0x60 into the key table and runs a double-tap timer for
 * six keys. It then routes the key states by scene phase: menu phases get a menu command, phase 0
 * judges Space against the response step, and phase 1 drives the result screen. The timers and
 * space_hold_steps are file-level globals that reset_input_state zeroes through
 * register_state_reset. Every helper compares against input_now, taken from game_clock at the
 * start of handle_input.
 */
#include "stages/input.h"

#include "actors/actor_table.h"
#include "core/data_model.h"
#include "core/progress_file.h"
#include "media/keyboard.h"
#include "media/sound.h"
#include "stages/scene_setup.h"

float space_hold_steps = 0;
float tap_time_left = 0;
float tap_time_right = 0;
float tap_time_up = 0;
float tap_time_down = 0;
float tap_time_space = 0;
float tap_time_enter = 0;
float input_now = 0;

namespace {

void reset_input_state() {
    space_hold_steps = 0;
    tap_time_left = tap_time_right = tap_time_up = tap_time_down = 0;
    tap_time_space = tap_time_enter = 0;
    input_now = 0;
}
const bool registered = (register_state_reset(&reset_input_state), true);

enum TapKey { TAP_OTHER, TAP_SPACE, TAP_UP };

// A timer that lands within 0.1 s of now has run out its double-tap window.
void reset_near_timer(float& timer) {
    double gap = input_now - timer;
    if (gap < 0) gap = -gap;
    if (gap < 0.1) timer = 0;
}

// One key's double-tap timer: a short press opens a window at its release,
// and a new press inside the window gets flag 2.
void tap_step(float& timer, float& flag, TapKey key) {
    if (flag == 1) {
        if (key == TAP_SPACE) space_hold_steps = space_hold_steps + 1;
        // The press start is stored 0.1 s early, so the held time below is the real press length
        // plus 0.1. A press at 10.0 stores 9.9, and a release at 10.15 gives 0.25, a short tap.
        if (timer == 0) timer = to_single(input_now - 0.1);
        if (timer > input_now) {
            flag = 2;
            // Up's timer is set a second back rather than cleared, so its release measures over
            // 0.35 and opens no new window. The other keys restart at their next press and can
            // chain taps.
            timer = key == TAP_UP ? to_single(input_now - 1.0) : 0;
        }
    } else {
        if (key == TAP_SPACE) space_hold_steps = 0;
        if (timer != 0 && timer < input_now) {
            double held = static_cast<double>(input_now) - timer;
            if (held >= 0.1 && held <= 0.35) {
                // The window opens 0.25 s after release, but reset_near_timer clears it once now
                // is within 0.1 s. A release at 10.15 opens a window up to 10.4 that closes after
                // about 10.3.
                timer = to_single(input_now + 0.25);
            } else {
                timer = 0;
            }
        }
    }
}

void play_sound(float number) { sound_play(to_long(sounds(number))); }

void make_hit() {
    play_sound(beat.hit_sound);
    set_actor_action(actors(1), actors(1).hit_action);
    set_actor_action(actors(2), actors(2).hit_action);
    beat.hits = beat.hits + 1;
    beat.hit_state = 1;
}

void make_wrong_press() {
    // Judging stays locked until cue_engine_step has counted this up to 0, one per beat-step
    // change, or until the next cue resets it.
    beat.hit_state = -7;
    play_sound(beat.wrong_sound);
    set_actor_action(actors(1), actors(1).wrong_action);
    set_actor_action(actors(2), actors(2).wrong_action);
}

void set_menu_command(float left, float right, float up, float down, float space, float enter) {
    // With several keys down, the later one in this list wins.
    controls.menu_command = 0;
    // Only the value 1 counts here, so a key flagged 2 as a double tap gives no command on that
    // step.
    if (left == 1) controls.menu_command = -1;
    if (right == 1) controls.menu_command = -2;
    if (up == 1) controls.menu_command = -3;
    if (down == 1) controls.menu_command = -4;
    // space_hold_steps includes the current step, so Space acts only on the first step of a hold.
    if (space == 1 && space_hold_steps < 2) controls.menu_command = 2;
    if (enter == 1) controls.menu_command = 1;
}

void judge(bool space_acts) {
    if (scene.auto_play != 0) {
        // Auto-play hits only on the exact response step.
        if (beat.beat_step == beat.response_step && beat.beat_step > 0 && beat.hit_state == 0) make_hit();
        return;
    }
    if (!space_acts) return;
    if (beat.hit_state < 0) return;  // locked after a wrong press
    // With response_step 40, presses on steps 39, 40 and 41 hit, and 38 or 42 are wrong. A second
    // press inside the window does nothing because hit_state is already 1.
    int distance = beat.beat_step - beat.response_step;
    if (distance < 0) distance = -distance;
    if (distance <= 1) {
        if (beat.hit_state == 0) make_hit();
    } else {
        make_wrong_press();
    }
}

void result_screen_keys(bool space_acts) {
    if (!space_acts) return;
    Actor& result_actor = actors(1);
    // At frame 14 or below, a press jumps the count-up; only a later press leaves the screen.
    if (result_actor.frame <= 14) {
        // Skip the count-up; the frame's own timing carries on to frame 15.
        result_actor.frame = 14;
        return;
    }
    if (progress(0) == 0 && scene.scene_code == 6 && progress(6) >= 6) {
        // The first clear of the last stage is remembered before the ending.
        progress(0) = 1;
        save_progress();
        start_stage(-3);
    } else {
        start_stage(-1);
    }
}

}  // namespace

void handle_input() {
    input_now = to_single(game_clock);
    // While actor 1 is in state 9 or 10, the port is not read either, so no key change is
    // recorded.
    if (actors(1).state == 9 || actors(1).state == 10) return;

    read_key_text();
    int code = read_port(0x60);
    // Codes above 127 are releases of code minus 128, e.g. 185 releases Space's 57.
    if (code > 127) {
        keys(code - 128) = 0;
    } else {
        keys(code) = 1;
    }

    // Timers that have reached their end are cleared before tap_step looks at them.
    reset_near_timer(tap_time_left);
    reset_near_timer(tap_time_right);
    reset_near_timer(tap_time_up);
    reset_near_timer(tap_time_down);
    reset_near_timer(tap_time_space);

    float space = keys(SC_SPACE) != 0 ? 1 : 0;
    float enter = keys(SC_ENTER) != 0 ? 1 : 0;
    float left = keys(SC_LEFT) != 0 ? 1 : 0;
    float right = keys(SC_RIGHT) != 0 ? 1 : 0;
    float down = keys(SC_DOWN) != 0 ? 1 : 0;
    float up = keys(SC_UP) != 0 ? 1 : 0;

    tap_step(tap_time_left, left, TAP_OTHER);
    tap_step(tap_time_right, right, TAP_OTHER);
    tap_step(tap_time_up, up, TAP_UP);
    tap_step(tap_time_down, down, TAP_OTHER);
    tap_step(tap_time_space, space, TAP_SPACE);
    tap_step(tap_time_enter, enter, TAP_OTHER);

    const bool space_acts = space != 0 && space_hold_steps < 2;
    if (scene.phase == 2 || scene.phase == -1) {
        set_menu_command(left, right, up, down, space, enter);
    } else if (scene.phase == 0) {
        judge(space_acts);
    } else if (scene.phase == 1) {
        result_screen_keys(space_acts);
    }
}
