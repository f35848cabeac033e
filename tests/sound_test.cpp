// The sound operations on the simulated machine: decoding real Ogg files,
// play positions that follow the simulated clock in mixing periods, and the
// record of calls that scene tests rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "media/clock.h"
#include "media/sim_backend.h"
#include "media/sound.h"
#include "support/ogg_writer.h"

namespace {

constexpr double PERIOD = 1024.0 / 44100.0;

struct SoundSim : ::testing::Test {
    SimScope scope;
    std::string dir = make_test_folder("sound_sim");
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void advance(double seconds) { scope.sim.advance(seconds); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SoundSim, FilesThatCannotBeDecodedGiveHandleZero) {
    ASSERT_TRUE(write_ogg_tone(path("good.ogg"), 44100, 1, 1.0, 440));
    const std::string good = read_bytes(path("good.ogg"));
    ASSERT_GT(good.size(), 400u);
    write_bytes(path("empty.ogg"), "");
    write_bytes(path("half.ogg"), good.substr(0, good.size() / 2));
    write_bytes(path("short_of_last_byte.ogg"), good.substr(0, good.size() - 1));
    write_bytes(path("headers_cut.ogg"), good.substr(0, 60));
    write_bytes(path("text.ogg"), "This is not a sound file at all.\r\n");
    std::string garbled = good;
    for (size_t i = 28; i < 200; ++i) garbled[i] = static_cast<char>(i * 37);
    write_bytes(path("garbled_headers.ogg"), garbled);
    std::filesystem::create_directories(path("folder.ogg"));

    for (const char* name : {"missing.ogg", "empty.ogg", "half.ogg", "short_of_last_byte.ogg", "headers_cut.ogg",
                             "text.ogg", "garbled_headers.ogg", "folder.ogg"}) {
        EXPECT_EQ(sound_open(path(name), "SYNC"), 0) << name;
    }
    EXPECT_TRUE(sim_sound_calls().empty());
    EXPECT_GT(sound_open(path("good.ogg"), "SYNC"), 0);
}

TEST_F(SoundSim, FileNamesMatchWithoutRegardToCase) {
    std::filesystem::create_directories(path("Tarvel"));
    ASSERT_TRUE(write_ogg_tone(path("Tarvel/Oto1.ogg"), 44100, 1, 0.5, 440));
    const int32_t h = sound_open(path("tarvel/OTO1.OGG"), "SYNC");
    ASSERT_GT(h, 0);
    sound_play(h);
    advance(0.45);
    EXPECT_EQ(sound_is_playing(h), -1);
    advance(0.1);
    EXPECT_EQ(sound_is_playing(h), 0);
}

TEST_F(SoundSim, HandleZeroAndUnknownHandlesAreIgnored) {
    for (int32_t h : {0, 7, -3}) {
        sound_play(h);
        sound_loop(h);
        sound_pause(h);
        sound_set_volume(h, 0.5f);
        EXPECT_EQ(sound_is_playing(h), 0);
        EXPECT_EQ(sound_position(h), 0.0f);
        sound_stop(h);
        sound_close(h);
    }
    EXPECT_TRUE(sim_sound_calls().empty());
}

TEST_F(SoundSim, DecodedFilePlaysForItsOwnLength) {
    // The same second of sound at three rates: the two that are not the
    // output rate are resampled to the same length.
    for (int rate : {44100, 22050, 48000}) {
        const std::string file = path("tone" + std::to_string(rate) + ".ogg");
        ASSERT_TRUE(write_ogg_tone(file, rate, 2, 1.0, 440));
        const int32_t h = sound_open(file, "");
        ASSERT_GT(h, 0) << rate;
        EXPECT_EQ(sound_is_playing(h), 0);
        sound_play(h);
        EXPECT_EQ(sound_is_playing(h), -1);
        advance(0.97);
        EXPECT_EQ(sound_is_playing(h), -1) << rate;
        EXPECT_NEAR(sound_position(h), 0.97, PERIOD) << rate;
        advance(0.06);
        EXPECT_EQ(sound_is_playing(h), 0) << rate;
        EXPECT_EQ(sound_position(h), 0.0f) << rate;
        sound_close(h);
    }
}

TEST_F(SoundSim, LongSongDecodedInTheBackgroundKeepsItsLength) {
    ASSERT_TRUE(write_ogg_tone(path("song.ogg"), 44100, 2, 20.0, 220));
    const int32_t h = sound_open(path("song.ogg"), "VOL,PAUSE");
    ASSERT_GT(h, 0);
    sound_play(h);
    advance(19.9);
    EXPECT_EQ(sound_is_playing(h), -1);
    advance(0.2);
    EXPECT_EQ(sound_is_playing(h), 0);
    // Closing while the decoder may still run must neither hang nor leak.
    const int32_t again = sound_open(path("song.ogg"), "VOL,PAUSE");
    EXPECT_GT(again, 0);
    sound_close(again);
}

TEST_F(SoundSim, PositionAdvancesInWholeMixingPeriods) {
    const int32_t h = sim_sound_make(10.0, "VOL,PAUSE");
    ASSERT_GT(h, 0);
    EXPECT_EQ(sound_position(h), 0.0f);
    sound_play(h);
    EXPECT_EQ(sound_position(h), 0.0f);
    float last = 0;
    for (int i = 0; i < 200; ++i) {
        advance(0.004);
        const float p = sound_position(h);
        const double periods = p / PERIOD;
        EXPECT_NEAR(periods, std::round(periods), 1e-3) << p;
        EXPECT_GE(p, last);
        last = p;
    }
    EXPECT_NEAR(last, 0.8, PERIOD);
    sound_stop(h);
    EXPECT_EQ(sound_position(h), 0.0f);
    EXPECT_EQ(sound_is_playing(h), 0);
}

TEST_F(SoundSim, PauseAndResumeKeepThePosition) {
    const int32_t music = sim_sound_make(10.0, "VOL,PAUSE");
    sound_play(music);
    advance(1.5);
    const float before = sound_position(music);
    EXPECT_NEAR(before, 1.5, PERIOD);
    sound_pause(music);
    EXPECT_EQ(sound_is_playing(music), 0);
    advance(3.0);
    EXPECT_EQ(sound_position(music), before);
    sound_play(music);  // resumes where it was
    EXPECT_EQ(sound_is_playing(music), -1);
    advance(0.5);
    EXPECT_NEAR(sound_position(music), before + 0.5, PERIOD);
    // Without the PAUSE word a pause does nothing.
    const int32_t effect = sim_sound_make(10.0, "SYNC");
    sound_play(effect);
    advance(0.5);
    sound_pause(effect);
    EXPECT_EQ(sound_is_playing(effect), -1);
    advance(0.5);
    EXPECT_NEAR(sound_position(effect), 1.0, PERIOD);
}

TEST_F(SoundSim, PlayRestartsAPlayingSoundAndPlayAfterEndStartsAgain) {
    const int32_t h = sim_sound_make(1.0, "VOL,PAUSE");
    sound_play(h);
    advance(0.6);
    sound_play(h);
    EXPECT_LT(sound_position(h), PERIOD + 1e-6);
    advance(0.9);
    EXPECT_EQ(sound_is_playing(h), -1);  // 1.5 s after the first play
    advance(0.2);
    EXPECT_EQ(sound_is_playing(h), 0);
    sound_play(h);
    advance(0.5);
    EXPECT_NEAR(sound_position(h), 0.5, PERIOD);
}

TEST_F(SoundSim, LoopingSoundWrapsAndLoopsUntilStopped) {
    const int32_t h = sim_sound_make(1.0, "VOL,PAUSE");
    sound_loop(h);
    advance(2.5);
    EXPECT_EQ(sound_is_playing(h), -1);
    EXPECT_NEAR(sound_position(h), 0.5, PERIOD);
    advance(60.0);
    EXPECT_EQ(sound_is_playing(h), -1);
    sound_pause(h);
    advance(1.0);
    sound_play(h);  // resumes and keeps looping
    advance(5.0);
    EXPECT_EQ(sound_is_playing(h), -1);
    sound_stop(h);
    EXPECT_EQ(sound_is_playing(h), 0);
    EXPECT_EQ(sound_position(h), 0.0f);
}

TEST_F(SoundSim, SyncEffectOverlapsItselfOtherSoundsDoNot) {
    const int32_t sync = sim_sound_make(1.0, "SYNC");
    const int32_t plain = sim_sound_make(1.0, "");
    for (int32_t h : {sync, plain}) {
        sound_play(h);
        advance(0.6);
        sound_play(h);
        advance(0.6);  // the first play has run out at 1.0
        EXPECT_EQ(sound_is_playing(h), -1);
        EXPECT_NEAR(sound_position(h), 0.6, PERIOD);
        advance(0.5);
        EXPECT_EQ(sound_is_playing(h), 0);
    }
    // Stop ends every voice of an overlapping effect.
    sound_play(sync);
    advance(0.3);
    sound_play(sync);
    sound_stop(sync);
    EXPECT_EQ(sound_is_playing(sync), 0);
    advance(0.1);
    EXPECT_EQ(sound_is_playing(sync), 0);
}

TEST_F(SoundSim, CallsAreRecordedWithTheSimulatedTime) {
    const int32_t fx = sim_sound_make(0.5, "SYNC");
    const int32_t music = sim_sound_make(30.0, "VOL,PAUSE");
    const double t0 = scope.sim.now;
    sound_set_volume(music, 0.7f);
    sound_loop(music);
    advance(0.25);
    sound_play(fx);
    advance(0.25);
    sound_play(fx);
    sound_pause(music);
    sound_stop(music);
    sound_close(fx);

    const auto& calls = sim_sound_calls();
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].op, SimSoundOp::Open);
    EXPECT_EQ(calls[2].op, SimSoundOp::Volume);
    EXPECT_FLOAT_EQ(calls[2].volume, 0.7f);
    EXPECT_EQ(calls[3].op, SimSoundOp::Loop);
    EXPECT_EQ(calls[3].handle, music);
    EXPECT_DOUBLE_EQ(calls[3].time, t0);
    EXPECT_EQ(sim_sound_times(fx, SimSoundOp::Play), (std::vector<double>{t0 + 0.25, t0 + 0.5}));
    EXPECT_EQ(calls[6].op, SimSoundOp::Pause);
    EXPECT_EQ(calls[7].op, SimSoundOp::Stop);
    EXPECT_EQ(calls[8].op, SimSoundOp::Close);
    EXPECT_EQ(calls[8].handle, fx);
    sim_sound_clear_calls();
    EXPECT_TRUE(sim_sound_calls().empty());
}

TEST_F(SoundSim, VolumeNeedsTheVolWordAndStaysInRange) {
    // The clock mixer has no gain to show; the record and the absence of any
    // effect on playing state are what can be seen here.
    const int32_t h = sim_sound_make(2.0, "VOL");
    sound_play(h);
    for (float v : {0.7f, -1.0f, 3.0f, NAN}) sound_set_volume(h, v);
    EXPECT_EQ(sound_is_playing(h), -1);
    EXPECT_EQ(sim_sound_times(h, SimSoundOp::Volume).size(), 4u);
}

TEST_F(SoundSim, RegisteredNamesOpenWithoutAFile) {
    sim_sound_add_file("tarvel/op.ogg", 3.0);
    const int32_t h = sound_open("./TARVEL/Op.ogg", "VOL,PAUSE");
    ASSERT_GT(h, 0);
    ASSERT_FALSE(sim_sound_calls().empty());
    EXPECT_EQ(sim_sound_calls().back().name, "./TARVEL/Op.ogg");
    sound_play(h);
    advance(2.95);
    EXPECT_EQ(sound_is_playing(h), -1);
    advance(0.1);
    EXPECT_EQ(sound_is_playing(h), 0);
    EXPECT_EQ(sound_open("./tarvel/other.ogg", "VOL,PAUSE"), 0);
}

TEST_F(SoundSim, ClosedHandlesAreFreedAndReused) {
    const int32_t a = sim_sound_make(1.0, "");
    const int32_t b = sim_sound_make(1.0, "");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    sound_play(a);
    sound_close(a);
    EXPECT_EQ(sound_is_playing(a), 0);
    sound_play(a);  // a closed handle is ignored
    EXPECT_EQ(sound_is_playing(a), 0);
    EXPECT_EQ(sim_sound_make(1.0, ""), 1);
}

TEST_F(SoundSim, PositionCarriesOnOverMidnight) {
    scope.sim.now = 86399.5;
    const int32_t h = sim_sound_make(5.0, "VOL,PAUSE");
    sound_play(h);
    advance(1.0);
    EXPECT_LT(scope.sim.now, 1.0);
    EXPECT_NEAR(sound_position(h), 1.0, PERIOD);
    EXPECT_EQ(sound_is_playing(h), -1);
}

TEST(SoundSimScope, ScopeClosesItsSoundsAndRecords) {
    {
        SimScope s;
        EXPECT_TRUE(sim_sound_active());
        EXPECT_EQ(sim_sound_make(1.0, ""), 1);
        {
            SimScope inner;
            EXPECT_TRUE(sim_sound_calls().empty());
            EXPECT_EQ(sound_is_playing(1), 0);
            EXPECT_EQ(sim_sound_make(1.0, ""), 1);
        }
        EXPECT_TRUE(sim_sound_active());
    }
    EXPECT_FALSE(sim_sound_active());
    EXPECT_EQ(sim_sound_make(1.0, ""), 0);
}

}  // namespace

namespace {

// Without an audio device (none started here) sounds still open and their
// positions follow the real clock, so the beat clock keeps working and songs
// end.
TEST(SoundWithoutDevice, PositionsFollowTheWallClock) {
    ASSERT_FALSE(sim_sound_active());
    const std::string dir = make_test_folder("sound_silent");
    ASSERT_TRUE(write_ogg_tone(dir + "/tone.ogg", 22050, 1, 0.4, 440));
    const int32_t h = sound_open(dir + "/tone.ogg", "VOL,PAUSE");
    ASSERT_GT(h, 0);
    // Each reading lies between the clock's readings around it; the position
    // counts the mixing periods begun in between, so it is within one period
    // of the time played, however late this thread runs. The sound ends in
    // the period that plays its last sample: a reading that says it plays
    // began at most its length and a period after the call, one that says it
    // has ended ended at least its length less a period after it (the
    // clock's readings are whole milliseconds, rounded down).
    const double period = 1024.0 / 44100.0;
    const double length = 0.4;
    const double play_from = timer_seconds();
    sound_play(h);
    const double play_to = timer_seconds();
    double ended_by = -1;
    while (ended_by < 0) {
        const double read_from = timer_seconds();
        const int32_t playing = sound_is_playing(h);
        const float position = sound_position(h);
        const double read_to = timer_seconds();
        if (playing == 0) {
            EXPECT_EQ(position, 0.0f);
            EXPECT_GE(read_to + 0.001 - play_from, length - period - 1e-4) << "ended early";
            ended_by = read_to;
            break;
        }
        EXPECT_EQ(playing, -1);
        EXPECT_LE(read_from - (play_to + 0.001), length + period + 1e-4) << "still playing";
        EXPECT_GE(position, read_from - play_to - period - 1e-4);
        EXPECT_LE(position, read_to - play_from + period + 1e-4);
        if (read_from - play_to > 10 * length) break;
        delay_seconds(0.02);
    }
    EXPECT_GE(ended_by, 0) << "never ended";
    sound_close(h);
    std::filesystem::remove_all(dir);
}

}  // namespace
