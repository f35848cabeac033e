// The sound operations on OpenAL Soft's null driver: a real mixer running in
// real time that plays nothing. These tests check what the play position and
// the playing state do while the mixer takes the audio, timed against the
// mixer's own clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "media/sound.h"
#include "support/mixer_clock.h"
#include "support/ogg_writer.h"

namespace {

constexpr double PERIOD = 1024.0 / 44100.0;

// Must be in place before OpenAL reads its configuration.
const bool null_driver = [] {
    unsetenv("ALSOFT_CONF");
    return setenv("ALSOFT_DRIVERS", "null", 1) == 0;
}();

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// Seconds the sound has played, as far as the mixer's clock at the reading
// and at its start tell: the start lands on the first mix after the call,
// and the reading comes from between two mixes. Float positions round.
constexpr double ROUNDING = 1e-4;
double played_least(const MixReading& r, const MixSpan& start) { return r.mixed - start.to - PERIOD - ROUNDING; }
double played_most(const MixReading& r, const MixSpan& start) { return r.mixed - start.from + PERIOD + ROUNDING; }
#define EXPECT_PLAYED_SINCE(reading, start)                      \
    do {                                                         \
        EXPECT_GE((reading).position, played_least(reading, start)); \
        EXPECT_LE((reading).position, played_most(reading, start));  \
    } while (0)

struct SoundOpenAL : ::testing::Test {
    static std::string dir;
    static void SetUpTestSuite() {
        ASSERT_TRUE(null_driver);
        dir = make_test_folder("sound_openal");
        ASSERT_TRUE(write_ogg_tone(dir + "/tone3.ogg", 44100, 2, 3.0, 440));
        ASSERT_TRUE(write_ogg_tone(dir + "/tone05.ogg", 44100, 1, 0.5, 440));
        ASSERT_TRUE(write_ogg_tone(dir + "/song.ogg", 22050, 2, 3.0, 300));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
    void SetUp() override { ASSERT_TRUE(sound_system_start()); }
    void TearDown() override { sound_system_stop(); }
};
std::string SoundOpenAL::dir;

TEST_F(SoundOpenAL, PositionFollowsTheMixerInPeriods) {
    const int32_t h = sound_open(dir + "/tone3.ogg", "VOL,PAUSE");
    ASSERT_GT(h, 0);
    EXPECT_EQ(sound_position(h), 0.0f);
    EXPECT_EQ(sound_is_playing(h), 0);
    const MixSpan start = around([&] { sound_play(h); });
    const auto t0 = Clock::now();
    EXPECT_EQ(sound_is_playing(h), -1);
    std::set<float> seen;
    MixReading last{};
    do {
        last = read_position(h);
        seen.insert(last.position);
        sleep_s(0.001);
    } while (last.mixed < start.to + 0.6 && since(t0) < 60);
    ASSERT_GE(last.mixed, start.to + 0.6) << "the mixer stopped";
    const double elapsed = since(t0);
    EXPECT_PLAYED_SINCE(last, start);
    // Every reading is a whole number of mixing periods, and readings move in
    // steps of one period or more.
    float prev = -1;
    double smallest_step = 1;
    for (float p : seen) {
        const double periods = p / PERIOD;
        EXPECT_NEAR(periods, std::round(periods), 0.02) << p;
        if (prev >= 0) smallest_step = std::min(smallest_step, static_cast<double>(p - prev));
        prev = p;
    }
    EXPECT_GT(seen.size(), 10u);
    EXPECT_NEAR(smallest_step, PERIOD, 0.002);
    std::printf("sound_position granularity on the null driver: %.4f s (%zu distinct readings in %.2f s)\n",
                smallest_step, seen.size(), elapsed);
    sound_stop(h);
    EXPECT_EQ(sound_position(h), 0.0f);
    EXPECT_EQ(sound_is_playing(h), 0);
    sound_close(h);
}

TEST_F(SoundOpenAL, PauseAndResumeKeepThePosition) {
    const int32_t h = sound_open(dir + "/tone3.ogg", "VOL,PAUSE");
    ASSERT_GT(h, 0);
    const MixSpan start = around([&] { sound_play(h); });
    ASSERT_TRUE(wait_until_mixed(start.to + 0.3));
    const MixSpan pause = around([&] { sound_pause(h); });
    const float paused_at = sound_position(h);
    // Paused somewhere in the span of the call.
    EXPECT_GE(paused_at, played_least(MixReading{paused_at, pause.from}, start));
    EXPECT_LE(paused_at, played_most(MixReading{paused_at, pause.to}, start));
    EXPECT_EQ(sound_is_playing(h), 0);
    ASSERT_TRUE(wait_until_mixed(pause.to + 0.3));
    EXPECT_EQ(sound_position(h), paused_at);
    const MixSpan resume = around([&] { sound_play(h); });
    EXPECT_EQ(sound_is_playing(h), -1);
    ASSERT_TRUE(wait_until_mixed(resume.to + 0.2));
    const MixReading r = read_position(h);
    EXPECT_PLAYED_SINCE((MixReading{r.position - paused_at, r.mixed}), resume);
    sound_close(h);
}

TEST_F(SoundOpenAL, OnceEndsAndLoopWraps) {
    const int32_t once = sound_open(dir + "/tone05.ogg", "SYNC");
    const int32_t loop = sound_open(dir + "/tone05.ogg", "VOL,PAUSE");
    ASSERT_GT(once, 0);
    ASSERT_GT(loop, 0);
    const MixSpan start = around([&] {
        sound_play(once);
        sound_loop(loop);
    });
    ASSERT_TRUE(wait_until_mixed(start.to + 0.8));
    EXPECT_EQ(sound_is_playing(once), 0);
    EXPECT_EQ(sound_position(once), 0.0f);
    EXPECT_EQ(sound_is_playing(loop), -1);
    const MixReading r = read_position(loop);
    EXPECT_LT(r.position, 0.5);
    // The time played lies between two bounds; the loop's position is that
    // time modulo the sound's length (near the wrap point, on either side).
    const double least = played_least(r, start), most = played_most(r, start);
    const double middle = (least + most) / 2;
    EXPECT_LE(std::fabs(std::remainder(r.position - middle, 0.5)), (most - least) / 2)
        << r.position << " vs " << std::fmod(middle, 0.5);
    sound_close(once);
    sound_close(loop);
}

TEST_F(SoundOpenAL, SongPlaysOnPastTheFirstDecodedPart) {
    // 3 s at 22,050 Hz: the first part is decoded at once and the rest is
    // queued by the background decoder while the song plays.
    const int32_t h = sound_open(dir + "/song.ogg", "VOL,PAUSE");
    ASSERT_GT(h, 0);
    sound_set_volume(h, 0.7f);
    const MixSpan start = around([&] { sound_play(h); });
    ASSERT_TRUE(wait_until_mixed(start.to + 2.6));
    EXPECT_EQ(sound_is_playing(h), -1);
    EXPECT_PLAYED_SINCE(read_position(h), start);
    ASSERT_TRUE(wait_until_mixed(start.to + 3.2));
    EXPECT_EQ(sound_is_playing(h), 0);
    sound_close(h);
}

TEST_F(SoundOpenAL, OperationsIgnoreHandleZeroAndClosedHandles) {
    const int32_t h = sound_open(dir + "/tone05.ogg", "");
    ASSERT_GT(h, 0);
    sound_close(h);
    for (int32_t bad : {0, h}) {
        sound_play(bad);
        sound_loop(bad);
        sound_set_volume(bad, 1.0f);
        sound_pause(bad);
        EXPECT_EQ(sound_is_playing(bad), 0);
        EXPECT_EQ(sound_position(bad), 0.0f);
        sound_stop(bad);
        sound_close(bad);
    }
    EXPECT_EQ(sound_open(dir + "/missing.ogg", ""), 0);
}

}  // namespace
