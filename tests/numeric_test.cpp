/*
 * Checks the numeric conversions, the bounds checks on the global tables, fixed-length text and
 * the state reset, each under a simulated backend that records error numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/data_model.h"
#include "media/sim_backend.h"

// Values round half to even, then keep the low bits of the target width. Example: 32768 becomes
// -32768, 65537 becomes 1, and 127.5 rounds to 128, which as a byte is -128. 2^31 gives INT32_MIN
// as a long, and infinities give 0 everywhere.
TEST(Numeric, StoresRoundTiesToEvenAndKeepLowBits) {
    struct Case { double v; int16_t integer; int8_t byte; int32_t lng; };
    const Case cases[] = {
        {2.5, 2, 2, 2}, {3.5, 4, 4, 4}, {-2.5, -2, -2, -2}, {-0.5, 0, 0, 0},
        {0.4, 0, 0, 0}, {32767.0, 32767, -1, 32767}, {32768.0, -32768, 0, 32768},
        {65537.0, 1, 1, 65537}, {-32769.0, 32767, -1, -32769}, {127.5, 128, -128, 128},
        {2147483648.0, 0, 0, INT32_MIN}, {-32768.0, -32768, 0, -32768}, {-128.0, -128, -128, -128},
        {-2147483648.0, 0, 0, INT32_MIN}, {HUGE_VAL, 0, 0, 0}, {-HUGE_VAL, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_integer(c.v), c.integer) << c.v;
        EXPECT_EQ(to_byte(c.v), c.byte) << c.v;
        EXPECT_EQ(to_long(c.v), c.lng) << c.v;
    }
}

TEST(Numeric, IntRoundsDownAndSingleRounds) {
    // INT floors, so -0.5 gives -1, where to_integer gives 0.
    EXPECT_EQ(INT(-0.5), -1);
    EXPECT_EQ(INT(2.999), 2);
    EXPECT_EQ(to_single(0.016), 0.01600000075995922f);
    EXPECT_EQ(static_cast<double>(to_single(0.2)), 0.20000000298023224);
}

TEST(Numeric, SubscriptsOutsideBoundsReportError9AndStoreNothing) {
    SimScope s;
    progress(100.5) = 7;  // 100.5 rounds to 100
    EXPECT_EQ(progress.data[100], 7);
    EXPECT_TRUE(s.sim.errors.empty());

    // Once rounded, an index outside 0 to 100 is rejected.
    progress(101.5) = 9;  // 102: out of range
    ASSERT_EQ(s.sim.errors.size(), 1u);
    EXPECT_EQ(s.sim.errors[0], 9);
    for (float v : progress.data) EXPECT_NE(v, 9);
    EXPECT_EQ(progress(-1), 0);  // a bad read yields zero
    EXPECT_EQ(s.sim.errors.size(), 2u);

    // Each of these three writes is out of range in one subscript and adds one report.
    scripts(0, 0, 101) = "x";
    charts(13, 0) = 1;
    keys(128) = 1;
    EXPECT_EQ(s.sim.errors.size(), 5u);
}

TEST(Numeric, FixedTextPadsAndTruncates) {
    ImageEntry e;
    e.file_name = std::string(300, 'q');
    EXPECT_EQ(e.file_name.str(), std::string(259, 'q'));
    e.file_name = "a";
    EXPECT_EQ(e.file_name.str(), "a" + std::string(258, ' '));
}

TEST(Numeric, DecliningAnErrorEndsTheProgram) {
    SimScope s;
    // Declining the question ends the simulated program by throwing SimProgramEnded.
    s.sim.answer_continue = false;
    try {
        actors(200).kind = 1;
        FAIL() << "the program should have ended";
    } catch (const SimProgramEnded& e) {
        EXPECT_NE(e.exit_code, 0);
    }
}

TEST(DataModel, ResetBringsEveryTableBack) {
    SimScope s;
    actors(5).kind = 3;
    scripts(1, 2, 3) = "fd t1 fn";
    beat.bpm = 120;
    game_clock = 5;
    reset_all_state();
    EXPECT_EQ(actors(5).kind, 0);
    EXPECT_EQ(scripts(1, 2, 3), "");
    EXPECT_EQ(beat.bpm, 0);
    EXPECT_EQ(game_clock, 0);
}
