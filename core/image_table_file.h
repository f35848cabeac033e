// The image table file: 101 fixed records of 267 bytes, little-endian.
//   offset 0   2 bytes  cell_width   (signed)
//   offset 2   2 bytes  cell_height  (signed)
//   offset 4   4 bytes  handle       (signed; ignored, reset after reading)
//   offset 8 259 bytes  file_name    (8-bit text, blank-padded)
#pragma once

#include <cstdint>
#include <string>

#include "core/data_model.h"

constexpr size_t IMAGE_TABLE_BYTES = IMAGE_ENTRY_BYTES * 101;

// The whole table as it lies on disk.
void encode_image_table(uint8_t* bytes);
void decode_image_table(const uint8_t* bytes);

// Reads the table file (opened as file number file_no) into images as one
// block; a short file fills the leading part and leaves the rest as it was.
void read_image_table(int file_no, const std::string& name);

// A name holding "PNG" in any letter case loses its last three characters
// (after its trailing blanks) to "imf".
void apply_image_name_rule(ImageEntry& entry);
