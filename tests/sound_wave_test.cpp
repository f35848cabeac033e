// The sound operations on OpenAL Soft's wave driver, which writes the mix to
// a file in real time: these tests listen to what was actually played. They
// time against the mixer's own clock, which counts the file's frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "media/sound.h"
#include "support/mixer_clock.h"
#include "support/ogg_writer.h"

namespace {

constexpr double PERIOD = 1024.0 / 44100.0;

// Lets the mixer's clock move on by the given seconds.
bool mix_for(double seconds) { return wait_until_mixed(mixed_seconds() + seconds); }

std::string folder;
std::string mix_file;

// The driver and its file must be named before OpenAL reads its
// configuration, which it does once per process.
const bool wave_driver = [] {
    folder = make_test_folder("sound_wave");
    mix_file = folder + "/mix.wav";
    const std::string conf = folder + "/alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers=wave\n[wave]\nfile=" << mix_file << "\n";
    unsetenv("ALSOFT_DRIVERS");
    return setenv("ALSOFT_CONF", conf.c_str(), 1) == 0;
}();

// The left channel of the mix, read after the device has closed.
std::vector<float> read_mix() {
    std::ifstream in(mix_file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> left;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return left;
    size_t pos = 12;
    int format = 0, channels = 0, bits = 0;
    auto u16 = [&](size_t p) { return static_cast<int>(static_cast<unsigned char>(bytes[p]) | static_cast<unsigned char>(bytes[p + 1]) << 8); };
    auto u32 = [&](size_t p) { return static_cast<size_t>(u16(p)) | static_cast<size_t>(u16(p + 2)) << 16; };
    while (pos + 8 <= bytes.size()) {
        const std::string id = bytes.substr(pos, 4);
        size_t size = u32(pos + 4);
        if (id == "fmt ") {
            format = u16(pos + 8);
            channels = u16(pos + 10);
            bits = u16(pos + 22);
            if (format == 0xFFFE) format = u16(pos + 32);
        } else if (id == "data") {
            // The size is only right once the device has closed; read to the end.
            size = bytes.size() - pos - 8;
            const size_t frame = static_cast<size_t>(channels * bits / 8);
            for (size_t p = pos + 8; frame > 0 && p + frame <= bytes.size(); p += frame) {
                if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, &bytes[p], 4);
                    left.push_back(v);
                } else if (format == 1 && bits == 16) {
                    left.push_back(static_cast<int16_t>(u16(p)) / 32768.0f);
                }
            }
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return left;
}

// Stretches of sound (first and last loud sample) separated by at least
// min_gap seconds of quiet.
std::vector<std::pair<size_t, size_t>> loud_spans(const std::vector<float>& mix, float threshold, double min_gap) {
    std::vector<std::pair<size_t, size_t>> spans;
    const size_t gap = static_cast<size_t>(min_gap * 44100);
    for (size_t i = 0; i < mix.size(); ++i) {
        if (std::fabs(mix[i]) < threshold) continue;
        if (spans.empty() || i - spans.back().second > gap) spans.push_back({i, i});
        spans.back().second = i;
    }
    return spans;
}

std::vector<double> burst_starts(const std::vector<float>& mix, float threshold, double min_gap) {
    std::vector<double> starts;
    for (const auto& span : loud_spans(mix, threshold, min_gap)) starts.push_back(span.first / 44100.0);
    return starts;
}

// A 0.6 s effect that is loud for 30 ms at its start and again at 0.35 s.
std::vector<float> two_clicks() {
    std::vector<float> s(static_cast<size_t>(0.6 * 44100), 0.0f);
    for (double at : {0.0, 0.35}) {
        const size_t from = static_cast<size_t>(at * 44100);
        for (size_t i = 0; i < static_cast<size_t>(0.03 * 44100); ++i)
            s[from + i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0));
    }
    return s;
}

struct SoundWave : ::testing::Test {
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
    void SetUp() override {
        ASSERT_TRUE(wave_driver);
        ASSERT_TRUE(sound_system_start());
    }
    // Closes the device so that the whole mix is in the file.
    std::vector<float> finish() {
        sound_system_stop();
        return read_mix();
    }
    void TearDown() override { sound_system_stop(); }
};

TEST_F(SoundWave, EffectSoundsWhenPlayedAndForItsLength) {
    ASSERT_TRUE(write_ogg_tone(folder + "/beep.ogg", 44100, 1, 0.2, 1000));
    const int32_t h = sound_open(folder + "/beep.ogg", "SYNC");
    ASSERT_GT(h, 0);
    ASSERT_TRUE(mix_for(0.4));
    const MixSpan play = around([&] { sound_play(h); });
    ASSERT_TRUE(mix_for(0.5));
    const std::vector<float> mix = finish();
    ASSERT_GT(mix.size(), static_cast<size_t>(0.8 * 44100));
    const auto spans = loud_spans(mix, 0.05f, 0.1);
    ASSERT_EQ(spans.size(), 1u) << "the beep was not heard once";
    const auto [first, last] = spans[0];
    // In the first mix after the call (the tone takes a few samples to pass
    // the threshold).
    EXPECT_GE(first / 44100.0, play.from);
    EXPECT_LE(first / 44100.0, play.to + PERIOD + 0.002);
    EXPECT_NEAR((last - first) / 44100.0, 0.2, 0.01);
}

// Plays a sound twice, the second time 0.15 s of mixing after the first,
// then mixes on until both plays are over. The second call must reach the
// mixer while the first play is still short of its second click, with room
// for the clicks to be told apart: a thread held up between the calls (a
// loaded machine) breaks that, and such a pair is played again after the
// quiet. False when no pair of many came in time.
bool play_pair(int32_t h, MixSpan& first, MixSpan& second) {
    // The second play's first click must end 60 ms (the gap that splits
    // bursts) before the first play's second click.
    constexpr double LATEST_SECOND = 0.35 - 0.06 - 0.03 - PERIOD - 0.002;
    for (int attempt = 0; attempt < 20; ++attempt) {
        first = around([&] { sound_play(h); });
        if (!mix_for(0.15)) return false;
        second = around([&] { sound_play(h); });
        if (!mix_for(1.0)) return false;
        if (second.to - first.from <= LATEST_SECOND) return true;
    }
    return false;
}

TEST_F(SoundWave, SyncEffectPlayedTwiceSoundsTwiceOthersRestart) {
    ASSERT_TRUE(write_ogg(folder + "/clicks.ogg", 44100, 1, two_clicks()));
    const int32_t sync = sound_open(folder + "/clicks.ogg", "SYNC");
    const int32_t plain = sound_open(folder + "/clicks.ogg", "");
    ASSERT_GT(sync, 0);
    ASSERT_GT(plain, 0);
    MixSpan plays[4];
    // The second sync play overlaps the first, which goes on; the second
    // plain play restarts it, so the first play's second click never comes.
    ASSERT_TRUE(play_pair(sync, plays[0], plays[1])) << "the test thread never played two sounds 0.15 s apart";
    ASSERT_TRUE(play_pair(plain, plays[2], plays[3])) << "the test thread never played two sounds 0.15 s apart";
    const std::vector<float> mix = finish();
    // The clicks of the pairs kept; pairs played again left theirs before
    // each kept pair's first play.
    std::vector<double> starts;
    for (double start : burst_starts(mix, 0.1f, 0.06)) {
        const bool of_sync = start >= plays[0].from && start < plays[1].to + 1.0;
        if (of_sync || start >= plays[2].from) starts.push_back(start);
    }
    // Each click where the mixer's clock put it: a play starts in the first
    // mix after its call, and a click sounds 0 or 0.35 s into a play.
    struct Click {
        int play;
        double into;
    };
    const Click expected[] = {{0, 0.0}, {1, 0.0}, {0, 0.35}, {1, 0.35}, {2, 0.0}, {3, 0.0}, {3, 0.35}};
    ASSERT_EQ(starts.size(), std::size(expected));
    for (size_t i = 0; i < starts.size(); ++i) {
        const MixSpan& p = plays[expected[i].play];
        EXPECT_GE(starts[i], p.from + expected[i].into) << i;
        EXPECT_LE(starts[i], p.to + expected[i].into + PERIOD + 0.002) << i;
    }
}

TEST_F(SoundWave, OtherRatesAreResampledToLengthAndPitch) {
    for (int rate : {22050, 48000}) {
        ASSERT_TRUE(write_ogg_tone(folder + "/tone" + std::to_string(rate) + ".ogg", rate, 2, 0.5, 500));
    }
    const int32_t low = sound_open(folder + "/tone22050.ogg", "");
    const int32_t high = sound_open(folder + "/tone48000.ogg", "");
    ASSERT_GT(low, 0);
    ASSERT_GT(high, 0);
    sound_play(low);
    ASSERT_TRUE(mix_for(0.8));
    sound_play(high);
    ASSERT_TRUE(mix_for(0.8));
    const std::vector<float> mix = finish();
    const auto spans = loud_spans(mix, 0.05f, 0.1);
    ASSERT_EQ(spans.size(), 2u);
    for (int part = 0; part < 2; ++part) {
        const auto [first, last] = spans[static_cast<size_t>(part)];
        const double length = (last - first) / 44100.0;
        EXPECT_NEAR(length, 0.5, 0.01) << part;
        int crossings = 0;
        for (size_t i = first + 1; i <= last; ++i) {
            if ((mix[i - 1] < 0) != (mix[i] < 0)) ++crossings;
        }
        const double frequency = crossings / 2.0 / length;
        EXPECT_NEAR(frequency, 500.0, 5.0) << part;
    }
}

}  // namespace
