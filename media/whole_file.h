// Reading a whole data file (a picture, a font, a sound) into memory for its
// decoder. Internal to the platform layer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A data file larger than this is refused unread: the largest the game needs
// (a song of ten minutes, a picture within the pixel limit of image_decode)
// is well under a tenth of it, and a decoder holds the whole file while it
// works.
constexpr size_t MAX_DATA_FILE_BYTES = size_t{128} << 20;

// The bytes of the regular file at path (already resolved). False, with
// bytes empty, for anything that is not a readable regular file of at most
// MAX_DATA_FILE_BYTES: a missing file, a folder, a device or pipe, a name
// with a NUL byte in it (no real path holds one), no permission, a read
// error, or memory running out. Never throws.
bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes);
