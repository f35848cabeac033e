// How long a stage set-up waits in sound_open for a three-minute stereo song,
// and how long decoding the whole of it takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <random>

#include "media/sound.h"
#include "media/sound_decode.h"
#include "support/ogg_writer.h"

namespace {

// Made once per build folder: encoding three minutes takes a while.
const std::string& song() {
    // The lambda runs once per process, and the file is only encoded when it is not already in the
    // build folder.
    static const std::string path = [] {
        const std::string p = std::string(TARVEL_BINARY_DIR) + "/test-files/bench_song_180s.ogg";
        if (!std::filesystem::exists(p)) {
            std::filesystem::create_directories(std::filesystem::path(p).parent_path());
            // 180 seconds at 44100 Hz is 7,938,000 frames; the samples are interleaved left and
            // right, so s holds twice that many floats.
            const size_t frames = 180 * 44100;
            std::vector<float> s(frames * 2);
            // A fixed seed makes the noise, and so the encoded file, the same on every build.
            std::mt19937 noise(7);
            std::uniform_real_distribution<float> n(-0.05f, 0.05f);
            for (size_t i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / 44100.0;
                // Each half-second starts with 0.1 s at full level and drops to 0.4 after that: t
                // = 0.05 gives 1.0, and t = 0.3 gives 0.4.
                const double beat = std::fmod(t, 0.5) < 0.1 ? 1.0 : 0.4;
                const double chord = 0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t) +
                                     0.1 * std::sin(2 * M_PI * 329.6 * t + 0.3);
                s[2 * i] = static_cast<float>(beat * chord) + n(noise);
                s[2 * i + 1] = static_cast<float>(beat * chord * 0.8) + n(noise);
            }
            // The song is written under a .part name and then renamed, so an interrupted encode
            // never leaves a file at p that the exists check would accept.
            write_ogg(p + ".part", 44100, 2, s);
            std::filesystem::rename(p + ".part", p);
        }
        return p;
    }();
    return path;
}

// On a real mixer (OpenAL Soft's null driver), as in the game, or on the
// clock that stands in when there is no audio device.
void BM_SoundOpenSong(benchmark::State& state) {
    const std::string& path = song();
    const bool on_openal = state.range(0) != 0;
    if (on_openal) {
        // This is set before the sound system starts so that OpenAL Soft picks its null driver.
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!sound_system_start()) state.SkipWithError("no OpenAL device");
    }
    for (auto _ : state) {
        // Only sound_open is timed; with manual time, sound_close stays outside the measurement.
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t h = sound_open(path, "VOL,PAUSE");
        const auto t1 = std::chrono::steady_clock::now();
        if (h == 0) state.SkipWithError("the song did not open");
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        sound_close(h);
    }
    if (on_openal) sound_system_stop();
}
BENCHMARK(BM_SoundOpenSong)->ArgName("openal")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeWholeSong(benchmark::State& state) {
    const std::string& path = song();
    std::vector<unsigned char> bytes;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        unsigned char block[65536];
        size_t n;
        while (f && (n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
        if (f) std::fclose(f);
    }
    std::vector<int16_t> out;
    for (auto _ : state) {
        // A new decoder is opened on each pass so that every iteration decodes from the start.
        auto d = OggDecoder::open(bytes);
        if (!d) {
            state.SkipWithError("the song did not decode");
            break;
        }
        out.clear();
        // Decoding continues in requests of 1 << 20 until decode returns zero or less.
        while (d->decode(1 << 20, out) > 0) {
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeWholeSong)->Unit(benchmark::kMillisecond);

}  // namespace
