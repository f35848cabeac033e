#include "music.h"

#include <cmath>

namespace {
struct Chord {
  int root;  // semitones above the key
  bool minor;
};

std::vector<Chord> progression(bool minor_key, uint32_t seed) {
  if (minor_key) return {{0, true}, {8, false}, {3, false}, {10, false}};  // i VI III VII
  if (seed % 2) return {{0, false}, {9, true}, {5, false}, {7, false}};    // I vi IV V
  return {{0, false}, {7, false}, {9, true}, {5, false}};                  // I V vi IV
}

uint32_t hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

// Melody for a two-bar phrase: notes on the eighth grid, chord tones on
// strong beats, scale steps between them.
struct Note {
  int step, len, midi;
};

std::vector<Note> phrase(const SongSpec& s, const std::vector<Chord>& prog, int bar0, uint32_t phrase_seed) {
  static const int major_scale[] = {0, 2, 4, 5, 7, 9, 11};
  static const int minor_scale[] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = s.minor ? minor_scale : major_scale;
  static const char* rhythms[] = {"x.x.x...x.xxx...", "x...x.x.x...x.x.", "x.xxx...x...x.x.", "x..x..x.x.x.x..."};
  std::vector<Note> out;
  int degree = 0;
  for (int b = 0; b < 2; ++b) {
    const char* r = rhythms[hash(phrase_seed + uint32_t(b)) % 4];
    Chord ch = prog[size_t(bar0 + b) % prog.size()];
    for (int i = 0; i < 16; ++i) {
      if (r[i] != 'x') continue;
      uint32_t h = hash(phrase_seed * 31 + uint32_t(b * 16 + i));
      int target;
      if (i % 8 == 0) {
        // A chord tone: root, third or fifth of the bar's chord.
        int tones[] = {ch.root, ch.root + (ch.minor ? 3 : 4), ch.root + 7};
        target = tones[h % 3];
        // Nearest scale degree to that tone.
        int best = 0, bd = 99;
        for (int d = -3; d < 10; ++d) {
          int semis = (d < 0 ? scale[(d + 7) % 7] - 12 : (d < 7 ? scale[d] : scale[d - 7] + 12));
          int dist = std::abs(semis - (target % 12));
          if (dist < bd) bd = dist, best = d;
        }
        degree = best;
      } else {
        degree += int(h % 5) - 2;
        if (degree < -2) degree = -2;
        if (degree > 9) degree = 9;
      }
      int semis = degree < 0 ? scale[(degree + 7) % 7] - 12 : (degree < 7 ? scale[degree] : scale[degree - 7] + 12);
      int len = 2;
      while (i + len < 16 && r[i + len] == '.' && len < 4) ++len;
      out.push_back({b * 16 + i, len, s.key + 12 + semis});
    }
  }
  return out;
}
}  // namespace

std::vector<SongSpec> song_specs(int bars) {
  // Bars: stage 1's sections change at beat steps 193, 257, 513, 577 and
  // 801 (bars 12, 16, 32, 36, 50); stage 2's at 256 and 287 (bars 16, 18).
  std::vector<SongSpec> v = {
      {"op.ogg", 180, 57 * 16, true, 60, false, 2, "1122222222223333333322223333333333112222222222223333333322"},
      {"tarvel1.ogg", 120, 60 * 16, false, 65, false, 1, "1122222222221111333333333333333311113333333333333322222222220"},
      {"tarvel1h.ogg", 140, 57 * 16, false, 65, false, 1, "1122222222221111333333333333333311113333333333333322222220"},
      {"tarvel2.ogg", 120, 42 * 16, false, 57, true, 4, "111122222222222211333333333333333333332220"},
      {"tarvel2h.ogg", 120, 42 * 16, false, 57, true, 6, "111122222222222211333333333333333333332220"},
  };
  if (bars > 0)
    for (SongSpec& s : v) {
      s.steps = 16 * bars;
      s.bars = "23";
    }
  return v;
}

double song_seconds(const SongSpec& s) { return s.steps * 15.0 / s.bpm; }

Samples make_song(const SongSpec& s) {
  const double step = 15.0 / s.bpm;
  const int bars = s.steps / 16;
  const size_t length = seconds_to_samples(song_seconds(s));
  Samples out(length + seconds_to_samples(s.loops ? 0 : 1.5), 0.0f);
  std::vector<Chord> prog = progression(s.minor, s.seed);
  auto at = [&](int st) { return seconds_to_samples(st * step); };
  // Voices are rendered once and reused.
  const Samples k = kick(), sn = snare(), hc = hat(false), ho = hat(true), cl = clap();
  Samples mix(out.size() + seconds_to_samples(3), 0.0f);
  auto put = [&](const Samples& v, int st, float gain) { mix_into(mix, v, at(st), gain); };
  for (int bar = 0; bar < bars; ++bar) {
    char lv = s.bars[size_t(std::min<int>(bar, int(s.bars.size()) - 1))];
    int level = lv - '0';
    int b0 = bar * 16;
    Chord ch = prog[size_t(bar) % prog.size()];
    int root = s.key + ch.root;
    std::vector<double> chord_hz = {note_hz(root), note_hz(root + (ch.minor ? 3 : 4)), note_hz(root + 7),
                                    note_hz(root + 12)};
    put(pad(chord_hz, 16 * step + 0.05), b0, level == 0 ? 0.35f : 0.22f);
    if (level == 0) continue;
    // Kick on every beat from level 2, on beats 1 and 3 at level 1.
    for (int beat = 0; beat < 4; ++beat) {
      if (level >= 2 || beat % 2 == 0) put(k, b0 + beat * 4, 0.9f);
      if (level >= 2 && beat % 2 == 1) put(sn, b0 + beat * 4, 0.45f);
      if (level == 1 && beat % 2 == 1) put(cl, b0 + beat * 4, 0.3f);
    }
    for (int e = 0; e < 8; ++e) put((level >= 3 && e % 2 == 1) ? ho : hc, b0 + e * 2, e % 2 ? 0.18f : 0.12f);
    if (level >= 3) put(k, b0 + 14, 0.5f);
    // Bass: root on the beat, octave on the off-beat eighth.
    for (int e = 0; e < 8; ++e) {
      int n = root - 24 + ((e % 2 && level >= 2) ? 12 : 0);
      put(bass(note_hz(n), step * 2 * 0.9), b0 + e * 2, level >= 2 ? 0.5f : 0.4f);
    }
    if (level >= 3) {
      const int arp[] = {0, 2, 1, 3, 2, 1, 3, 2};
      for (int i = 0; i < 16; ++i) {
        double hz = chord_hz[size_t(arp[i % 8])] * 2;
        put(pluck(hz, step * 1.5, 0.4f), b0 + i, 0.09f);
      }
    }
    if (level >= 2 && bar % 2 == 0) {
      // Phrases repeat in A A B A order so the tune is easy to follow.
      int section_phrase = (bar / 2) % 4;
      uint32_t seed = s.seed * 101 + (section_phrase == 2 ? 7u : 3u);
      for (const Note& n : phrase(s, prog, bar, seed)) {
        if (bar + n.step / 16 >= bars) break;
        put(lead(note_hz(n.midi), n.len * step * 0.9), b0 + n.step, 0.2f);
      }
    }
  }
  if (s.loops) {
    // Whatever rings past the end comes back in at the start.
    for (size_t i = length; i < mix.size(); ++i) mix[i - length] += mix[i];
    out.assign(mix.begin(), mix.begin() + long(length));
  } else {
    for (size_t i = 0; i < out.size(); ++i) out[i] = mix[i];
    size_t fade = seconds_to_samples(1.5);
    for (size_t i = 0; i < fade; ++i) out[length + i] *= 1.0f - float(i) / float(fade);
  }
  finish(out, 0.85f);
  return out;
}
