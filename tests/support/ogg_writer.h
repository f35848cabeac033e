// Writes test sounds as Ogg Vorbis files, so that tests need no data files.
#pragma once

#include <string>
#include <vector>

// Encodes interleaved samples in [-1, 1]; false when the file cannot be
// written.
bool write_ogg(const std::string& path, int rate, int channels, const std::vector<float>& samples);

// A sine tone of the given length, frequency and amplitude on every channel.
bool write_ogg_tone(const std::string& path, int rate, int channels, double seconds, double frequency,
                    double amplitude = 0.5);

// A fresh empty folder under the build folder for one test's files.
std::string make_test_folder(const std::string& name);
