/*
 * Renders drum and instrument sounds into Samples buffers at SAMPLE_RATE, one call per note. Most
 * voices advance a phase accumulator by hz / SAMPLE_RATE each sample and shape it into a wave. The
 * wave is multiplied by an envelope, smoothed with the one-pole lowpass or highpass, and ended
 * with tail_fade. mix_into adds finished voices into a longer buffer at sample offsets. finish
 * soft-clips and normalises the whole mix.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Rises linearly from 0 to 1 over attack seconds, then decays as exp(-(t - attack) / decay). With
// attack 0.002 and decay 0.11, the value at t = 0.112 is e^-1, about 0.37.
float env_ad(double t, double attack, double decay) {
  if (t < attack) return float(t / attack);
  return float(std::exp(-(t - attack) / decay));
}

// Fades the last few milliseconds so a voice never ends on a click.
void tail_fade(Samples& s, double ms = 6) {
  // n is capped at the buffer length, so a short buffer fades over its whole length. At 44,100 Hz
  // the default 6 ms is 265 samples.
  size_t n = std::min(s.size(), seconds_to_samples(ms / 1000));
  // Counting back from the end, sample i is scaled by i / n. The very last sample becomes 0, and
  // full level returns n samples back.
  for (size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= float(i) / float(n);
}

// A resonant band-pass (state-variable filter) for vowels and cymbals.
struct Svf {
  // The integrator state carries across calls, so one Svf must filter a single stream in order.
  double low = 0, band = 0, f, q;
  // f is the tuning coefficient 2 sin(pi hz / SAMPLE_RATE). q is the damping, so smaller values
  // ring more sharply at hz.
  Svf(double hz, double res) : f(2 * std::sin(3.141592653589793 * hz / SAMPLE_RATE)), q(res) {}
  double band_pass(double in) {
    low += f * band;
    double high = in - low - q * band;
    band += f * high;
    return band;
  }
};
}  // namespace

// MIDI 69 is 440 Hz, and each 12 steps doubles the frequency: 81 gives 880 and 60 about 261.6.
double note_hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }
// Rounds to the nearest sample and treats negative durations as 0.
size_t seconds_to_samples(double s) { return size_t(std::max(0.0, s) * SAMPLE_RATE + 0.5); }

void mix_into(Samples& dst, const Samples& src, size_t at, float gain) {
  // Grows dst with silence when src would run past its end, so at may lie beyond the current size.
  if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.0f);
  for (size_t i = 0; i < src.size(); ++i) dst[at + i] += src[i] * gain;
}

// tanh soft-clips every sample, then all samples are scaled so the largest magnitude equals peak.
// An all-silent buffer skips the scaling.
void finish(Samples& s, float peak) {
  float m = 0;
  for (float& v : s) {
    v = std::tanh(v * 1.1f);
    m = std::max(m, std::fabs(v));
  }
  if (m > 0)
    for (float& v : s) v *= peak / m;
}

void lowpass(Samples& s, double hz) {
  // One-pole smoothing with a = 1 - exp(-2 pi hz / SAMPLE_RATE). The state starts at 0, so the
  // output eases in from silence.
  double a = 1 - std::exp(-kTwoPi * hz / SAMPLE_RATE), y = 0;
  for (float& v : s) v = float(y += a * (v - y));
}

void highpass(Samples& s, double hz) {
  double a = 1 - std::exp(-kTwoPi * hz / SAMPLE_RATE), y = 0;
  for (float& v : s) {
    y += a * (v - y);
    // The output is the input minus its own lowpass.
    v = float(v - y);
  }
}

Samples kick(float punch) {
  Samples s(seconds_to_samples(0.32));
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    // Pitch falls from 48 + 120 * punch Hz toward 48 Hz with a 35 ms time constant.
    double hz = 48 + 120 * std::exp(-t / 0.035) * punch;
    ph += kTwoPi * hz / SAMPLE_RATE;
    s[i] = float(std::sin(ph) * env_ad(t, 0.002, 0.11));
  }
  Noise n(3);
  // A noise click over the first 200 samples, fading linearly to zero.
  for (size_t i = 0; i < 200 && i < s.size(); ++i) s[i] += 0.3f * n.next() * float(1 - i / 200.0);
  tail_fade(s);
  return s;
}

Samples snare(float tone_hz, float length) {
  Samples s(seconds_to_samples(length + 0.05));
  Noise n(5);
  Samples noise(s.size());
  for (float& v : noise) v = n.next();
  // The noise is highpassed before mixing, so only its upper band sits over the tone.
  highpass(noise, 900);
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    // The tone starts 30% sharp and settles with a 10 ms time constant.
    ph += kTwoPi * (tone_hz * (1 + 0.3 * std::exp(-t / 0.01))) / SAMPLE_RATE;
    // The tone decays within about 40 ms while the noise decays over length * 0.4, so length
    // mostly sets the rattle.
    s[i] = float(0.5 * std::sin(ph) * env_ad(t, 0.001, 0.04) + 0.8 * noise[i] * env_ad(t, 0.001, length * 0.4));
  }
  tail_fade(s);
  return s;
}

Samples hat(bool open) {
  // Open hats use a 0.3 s burst with 0.12 s decay; closed hats use 0.06 s with 0.02 s. Each has
  // its own seed.
  Samples s = noise_burst(open ? 0.3 : 0.06, 16000, 7000, 0.001f, open ? 17 : 13);
  double decay = open ? 0.12 : 0.02;
  for (size_t i = 0; i < s.size(); ++i) s[i] *= env_ad(double(i) / SAMPLE_RATE, 0.001, decay);
  tail_fade(s);
  return s;
}

Samples clap() {
  Samples s(seconds_to_samples(0.25));
  Noise n(9);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    double e = 0;
    // The envelope is the loudest of three sharp bursts at 0, 11 and 22 ms and a 0.6-level tail
    // from 30 ms. Taking the maximum keeps overlapping bursts from summing.
    for (double o : {0.0, 0.011, 0.022}) e = std::max(e, t >= o ? std::exp(-(t - o) / 0.008) : 0.0);
    e = std::max(e, t >= 0.03 ? 0.6 * std::exp(-(t - 0.03) / 0.06) : 0.0);
    s[i] = float(n.next() * e);
  }
  highpass(s, 700);
  lowpass(s, 6000);
  tail_fade(s);
  return s;
}

Samples tom(double hz, float length) {
  Samples s(seconds_to_samples(length));
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    // Pitch starts 50% high and settles toward hz with a 20 ms time constant.
    ph += kTwoPi * hz * (1 + 0.5 * std::exp(-t / 0.02)) / SAMPLE_RATE;
    s[i] = float(std::sin(ph) * env_ad(t, 0.002, length * 0.35));
  }
  Noise n(21);
  for (size_t i = 0; i < 300 && i < s.size(); ++i) s[i] += 0.25f * n.next() * float(1 - i / 300.0);
  tail_fade(s);
  return s;
}

Samples crash(float length) {
  Samples s = noise_burst(length, 14000, 3000, 0.002f, 31);
  for (size_t i = 0; i < s.size(); ++i) s[i] *= env_ad(double(i) / SAMPLE_RATE, 0.002, length * 0.3);
  tail_fade(s);
  return s;
}

Samples bass(double hz, double dur) {
  Samples s(seconds_to_samples(dur));
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    ph += hz / SAMPLE_RATE;
    // ph counts cycles, so ph - floor(ph) is the position in [0, 1) within a cycle. This gives a
    // saw from -1 to 1, and the sine reads the same phase.
    double saw = 2 * (ph - std::floor(ph)) - 1;
    double sine = std::sin(kTwoPi * ph);
    s[i] = float((0.45 * saw + 0.8 * sine) * env_ad(t, 0.004, dur * 0.9));
  }
  lowpass(s, 900);
  tail_fade(s, 10);
  return s;
}

Samples pluck(double hz, double dur, float bright) {
  Samples s(seconds_to_samples(dur));
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    ph += hz / SAMPLE_RATE;
    double x = ph - std::floor(ph);
    double tri = 4 * std::fabs(x - 0.5) - 1;
    double sq = x < 0.5 ? 1 : -1;
    // The square's share starts at bright and fades with an 80 ms time constant, so the attack is
    // brighter than the tail.
    double b = bright * std::exp(-t / 0.08);
    s[i] = float((tri * (1 - b) + sq * b * 0.6) * env_ad(t, 0.002, dur * 0.45));
  }
  lowpass(s, 5000);
  tail_fade(s, 8);
  return s;
}

Samples pad(const std::vector<double>& hz, double dur) {
  Samples s(seconds_to_samples(dur));
  for (double f : hz) {
    for (double detune : {-0.004, 0.004}) {
      // The start phase differs per frequency, so the saws' resets do not line up at t = 0.
      double ph = 0.37 * f;
      for (size_t i = 0; i < s.size(); ++i) {
        ph += f * (1 + detune) / SAMPLE_RATE;
        s[i] += float(0.5 * (2 * (ph - std::floor(ph)) - 1));
      }
    }
  }
  lowpass(s, 1400);
  lowpass(s, 2200);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    // Fades in over 80 ms and out over the last 120 ms. Rounding can make t pass dur, which the
    // clamp to 0 absorbs.
    double a = std::min(1.0, t / 0.08) * std::min(1.0, (dur - t) / 0.12);
    // Dividing by the number of frequencies keeps the level independent of chord size.
    s[i] *= float(std::max(0.0, a)) / float(hz.size());
  }
  return s;
}

Samples lead(double hz, double dur, float vibrato) {
  Samples s(seconds_to_samples(dur));
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    // Pitch wobbles by ±vibrato, as a fraction of hz, at 5.5 Hz. The wobble fades in over the
    // first 0.2 s.
    double v = 1 + vibrato * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.2);
    ph += hz * v / SAMPLE_RATE;
    double x = ph - std::floor(ph);
    double pulse = x < 0.3 ? 1 : -1;
    double tri = 4 * std::fabs(x - 0.5) - 1;
    // A 10 ms fade-in and a 30 ms fade-out, plus a 25% accent that decays over 100 ms.
    double e = std::min(1.0, t / 0.01) * std::min(1.0, (dur - t) / 0.03) * (0.75 + 0.25 * std::exp(-t / 0.1));
    s[i] = float((0.35 * pulse + 0.65 * tri) * std::max(0.0, e));
  }
  lowpass(s, 3500);
  return s;
}

Samples bell(double hz, double dur) {
  Samples s(seconds_to_samples(dur));
  // Partial k decays with time constant dur * 0.4 / (1 + 0.6 k), so the top partial fades 3.4
  // times faster than the base.
  const double ratios[] = {1, 2.01, 2.76, 4.1, 5.4};
  const double amps[] = {1, 0.5, 0.35, 0.2, 0.1};
  for (int k = 0; k < 5; ++k) {
    double ph = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      double t = double(i) / SAMPLE_RATE;
      ph += kTwoPi * hz * ratios[k] / SAMPLE_RATE;
      s[i] += float(amps[k] * std::sin(ph) * env_ad(t, 0.001, dur * 0.4 / (1 + k * 0.6)));
    }
  }
  tail_fade(s);
  return s;
}

Samples square_tone(double hz, double dur, float duty) {
  Samples s(seconds_to_samples(dur));
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    ph += hz / SAMPLE_RATE;
    // duty is the fraction of each cycle spent at +0.6.
    s[i] = (ph - std::floor(ph)) < duty ? 0.6f : -0.6f;
  }
  lowpass(s, 4000);
  for (size_t i = 0; i < s.size(); ++i) s[i] *= env_ad(double(i) / SAMPLE_RATE, 0.003, dur * 0.6);
  tail_fade(s);
  return s;
}

Samples sweep(double hz0, double hz1, double dur, int wave) {
  Samples s(seconds_to_samples(dur));
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    // Exponential glide reaching the geometric mean at the midpoint: 200 to 800 Hz passes 400 Hz
    // halfway.
    double hz = hz0 * std::pow(hz1 / hz0, t / dur);
    ph += hz / SAMPLE_RATE;
    double x = ph - std::floor(ph);
    // wave 0 is a sine, wave 1 is a square at ±0.6 (lowpassed below), and any other value gives a
    // triangle.
    double v = wave == 0 ? std::sin(kTwoPi * x) : (wave == 1 ? (x < 0.5 ? 0.6 : -0.6) : 4 * std::fabs(x - 0.5) - 1);
    double e = std::min(1.0, t / 0.005) * std::min(1.0, (dur - t) / 0.02);
    s[i] = float(v * std::max(0.0, e));
  }
  if (wave == 1) lowpass(s, 5000);
  return s;
}

Samples noise_burst(double dur, double lp_hz, double hp_hz, float attack, uint32_t seed) {
  Samples s(seconds_to_samples(dur));
  Noise n(seed);
  for (float& v : s) v = n.next();
  // Each filter is skipped when its frequency is 0 or less.
  if (hp_hz > 0) highpass(s, hp_hz);
  if (lp_hz > 0) lowpass(s, lp_hz);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    // attack is floored at 0.1 ms so 0 cannot divide by zero, and the last 10 ms fade to silence.
    s[i] *= float(std::min(1.0, t / std::max(1e-4, double(attack))) * std::min(1.0, (dur - t) / 0.01));
  }
  return s;
}

Samples vowel(double pitch0, double pitch1, double f1, double f2, double dur) {
  Samples s(seconds_to_samples(dur));
  // Two formant band-passes at f1 and f2, plus a third fixed at 2600 Hz, mixed at fixed gains.
  Svf a(f1, 0.12), b(f2, 0.1), c(2600, 0.15);
  double ph = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    // Pitch glides linearly from pitch0 to pitch1 over dur.
    double hz = pitch0 + (pitch1 - pitch0) * (t / dur);
    ph += hz / SAMPLE_RATE;
    double src = 2 * (ph - std::floor(ph)) - 1;
    double v = a.band_pass(src) + 0.7 * b.band_pass(src) + 0.3 * c.band_pass(src);
    double e = std::min(1.0, t / 0.015) * std::min(1.0, (dur - t) / 0.06);
    s[i] = float(v * std::max(0.0, e));
  }
  return s;
}
