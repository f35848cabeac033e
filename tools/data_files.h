// The binary and copied data files: the image table, the logo, the font.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "sprite_sheets.h"

constexpr int IMAGE_RECORDS = 101;
constexpr int IMAGE_RECORD_BYTES = 267;
constexpr int IMAGE_NAME_BYTES = 259;

// 101 records: int16 cell_width, int16 cell_height, int32 handle (0), the
// name blank-padded to 259 bytes; little-endian.
std::vector<unsigned char> image_table_bytes(const std::vector<SheetSpec>& sheets);
bool write_bytes(const std::vector<unsigned char>& bytes, const std::string& file);
bool write_jpeg(const Canvas& c, const std::string& file, int quality);
bool copy_file(const std::string& from, const std::string& to);
