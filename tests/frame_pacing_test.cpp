#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/data_model.h"
#include "core/frame_pacing.h"
#include "core/numeric.h"
#include "media/keyboard.h"
#include "media/sim_backend.h"
#include "support/work_folder.h"

namespace {

const double STEP = static_cast<double>(to_single(0.016));  // 0.01600000075995922
// The timer counts whole milliseconds, so a wait may end one tick late.
const double TICK = 1.1e-3;

// The simulated machine with the pacing state as start-up leaves it after
// its two passes.
struct Pacing : ::testing::Test {
    SimScope s;
    WorkFolder folder;  // an update step may save progress

    void SetUp() override { start_up_at(36000.0); }

    // The two passes of start-up at a given time of day.
    void start_up_at(double now) {
        reset_all_state();
        s.sim.now = now;
        s.sim.slept = 0;
        frame_period = 0.016;
        sync_frame();
        sync_frame();
    }

    // One displayed frame: the frame's work takes work seconds, then the
    // wait. Returns how long the wait slept.
    double frame(double work) {
        s.sim.advance(work);
        const double before = s.sim.slept;
        sync_frame();
        return s.sim.slept - before;
    }
};

TEST(PacingFirstCall, RemovesNoGapDoesNotWaitAndCountsAsLate) {
    SimScope s;
    s.sim.now = 45000.25;
    frame_period = 0.016;
    sync_frame();
    EXPECT_EQ(s.sim.slept, 0);
    EXPECT_EQ(pause_offset, 0);
    EXPECT_EQ(slow_score, 1);
    EXPECT_EQ(frame_period, 0.016);
    EXPECT_EQ(last_timer, 45000.25);
    EXPECT_EQ(real_clock, 45000.25);
    EXPECT_EQ(prev_game_clock, 0);
    EXPECT_EQ(game_clock, STEP);
    EXPECT_EQ(step_dt, to_single(0.016));
}

TEST_F(Pacing, StartUpsSecondPassWaitsOnePeriod) {
    // SetUp ran both passes: the second waited 0.016 s and was punctual.
    EXPECT_NEAR(s.sim.slept, 0.016, 1e-9);
    EXPECT_EQ(slow_score, 0);
    EXPECT_EQ(prev_game_clock, 36000.0);
    EXPECT_EQ(game_clock, 36000.0 + STEP);
    EXPECT_NEAR(real_clock, 36000.016, 1e-9);
}

TEST_F(Pacing, APunctualFrameWaitsForTheRestOfThePeriod) {
    const double start = real_clock;
    EXPECT_NEAR(frame(0.005), 0.011, 1e-9);
    EXPECT_EQ(game_clock, start + STEP);
    EXPECT_NEAR(real_clock, start + 0.016, 1e-9);
    EXPECT_EQ(slow_score, 0);
}

TEST_F(Pacing, AHalfSecondStallIsRemovedWholePlus20ms) {
    for (int i = 0; i < 3; ++i) frame(0.004);
    const double before = real_clock;
    const double offset = pause_offset;

    const double waited = frame(0.5);
    // The whole time since the previous reading, plus 0.02.
    EXPECT_NEAR(pause_offset - offset, 0.5 + 0.02, 1e-9);
    EXPECT_NEAR(waited, 0.036, TICK);
    EXPECT_EQ(game_clock, before + STEP);
    EXPECT_EQ(slow_score, 0);  // not late

    // The following frames go on 0.016 s apart from where the clock was.
    double expected = real_clock;
    for (int i = 0; i < 3; ++i) {
        frame(0.004);
        EXPECT_EQ(game_clock, expected + STEP);
        EXPECT_NEAR(real_clock - expected, 0.016, TICK);
        expected = real_clock;
    }
    EXPECT_NEAR(real_clock, before + 4 * 0.016, 4 * TICK);
}

TEST_F(Pacing, AStallOf150msStaysInTheClock) {
    frame(0.004);
    const double before = real_clock;
    const double offset = pause_offset;

    EXPECT_EQ(frame(0.15), 0);  // no wait
    EXPECT_EQ(pause_offset, offset);
    EXPECT_EQ(slow_score, 1);  // late
    EXPECT_EQ(game_clock, before + STEP);

    const double after_stall = real_clock;
    EXPECT_NEAR(after_stall - before, 0.15, 1e-9);
    frame(0.004);
    EXPECT_EQ(game_clock, after_stall + STEP);
    EXPECT_EQ(slow_score, 0);
}

TEST_F(Pacing, PassingMidnightKeepsTheClockRising) {
    start_up_at(86399.9);
    double previous = real_clock;
    bool wrapped = false;
    for (int i = 0; i < 20; ++i) {
        frame(0.003);
        wrapped = wrapped || s.sim.now < 1;
        EXPECT_EQ(game_clock, previous + STEP) << i;
        EXPECT_NEAR(real_clock - previous, 0.016, TICK) << i;
        previous = real_clock;
    }
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(midnight_count, 1);
    EXPECT_EQ(pause_offset, 0);
    EXPECT_GT(real_clock, 86400.0);
}

TEST_F(Pacing, AStallAcrossMidnightIsRemovedWithTheDayCorrection) {
    start_up_at(86399.7);
    const double before = real_clock;
    ASSERT_NEAR(last_timer, 86399.716, 1e-9);

    EXPECT_NEAR(frame(0.5), 0.036, 1e-9);  // the timer read 0.216 first
    EXPECT_EQ(midnight_count, 1);
    EXPECT_NEAR(pause_offset, 0.52, 1e-9);
    EXPECT_EQ(game_clock, before + STEP);
    EXPECT_NEAR(real_clock, before + 0.016, 1e-6);
    EXPECT_EQ(slow_score, 0);
}

// A machine that keeps stopping the program (a debugger, a loaded system,
// SIGSTOP) lands its stalls inside the pacing's own waits, pass after pass.
// Each is removed as a gap, but the wait the pass asked for is not, so the
// wait never grows past a period plus one gap's 0.02 s: once the stalls
// stop, the frame ends at once and the clock goes on from where it was.
TEST_F(Pacing, StallsInsideTheWaitsNeverHoldTheFrameOnceTheyStop) {
    struct Case {
        const char* name;
        std::function<double(int)> stall;  // the length of the n-th stall
    };
    const Case cases[] = {
        {"0.21 s each", [](int) { return 0.21; }},
        {"1 s each", [](int) { return 1.0; }},
        {"0.21 to 1 s", [](int n) { return 0.21 + (n * 37 % 80) / 100.0; }},
    };
    for (const Case& c : cases) {
        start_up_at(36000.0);
        for (int i = 0; i < 3; ++i) frame(0.004);
        const double before = real_clock;

        int stalls_left = 200;
        long sleeps = 0;
        double slept_at_last_stall = 0;
        s.sim.after_sleep = [&](SimBackend& sim) {
            // A pacing that never ends stops the program rather than the test.
            if (++sleeps > 100000) sim.stop = true;
            if (stalls_left == 0) return;
            sim.advance(c.stall(stalls_left--));
            slept_at_last_stall = sim.slept;
        };
        bool returned = true;
        try {
            frame(0.004);
        } catch (const SimProgramEnded&) {
            returned = false;
        }
        s.sim.after_sleep = nullptr;
        ASSERT_TRUE(returned) << c.name << ": the frame never ended";
        EXPECT_EQ(stalls_left, 0) << c.name;
        EXPECT_LE(s.sim.slept - slept_at_last_stall, 0.016 + 0.02 + TICK) << c.name;
        EXPECT_EQ(game_clock, before + STEP) << c.name;
        EXPECT_NEAR(real_clock - before, 0.016, TICK) << c.name;

        double expected = real_clock;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(frame(0.004), 0.012, TICK) << c.name;
            EXPECT_EQ(game_clock, expected + STEP) << c.name;
            EXPECT_NEAR(real_clock - expected, 0.016, TICK) << c.name;
            expected = real_clock;
        }
    }
}

// A last reading that rounds to 0 (at most 0.5 s after midnight) never
// counts as the start of a gap, whatever the gap.
TEST(PacingGapTest, ALastReadingThatRoundsToZeroRemovesNoGap) {
    struct Case {
        double last;
        bool removed;
    };
    const Case cases[] = {{0.001, false}, {0.3, false}, {0.5, false}, {0.501, true}, {1.5, true}, {36000, true}};
    for (const Case& c : cases) {
        SimScope s;
        frame_period = 0.016;
        midnight_count = 1;
        last_timer = c.last;
        real_clock = 86400 + c.last;
        s.sim.now = c.last + 1.0;  // a one-second stall
        sync_frame();
        if (c.removed) {
            EXPECT_NEAR(pause_offset, 1.02, 1e-9) << c.last;
            EXPECT_EQ(slow_score, 0) << c.last;
        } else {
            EXPECT_EQ(pause_offset, 0) << c.last;
            EXPECT_EQ(slow_score, 1) << c.last;  // late instead
        }
        EXPECT_EQ(game_clock, 86400 + c.last + STEP) << c.last;
    }
}

TEST_F(Pacing, SixtyLateFramesSwitchToTheLongPeriodAndSixtyPunctualOnesBack) {
    for (int i = 1; i <= 59; ++i) {
        frame(0.025);
        EXPECT_EQ(slow_score, i);
        EXPECT_EQ(frame_period, 0.016);
    }
    // The frame that reaches 60 was still measured against the short
    // period: 0.021 s of work leaves nothing to wait for.
    EXPECT_EQ(frame(0.021), 0);
    EXPECT_EQ(slow_score, 60);
    EXPECT_EQ(frame_period, 0.032);

    // Late frames keep the score at its top; a late frame now waits for
    // the long period.
    EXPECT_NEAR(frame(0.025), 0.007, 1e-9);
    EXPECT_EQ(slow_score, 60);
    EXPECT_EQ(game_clock, prev_game_clock + STEP);

    for (int i = 1; i <= 59; ++i) {
        EXPECT_NEAR(frame(0.005), 0.027, 1e-9);
        EXPECT_EQ(slow_score, 60 - i);
        EXPECT_EQ(frame_period, 0.032);
    }
    frame(0.005);
    EXPECT_EQ(slow_score, 0);
    EXPECT_EQ(frame_period, 0.016);
    frame(0.005);
    EXPECT_EQ(slow_score, 0);
    EXPECT_EQ(frame_period, 0.016);
}

TEST_F(Pacing, UpdateStepsFollowThePeriod) {
    struct Case {
        double period;
        double clock_after;    // added to the clock sync_frame left
        float second_key;      // whether a second step read a second code
    };
    const Case cases[] = {{0.016, 0, 0}, {0.032, STEP, 1}};
    for (const Case& c : cases) {
        frame(0.004);
        frame_period = c.period;
        reset_keyboard();
        keys(30) = keys(31) = 0;
        queue_scan_code(30);
        queue_scan_code(31);
        const double first = game_clock;
        run_update_steps();
        EXPECT_EQ(game_clock, first + c.clock_after) << c.period;
        // Each update step reads one keyboard code.
        EXPECT_EQ(keys(30), 1) << c.period;
        EXPECT_EQ(keys(31), c.second_key) << c.period;
    }
}

}  // namespace
