// Sound synthesis in code: a mono 44,100 Hz float buffer and the voices the
// music and the effects are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int SAMPLE_RATE = 44100;

using Samples = std::vector<float>;

struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed = 1) : s(seed) {}
  float next() {  // -1 .. 1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(s) / 2147483648.0f - 1.0f;
  }
};

double note_hz(double midi);
size_t seconds_to_samples(double s);

// Mixes src into dst at a sample offset, growing dst when needed.
void mix_into(Samples& dst, const Samples& src, size_t at, float gain);
// Scales so the peak is at most `peak`, with a gentle saturation first.
void finish(Samples& s, float peak);

// One-pole filters over a whole buffer.
void lowpass(Samples& s, double hz);
void highpass(Samples& s, double hz);

// Voices.
Samples kick(float punch = 1.0f);
Samples snare(float tone_hz = 190, float length = 0.18f);
Samples hat(bool open);
Samples clap();
Samples tom(double hz, float length = 0.3f);
Samples crash(float length);
Samples bass(double hz, double dur);
Samples pluck(double hz, double dur, float bright = 0.5f);
Samples pad(const std::vector<double>& hz, double dur);
Samples lead(double hz, double dur, float vibrato = 0.004f);
Samples bell(double hz, double dur);
Samples square_tone(double hz, double dur, float duty = 0.5f);
Samples sweep(double hz0, double hz1, double dur, int wave = 0);  // 0 sine, 1 square, 2 triangle
Samples noise_burst(double dur, double lp_hz, double hp_hz, float attack, uint32_t seed);
Samples vowel(double pitch0, double pitch1, double f1, double f2, double dur);
