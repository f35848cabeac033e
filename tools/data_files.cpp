/*
 * Builds the fixed-size image record table and writes raw byte files, a JPEG flattened from a
 * canvas, and plain file copies. Each writer reports success as a bool.
 */
#include "data_files.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <cstdio>

#include "jpeg_encoder.h"

std::vector<unsigned char> image_table_bytes(const std::vector<SheetSpec>& sheets) {
  std::vector<unsigned char> out(size_t(IMAGE_RECORDS) * IMAGE_RECORD_BYTES, 0);
  for (int n = 0; n < IMAGE_RECORDS; ++n) {
    // Every record starts zeroed with a space-padded name at offset 8, so slots no sheet claims
    // stay blank.
    unsigned char* rec = out.data() + size_t(n) * IMAGE_RECORD_BYTES;
    for (int i = 0; i < IMAGE_NAME_BYTES; ++i) rec[8 + i] = ' ';
  }
  for (const SheetSpec& s : sheets) {
    // A sheet fills the slot at its index: cell width and height as little-endian 16-bit values at
    // offsets 0 and 2, and the name truncated to IMAGE_NAME_BYTES, with bytes 4 to 7 left zero.
    unsigned char* rec = out.data() + size_t(s.index) * IMAGE_RECORD_BYTES;
    auto put16 = [](unsigned char* p, int v) {
      p[0] = uint8_t(v & 0xFF);
      p[1] = uint8_t((v >> 8) & 0xFF);
    };
    put16(rec, s.cell_w);
    put16(rec + 2, s.cell_h);
    for (size_t i = 0; i < s.name.size() && i < size_t(IMAGE_NAME_BYTES); ++i) rec[8 + i] = uint8_t(s.name[i]);
  }
  return out;
}

bool write_bytes(const std::vector<unsigned char>& bytes, const std::string& file) {
  std::ofstream o(file, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The result is false if opening or writing the file failed.
  return bool(o);
}


bool write_jpeg(const Canvas& c, const std::string& file, int quality) {
  // JPEG has no alpha: flatten over white.
  std::vector<unsigned char> rgb(size_t(c.w) * size_t(c.h) * 3);
  for (size_t i = 0; i < c.px.size(); ++i) {
    const Rgba& p = c.px[i];
    float a = std::min(1.0f, std::max(0.0f, p.a));
    // Alpha is clamped, then each channel is blended over white: a = 0.5 with a channel at 0 gives
    // 0.5.
    float v[3] = {p.r * a + (1 - a), p.g * a + (1 - a), p.b * a + (1 - a)};
    for (int k = 0; k < 3; ++k) rgb[i * 3 + size_t(k)] = uint8_t(std::lround(std::min(1.0f, std::max(0.0f, v[k])) * 255));
  }
  std::vector<unsigned char> jpeg;
  return jpeg_compress_rows(rgb.data(), c.w, c.h, 3, quality, nullptr, 0, c.h, jpeg) && write_bytes(jpeg, file);
}

bool copy_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}
