// Writes test sounds as Ogg Vorbis files, so that tests need no data files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct OggOptions {
    float quality = 0.4f;
    int serial = 12345;
    // Changes the setup header (the third header packet) before it is written.
    std::function<void(std::vector<unsigned char>&)> edit_setup;
};

// Encodes interleaved samples in [-1, 1]; false when the file cannot be
// written.
bool write_ogg(const std::string& path, int rate, int channels, const std::vector<float>& samples,
               const OggOptions& options = {});

// A sine tone of the given length, frequency and amplitude on every channel.
bool write_ogg_tone(const std::string& path, int rate, int channels, double seconds, double frequency,
                    double amplitude = 0.5);

// A fresh empty folder under the build folder for one test's files.
std::string make_test_folder(const std::string& name);

// A codebook that an encoder would not write, for the setup header: a
// complete code of the given number of entries (lengths in ordered form, so
// that even millions of entries take a few bytes), with no vector table
// (lookup 0) or one of either kind (lookup 1 or 2, one bit per value).
struct TestCodebook {
    uint32_t dimensions = 1;
    uint32_t entries = 2;
    int lookup = 0;
};

// Adds the books after the setup header's own, where no floor or residue
// uses them; libvorbis still unpacks and builds each one. False when the
// header's codebooks cannot be read or there would be more than 256.
bool append_codebooks(std::vector<unsigned char>& setup, const std::vector<TestCodebook>& books);
