// The sound operations on OpenAL Soft's null driver: a real mixer running in
// real time that plays nothing. These tests check what the play position and
// the playing state do while the mixer takes the audio.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "media/sound.h"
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
    sound_play(h);
    const auto t0 = Clock::now();
    EXPECT_EQ(sound_is_playing(h), -1);
    std::set<float> seen;
    while (since(t0) < 0.6) {
        seen.insert(sound_position(h));
        sleep_s(0.001);
    }
    const double elapsed = since(t0);
    const float last = sound_position(h);
    EXPECT_NEAR(last, elapsed, 0.1);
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
    sound_play(h);
    sleep_s(0.3);
    sound_pause(h);
    const float paused_at = sound_position(h);
    EXPECT_NEAR(paused_at, 0.3, 0.08);
    EXPECT_EQ(sound_is_playing(h), 0);
    sleep_s(0.3);
    EXPECT_EQ(sound_position(h), paused_at);
    sound_play(h);
    EXPECT_EQ(sound_is_playing(h), -1);
    sleep_s(0.2);
    EXPECT_NEAR(sound_position(h), paused_at + 0.2, 0.08);
    sound_close(h);
}

TEST_F(SoundOpenAL, OnceEndsAndLoopWraps) {
    const int32_t once = sound_open(dir + "/tone05.ogg", "SYNC");
    const int32_t loop = sound_open(dir + "/tone05.ogg", "VOL,PAUSE");
    ASSERT_GT(once, 0);
    ASSERT_GT(loop, 0);
    sound_play(once);
    sound_loop(loop);
    const auto t0 = Clock::now();
    sleep_s(0.8);
    EXPECT_EQ(sound_is_playing(once), 0);
    EXPECT_EQ(sound_position(once), 0.0f);
    EXPECT_EQ(sound_is_playing(loop), -1);
    const double expected = std::fmod(since(t0), 0.5);
    const double p = sound_position(loop);
    EXPECT_LT(p, 0.5);
    // Near the wrap point a reading may sit on either side of it.
    EXPECT_NEAR(std::remainder(p - expected, 0.5), 0.0, 0.08) << p << " vs " << expected;
    sound_close(once);
    sound_close(loop);
}

TEST_F(SoundOpenAL, SongPlaysOnPastTheFirstDecodedPart) {
    // 3 s at 22,050 Hz: the first part is decoded at once and the rest is
    // queued by the background decoder while the song plays.
    const int32_t h = sound_open(dir + "/song.ogg", "VOL,PAUSE");
    ASSERT_GT(h, 0);
    sound_set_volume(h, 0.7f);
    sound_play(h);
    sleep_s(2.6);
    EXPECT_EQ(sound_is_playing(h), -1);
    EXPECT_NEAR(sound_position(h), 2.6, 0.1);
    sleep_s(0.6);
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
