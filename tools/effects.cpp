/*
 * Builds the numbered sound effects out of synth.h's tones, sweeps, noise bursts and drum voices.
 * Helpers in the anonymous namespace layer these into composite sounds. make_effect picks one
 * recipe per number and then runs the result through finish at a level chosen for that number. The
 * result screen's loop is the one recipe that folds its own tail back onto its start.
 */
#include "effects.h"

#include <cmath>

namespace {
// Mixes each part in at its start time, given in seconds, all at the same gain, so {{a, 0}, {b,
// 0.12}} puts b 0.12 s after a.
Samples join(std::initializer_list<std::pair<Samples, double>> parts, float gain = 1.0f) {
  Samples out;
  for (const auto& p : parts) mix_into(out, p.first, seconds_to_samples(p.second), gain);
  return out;
}

// A pitch falling from 1.3 × hz to hz over 0.07 s with a short noise click on top, then an
// exponential decay with a 20 ms time constant. By the end of the sweep, 70 ms in, the level is
// down to e^-3.5, about 3 %.
Samples woodblock(double hz) {
  Samples s = sweep(hz * 1.3, hz, 0.07, 0);
  Samples n = noise_burst(0.01, 6000, 1500, 0.0005f, 77);
  mix_into(s, n, 0, 0.4f);
  for (size_t i = 0; i < s.size(); ++i) s[i] *= float(std::exp(-double(i) / SAMPLE_RATE / 0.02));
  return s;
}

// Two square tones at hz and 1.508 × hz, the upper one at 0.8 gain, high-passed at 400 Hz.
Samples cowbell(double hz) {
  Samples a = square_tone(hz, 0.25, 0.5f), b = square_tone(hz * 1.508, 0.25, 0.5f);
  mix_into(a, b, 0, 0.8f);
  highpass(a, 400);
  return a;
}

Samples chirp(double hz0, double hz1, int count, double gap) {
  Samples out;
  for (int i = 0; i < count; ++i) mix_into(out, sweep(hz0, hz1, 0.05, 0), seconds_to_samples(i * gap), 0.8f);
  return out;
}

Samples footstep(double hz, uint32_t seed) {
  Samples s = tom(hz, 0.12f);
  Samples n = noise_burst(0.04, 2500, 200, 0.001f, seed);
  // The noise fades with a 12 ms time constant, down to about 3.6 % by the end of its 40 ms.
  for (size_t i = 0; i < n.size(); ++i) n[i] *= float(std::exp(-double(i) / SAMPLE_RATE / 0.012));
  mix_into(s, n, 0, 0.7f);
  return s;
}

// A crowd: noise shaped by a half sine that is 0 at both ends and full at dur / 2, plus five vowel
// voices whose pitches climb 7 % per voice and which enter 20 ms apart.
Samples cheer(double pitch, double dur, uint32_t seed) {
  Samples out = noise_burst(dur, 2400, 500, float(dur * 0.3), seed);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = double(i) / SAMPLE_RATE;
    out[i] *= float(std::sin(3.14159 * t / dur));
  }
  for (int v = 0; v < 5; ++v) {
    double p = pitch * (1 + 0.07 * v);
    Samples voice = vowel(p, p * 1.2, 700 + 60 * v, 1200 + 100 * v, dur * 0.8);
    mix_into(out, voice, seconds_to_samples(0.02 * v), 0.25f);
  }
  return out;
}

Samples arpeggio(std::initializer_list<int> notes, double step, double len) {
  Samples out;
  int i = 0;
  for (int n : notes) mix_into(out, bell(note_hz(n), len), seconds_to_samples(step * i++), 0.7f);
  return out;
}

// The result screen's loop: eight beats at 180 bpm, a music box over a
// soft pad, built so that its end runs into its start.
Samples result_loop() {
  // beat is 1/3 s, so the loop lasts 8/3 s, about 2.667 s, and the 16 melody notes fall every half
  // beat, 1/6 s apart.
  const double beat = 60.0 / 180;
  const size_t total = seconds_to_samples(beat * 8);
  Samples out(total, 0.0f);
  const int melody[] = {72, 76, 79, 84, 83, 79, 76, 79, 74, 77, 81, 86, 84, 81, 79, 77};
  for (int i = 0; i < 16; ++i) {
    Samples b = bell(note_hz(melody[i]), 0.6);
    size_t at = seconds_to_samples(beat / 2 * i);
    // Indexing modulo total folds whatever passes the end back onto the start. The last note
    // begins at 2.5 s, and its bell tail runs past 2.667 s into the loop's opening.
    for (size_t k = 0; k < b.size(); ++k) out[(at + k) % total] += 0.35f * b[k];
  }
  // Two four-beat pad chords, the first from 0 s on notes 60, 64, 67 and the second from 4/3 s on
  // 62, 65, 69; the same wrap catches any pad tail.
  for (int half = 0; half < 2; ++half) {
    Samples p = pad(half == 0 ? std::vector<double>{note_hz(60), note_hz(64), note_hz(67)}
                              : std::vector<double>{note_hz(62), note_hz(65), note_hz(69)},
                    beat * 4);
    size_t at = seconds_to_samples(beat * 4 * half);
    for (size_t k = 0; k < p.size(); ++k) out[(at + k) % total] += 0.3f * p[k];
  }
  return out;
}
}  // namespace

// Each case picks one recipe, and every number from 41 onward falls to the default crowd cheer.
Samples make_effect(int n) {
  Samples s;
  switch (n) {
    case 1: s = join({{woodblock(1100), 0}, {woodblock(820), 0.12}}); break;        // cue: tok-tok
    case 2: s = join({{cowbell(560), 0}, {cowbell(560), 0.13}}); break;               // cue: cowbell
    case 3: s = sweep(700, 1500, 0.28, 2); break;                                     // cue: whistle up
    case 4: s = chirp(2400, 3600, 3, 0.07); break;                                    // cue: bird chirp
    case 5: s = join({{bell(note_hz(88), 0.5), 0}, {bell(note_hz(93), 0.5), 0.05}}); break;  // hit: chime
    case 6: s = noise_burst(0.35, 3000, 300, 0.25f, 6); break;                        // whoosh
    case 7: s = tom(85, 0.45f); break;                                                // cue: boom
    case 8: s = sweep(900, 220, 0.07, 0); break;                                      // pop
    case 9: s = join({{clap(), 0}, {clap(), 0.16}}); break;                           // cue: clap-clap
    case 10: s = arpeggio({84, 88, 91, 96, 100}, 0.04, 0.4); break;                   // sparkle
    case 11: s = bell(note_hz(81), 0.9); break;                                       // cue: ding
    case 12: s = crash(1.4f); break;                                                  // crash
    case 13: s = join({{tom(150, 0.3f), 0}, {snare(200, 0.12f), 0}}); break;          // hit: tom
    case 14: s = square_tone(1320, 0.06, 0.25f); break;                               // cursor
    case 15: s = crash(0.5f); break;                                                  // hit: splash
    case 16: s = square_tone(110, 0.3, 0.5f); break;                                  // wrong: buzz
    case 17: s = noise_burst(0.12, 900, 120, 0.04f, 17); break;                       // wing flap
    case 18: s = snare(210, 0.06f); break;                                            // roll tick
    case 19: s = join({{snare(190, 0.16f), 0}, {clap(), 0}}); break;                  // hit: pang
    case 20: s = join({{clap(), 0}, {bell(note_hz(91), 0.4), 0.005}}); break;         // hit: bright
    case 21: s = join({{sweep(240, 140, 0.28, 1), 0}, {sweep(252, 147, 0.28, 1), 0}}); break;  // wrong: bonk
    case 22: case 23: case 24: case 25:                                               // set 4: chirps
      // Both sweep ends rise with n, and odd numbers get two chirps: 22 is one 2000→3000 Hz chirp,
      // 23 is two 2350→3400 Hz chirps.
      s = chirp(2000 + 350 * (n - 22), 3000 + 400 * (n - 22), 1 + (n % 2), 0.06);
      break;
    case 26: case 27: case 28: case 29: case 30:                                      // set 1: steps
      // Five footsteps, from 110 Hz for 26 up to 182 Hz for 30, each seeded with its own number.
      s = footstep(110 + 18 * (n - 26), uint32_t(n));
      break;
    case 31: s = vowel(300, 380, 530, 1850, 0.22); break;                             // set 2: "hey"
    case 32: s = vowel(260, 220, 570, 840, 0.24); break;                              // "ho"
    case 33: s = vowel(330, 300, 750, 1250, 0.2); break;                              // "ya"
    case 34: s = vowel(240, 300, 450, 800, 0.22); break;                              // "wo"
    case 35: s = vowel(360, 420, 300, 2300, 0.2); break;                              // "hi"
    case 36: s = snare(230, 0.07f); break;                                            // result roll
    case 37: s = join({{pad({note_hz(60), note_hz(64), note_hz(67), note_hz(72)}, 0.18), 0},
                       {pad({note_hz(64), note_hz(67), note_hz(72), note_hz(76)}, 0.7), 0.2},
                       {crash(1.0f), 0.2}});
      break;                                                                          // ta-da
    case 38: s = result_loop(); break;
    case 39: s = arpeggio({72, 76, 79, 84}, 0.06, 0.5); break;                        // confirm
    case 40: s = join({{noise_burst(0.5, 600, 30, 0.002f, 40), 0}, {noise_burst(0.4, 8000, 3000, 0.05f, 41), 0.15}}); break;
    // Cheers rise in pitch and length with n: 41 is 180 Hz for 0.5 s, and 45 is 280 Hz for 0.9 s.
    default: s = cheer(180 + 25 * (n - 41), 0.5 + 0.1 * (n - 41), uint32_t(n)); break;  // set 3
  }
  // The loop sits under the result screen; wrong-press buzzes stay gentle.
  finish(s, n == 38 ? 0.5f : (n == 16 || n == 21 ? 0.55f : 0.8f));
  return s;
}
