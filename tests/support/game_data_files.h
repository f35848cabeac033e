// Builders of the game's data files for tests and benchmarks, so they need
// no shipped content.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A PNG of one colour (0xAARRGGBB) under any name (the game recognises
// pictures by content).
bool write_png(const std::string& path, int width, int height, uint32_t argb);

struct ImageRecord {
    int index;
    int16_t cell_width;
    int16_t cell_height;
    int32_t handle;
    std::string file_name;
};
// The image table file: 101 records of 267 bytes, little-endian.
std::string image_table_bytes(const std::vector<ImageRecord>& records);

// Number of items of the script file (13 kinds x 101 actions x 101 frames).
constexpr long SCRIPT_ITEMS = 13L * 101 * 101;
// A script file with every item on a line of its own.
std::string script_file_bytes(const std::function<std::string(long)>& item);

// 101 lines " n " CR LF with the given entries, zeros elsewhere.
std::string progress_file_bytes(const std::vector<std::pair<int, int>>& entries);
