#include "core/frame_pacing.h"

#include "actors/actor_table.h"
#include "actors/camera.h"
#include "actors/frame_script.h"
#include "actors/quads.h"
#include "core/data_model.h"
#include "core/numeric.h"
#include "media/clock.h"
#include "stages/input.h"
#include "stages/scene_logic.h"

double prev_game_clock = 0;
float step_dt = 0;
double last_timer = 0;
float midnight_count = 0;
double pause_offset = 0;
float slow_score = 0;

namespace {

// The limits are compared as 32-bit floats; the 0.02 added per removed gap
// and the 86400 of a day are exact doubles.
const float GAP_LIMIT = to_single(0.2);
const float LATE_LIMIT = to_single(0.02);
constexpr double GAP_EXTRA = 0.02;
constexpr double DAY = 86400.0;
constexpr double SHORT_PERIOD = 0.016;
constexpr double LONG_PERIOD = 0.032;
constexpr float SLOW_SCORE_MAX = 60;

void reset_pacing() {
    prev_game_clock = 0;
    step_dt = 0;
    last_timer = 0;
    midnight_count = 0;
    pause_offset = 0;
    slow_score = 0;
}

[[maybe_unused]] const bool pacing_reset_registered = (register_state_reset(reset_pacing), true);

// Every use of the time of day is a fresh reading, as the waiting pass
// reads the timer anew at each of its steps.
double now() { return timer_seconds(); }

}  // namespace

void sync_frame() {
    float pass_count = 0;
    float late = 0;
    // The wait the previous pass of this call asked for. It is time the
    // pacing spent on purpose, not a stall: were it taken out with a gap,
    // each removed gap would push the step back by 0.02 s and lengthen the
    // next wait, until the wait itself passed the gap limit and every pass
    // removed it again, for ever. The last pass of a call never waits, so
    // the first pass of the next call has none.
    double own_wait = 0;

    prev_game_clock = real_clock;
    for (;;) {
        pass_count = pass_count + 1;

        // A gap over 0.2 s (a stall, a slow scene set-up, the pause after a
        // key) is taken out of the clock whole, plus 0.02 s. A last reading
        // that rounds to 0 (the first pass, or just after midnight) never
        // counts as a gap.
        if (nearest(last_timer) != 0 &&
            (to_single(now() - last_timer - own_wait) > GAP_LIMIT ||
             (to_single(now()) < to_single(last_timer) &&
              to_single(now() + DAY - last_timer - own_wait) > GAP_LIMIT))) {
            if (to_single(now()) > to_single(last_timer)) {
                pause_offset = pause_offset + (now() - last_timer - own_wait) + GAP_EXTRA;
            } else {
                pause_offset = pause_offset + (now() + DAY) - last_timer - own_wait + GAP_EXTRA;
            }
        }
        if (to_single(now()) < to_single(last_timer)) midnight_count = midnight_count + 1;
        game_clock = now() + midnight_count * DAY - pause_offset;
        real_clock = game_clock;
        last_timer = now();
        step_dt = to_single(game_clock - prev_game_clock);
        if (pass_count == 1 && step_dt > LATE_LIMIT) late = 1;
        own_wait = 0;
        if (to_single(frame_period) > step_dt) {
            own_wait = frame_period - step_dt;
            delay_seconds(own_wait);
        }
        if (step_dt >= to_single(frame_period)) break;
    }

    // Sixty more late frames than punctual ones double the period; sixty
    // more punctual ones bring it back.
    if (late == 1) {
        slow_score = slow_score + 1;
    } else {
        slow_score = slow_score - 1;
    }
    if (slow_score <= 0) {
        frame_period = SHORT_PERIOD;
        slow_score = 0;
    } else if (slow_score >= SLOW_SCORE_MAX) {
        frame_period = LONG_PERIOD;
        slow_score = SLOW_SCORE_MAX;
    }

    step_dt = to_single(SHORT_PERIOD);
    game_clock = prev_game_clock + step_dt;
}

void run_update_steps() {
    const double step_count = frame_period / SHORT_PERIOD;
    for (float step = 1; step <= step_count; step = step + 1) {
        game_clock = game_clock + (step - 1) * step_dt;
        // Input, the scene logic and the actors all enter frames; together
        // they get one budget per step, not one per actor or per frame.
        reset_step_budget();
        rebuild_active_lists();
        handle_input();
        update_scene_logic();
        advance_all_actors();
        update_camera();
    }
}
