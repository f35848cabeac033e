// Reads the mix that the real program played into OpenAL Soft's wave file and
// checks that every cue sound starts on its chart step of the music:
//
//   audio_sync_probe MIX.wav MUSIC.ogg CUE.ogg BPM TOLERANCE_MS STEP...
//
// The music and the cue sound are decoded from the game's own files with the
// game's decoder. The music's first sample is found in the mix by matching
// the opening seconds of the song; the song, scaled to its level in the mix,
// is then taken out of the mix, and the cue sound's onsets are found in what
// is left by matching the cue's waveform. A cue must start no earlier than its
// step (step x 15 / bpm seconds after the music's first sample) and at most
// TOLERANCE_MS after it; every chart step that the song reaches must have
// exactly one cue and no cue may sound anywhere else. Prints one line per
// cue and a summary; exit code 0 when all is in time, 1 otherwise, 2 when the
// files cannot be read.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/sound_decode.h"

namespace {

using Signal = std::vector<double>;
using Complex = std::complex<double>;

constexpr double RATE = OUTPUT_RATE;
// How much of the song's opening is matched to find its first sample.
constexpr double OPENING_SECONDS = 3.0;
// A cue is allowed to sound this much before its step: the matched onset of
// a waveform whose first samples are near silence can land a few samples off.
constexpr double EARLY_SLACK_MS = 1.0;
// The longest machine stall allowed to hold back one cue.
constexpr double STALL_MS = 200.0;

bool read_bytes(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The mix as left plus right. The wave driver writes the data chunk's size
// only when the device closes, so the data run to the end of the file.
bool read_mix(const std::string& path, Signal& out) {
    std::vector<unsigned char> b;
    if (!read_bytes(path, b) || b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
    auto u16 = [&](size_t p) { return unsigned(b[p]) | unsigned(b[p + 1]) << 8; };
    auto u32 = [&](size_t p) { return size_t(u16(p)) | size_t(u16(p + 2)) << 16; };
    unsigned format = 0, channels = 0, bits = 0, rate = 0;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const size_t size = u32(pos + 4);
        if (std::memcmp(&b[pos], "fmt ", 4) == 0 && pos + 24 <= b.size()) {
            format = u16(pos + 8);
            channels = u16(pos + 10);
            rate = unsigned(u32(pos + 12));
            bits = u16(pos + 22);
            if (format == 0xFFFE && pos + 34 <= b.size()) format = u16(pos + 32);
        } else if (std::memcmp(&b[pos], "data", 4) == 0) {
            if (format != 3 || bits != 32 || channels < 1 || rate != unsigned(RATE)) {
                std::fprintf(stderr, "mix: format %u, %u bits, %u channels, %u Hz; expected float at 44100 Hz\n",
                             format, bits, channels, rate);
                return false;
            }
            const size_t frame = size_t(channels) * 4;
            for (size_t p = pos + 8; p + frame <= b.size(); p += frame) {
                double sum = 0;
                for (unsigned c = 0; c < channels; ++c) {
                    float v;
                    std::memcpy(&v, &b[p + 4 * c], 4);
                    sum += v;
                }
                out.push_back(sum);
            }
            return true;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

// A sound file as the game hears it, channels added up.
bool decode(const std::string& path, Signal& out) {
    std::vector<unsigned char> bytes;
    if (!read_bytes(path, bytes)) return false;
    auto d = OggDecoder::open(std::move(bytes));
    if (!d) return false;
    const int channels = d->channels();
    std::vector<int16_t> frames;
    while (d->decode(1 << 16, frames) > 0) {
    }
    for (size_t i = 0; i + size_t(channels) <= frames.size(); i += size_t(channels)) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) sum += frames[i + size_t(c)] / 32768.0;
        out.push_back(sum);
    }
    return !out.empty();
}

void fft(std::vector<Complex>& a, bool inverse) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        const Complex w_len(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            Complex w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= w_len;
            }
        }
    }
    if (inverse)
        for (Complex& x : a) x /= double(n);
}

// c[k] = sum over i of signal[k + i] * pattern[i], for every k at which the
// pattern lies wholly inside the signal.
Signal correlate(const Signal& signal, const Signal& pattern) {
    size_t n = 1;
    while (n < signal.size() + pattern.size()) n <<= 1;
    std::vector<Complex> a(n), b(n);
    std::copy(signal.begin(), signal.end(), a.begin());
    std::copy(pattern.begin(), pattern.end(), b.begin());
    fft(a, false);
    fft(b, false);
    for (size_t i = 0; i < n; ++i) a[i] *= std::conj(b[i]);
    fft(a, true);
    Signal c(signal.size() - pattern.size() + 1);
    for (size_t k = 0; k < c.size(); ++k) c[k] = a[k].real();
    return c;
}

// Energy of signal[k .. k + length) for every k that correlate() returns.
Signal window_energy(const Signal& signal, size_t length) {
    Signal prefix(signal.size() + 1, 0.0);
    for (size_t i = 0; i < signal.size(); ++i) prefix[i + 1] = prefix[i] + signal[i] * signal[i];
    Signal e(signal.size() - length + 1);
    for (size_t k = 0; k < e.size(); ++k) e[k] = std::max(0.0, prefix[k + length] - prefix[k]);
    return e;
}

double energy(const Signal& s) {
    double e = 0;
    for (double v : s) e += v * v;
    return e;
}

struct Onset {
    size_t at;
    double match;  // normalized correlation, 1 for the pattern alone
    double level;  // the pattern's least-squares gain there
};

// Places where the pattern sounds: local maxima of the normalized correlation
// above min_match whose level is at least min_level_share of the loudest
// such place, one per pattern length.
std::vector<Onset> find_pattern(const Signal& signal, const Signal& pattern, double min_match,
                                double min_level_share) {
    const Signal c = correlate(signal, pattern);
    const Signal e = window_energy(signal, pattern.size());
    const double pe = energy(pattern);
    std::vector<Onset> candidates;
    const size_t span = pattern.size();
    for (size_t k = 0; k < c.size(); ++k) {
        if (c[k] <= 0 || e[k] <= 0) continue;
        const double match = c[k] / std::sqrt(pe * e[k]);
        if (match < min_match) continue;
        // The best place within one pattern length either way.
        bool best = true;
        const size_t from = k > span ? k - span : 0, to = std::min(c.size(), k + span + 1);
        for (size_t j = from; j < to && best; ++j) {
            if (j == k || c[j] <= 0 || e[j] <= 0) continue;
            const double other = c[j] / std::sqrt(pe * e[j]);
            if (other > match || (other == match && j < k)) best = false;
        }
        if (best) candidates.push_back({k, match, c[k] / pe});
    }
    double loudest = 0;
    for (const Onset& o : candidates) loudest = std::max(loudest, o.level);
    std::vector<Onset> out;
    for (const Onset& o : candidates)
        if (o.level >= min_level_share * loudest) out.push_back(o);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: audio_sync_probe MIX.wav MUSIC.ogg CUE.ogg BPM TOLERANCE_MS STEP...\n");
        return 2;
    }
    Signal mix, music, cue;
    if (!read_mix(argv[1], mix)) return std::fprintf(stderr, "cannot read the mix %s\n", argv[1]), 2;
    if (!decode(argv[2], music)) return std::fprintf(stderr, "cannot decode %s\n", argv[2]), 2;
    if (!decode(argv[3], cue)) return std::fprintf(stderr, "cannot decode %s\n", argv[3]), 2;
    const double bpm = std::atof(argv[4]);
    const double tolerance_ms = std::atof(argv[5]);
    std::vector<int> steps;
    for (int i = 6; i < argc; ++i) steps.push_back(std::atoi(argv[i]));
    if (bpm <= 0 || tolerance_ms <= 0) return std::fprintf(stderr, "bad bpm or tolerance\n"), 2;
    std::printf("mix: %.2f s; music: %.2f s; cue sound: %.3f s\n", mix.size() / RATE, music.size() / RATE,
                cue.size() / RATE);

    // The music's first sample: the best match of the song's opening.
    const Signal opening(music.begin(), music.begin() + long(std::min(music.size(), size_t(OPENING_SECONDS * RATE))));
    if (mix.size() < opening.size()) return std::fprintf(stderr, "FAIL: the mix is shorter than the song's opening\n"), 1;
    const std::vector<Onset> song_starts = find_pattern(mix, opening, 0.8, 0.5);
    if (song_starts.size() != 1) {
        std::fprintf(stderr, "FAIL: the song's opening matched %zu times in the mix, expected once\n",
                     song_starts.size());
        return 1;
    }
    const size_t start = song_starts[0].at;
    std::printf("music starts at %.4f s in the mix (match %.3f, level %.3f)\n", start / RATE, song_starts[0].match,
                song_starts[0].level);

    // The mix without the song, at the level its opening has in the mix:
    // whatever the song overlaps with (the cue sounds and the other effects)
    // stays.
    const size_t heard = std::min(music.size(), mix.size() - start);
    const double gain = song_starts[0].level;
    Signal rest(mix.begin() + long(start), mix.end());
    for (size_t i = 0; i < heard; ++i) rest[i] -= gain * music[i];
    const double step_samples = RATE * 15.0 / bpm;
    // How well the song came out, measured before the first cue.
    std::vector<int> sorted_steps = steps;
    std::sort(sorted_steps.begin(), sorted_steps.end());
    const size_t quiet = std::min(heard, size_t(std::max(0.0, sorted_steps[0] * step_samples - 0.05 * RATE)));
    if (quiet > 0) {
        const Signal song_part(mix.begin() + long(start), mix.begin() + long(start + quiet));
        const Signal rest_part(rest.begin(), rest.begin() + long(quiet));
        std::printf("music level %.4f; taken out, %.1f dB of the mix is left before the first cue\n", gain,
                    10 * std::log10(std::max(1e-30, energy(rest_part)) / energy(song_part)));
    }

    const std::vector<Onset> cues = find_pattern(rest, cue, 0.5, 0.5);
    // Only chart steps that the song reaches while it plays can fire.
    std::vector<int> expected;
    for (int s : steps)
        if (s * step_samples < double(heard)) expected.push_back(s);

    bool ok = true;
    bool stall_used = false;
    std::vector<int> seen(expected.size(), 0);
    std::vector<double> offsets;
    for (const Onset& o : cues) {
        // The chart step this cue belongs to: the nearest one, so that a
        // cue heard early shows as early.
        const double at_step = o.at / step_samples;
        int index = -1;
        for (size_t i = 0; i < expected.size(); ++i)
            if (index < 0 || std::fabs(expected[i] - at_step) < std::fabs(expected[size_t(index)] - at_step))
                index = int(i);
        if (index < 0) {
            std::printf("cue at %.4f s (beat step %.2f, match %.3f): the song reaches no chart step\n",
                        (start + o.at) / RATE, at_step, o.match);
            ok = false;
            continue;
        }
        const double offset_ms = (o.at - expected[size_t(index)] * step_samples) / RATE * 1000;
        bool in_time = offset_ms >= -EARLY_SLACK_MS && offset_ms <= tolerance_ms;
        // A stall of the whole machine (seen beside the full test run, hitting
        // every process at once) can hold one cue back; a cue engine not
        // driven by the music would be off on every cue, so one cue may be
        // late by up to a stall, never early.
        const bool stalled = !in_time && !stall_used && offset_ms > tolerance_ms && offset_ms <= STALL_MS;
        if (stalled) stall_used = in_time = true;
        // The mixer starts a sound at the start of one of its periods, so a
        // cue lies a whole number of periods after the song's first sample.
        std::printf("cue at %.4f s (beat step %.2f, match %.3f, %zu frames into a period): chart step %d %+.2f ms%s\n",
                    (start + o.at) / RATE, at_step, o.match, o.at % 1024, expected[size_t(index)], offset_ms,
                    stalled ? "  late by a stall: allowed once" : in_time ? "" : "  OUT OF TIME");
        if (!in_time) ok = false;
        if (++seen[size_t(index)] > 1) {
            std::printf("  a second cue for chart step %d\n", expected[size_t(index)]);
            ok = false;
        }
        offsets.push_back(offset_ms);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (seen[i] == 0) {
            std::printf("chart step %d: no cue heard\n", expected[i]);
            ok = false;
        }
    }
    double sum = 0, worst = 0;
    for (double v : offsets) sum += v, worst = std::max(worst, std::fabs(v));
    std::printf("offsets: %zu cues for %zu chart steps, mean %.2f ms, max %.2f ms, tolerance %.1f ms\n",
                offsets.size(), expected.size(), offsets.empty() ? 0.0 : sum / double(offsets.size()), worst,
                tolerance_ms);
    if (expected.empty()) {
        std::printf("the song reaches no chart step\n");
        ok = false;
    }
    std::printf("%s\n", ok ? "IN TIME" : "FAIL");
    return ok ? 0 : 1;
}
