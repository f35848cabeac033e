// The five songs. Beat step 0 (the first sixteenth note) is the start of
// each file and every bar is 16 beat steps, so the chart's cues fall on the
// music's own grid.
#pragma once

#include <string>
#include <vector>

#include "synth.h"

struct SongSpec {
  std::string file;  // under tarvel/
  int bpm;
  int steps;         // length in sixteenth notes
  bool loops;        // the title and map song loops
  int key;           // MIDI note of the tonic
  bool minor;
  uint32_t seed;
  // Intensity of each bar: 0 pad only, 1 light, 2 full beat, 3 full with
  // arpeggios. One character per bar; the last one repeats.
  std::string bars;
};

// The songs of the game; with bars above 0 every song is that many bars long
// (the end-to-end fixtures).
std::vector<SongSpec> song_specs(int bars);
Samples make_song(const SongSpec& spec);
double song_seconds(const SongSpec& spec);
