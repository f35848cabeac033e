// Small pictures built in code for the image and drawing tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A software image whose pixel (x, y) is fn(x, y), set exactly.
int32_t make_image(int w, int h, const std::function<uint32_t(int, int)>& fn);
// The same as a hardware image (the software original is freed).
int32_t make_hardware_image(int w, int h, const std::function<uint32_t(int, int)>& fn);
// Pixel (x, y) of an image; fails the test for a bad handle.
uint32_t pixel_at(int32_t handle, int x, int y);
// A distinct opaque colour for every position (tells source pixels apart).
uint32_t position_colour(int x, int y);
// A fresh empty folder for test files.
std::string temp_folder(const std::string& name);
// A baseline JPEG of 8-bit rows with 1 (grey) or 3 (RGB) channels; empty
// when libjpeg refuses.
std::vector<unsigned char> encode_jpeg(const std::vector<unsigned char>& pixels, int w, int h, int channels,
                                       int quality);
// A progressive grey JPEG made of the given number of scans (64 to 127).
std::vector<unsigned char> encode_progressive_jpeg(const std::vector<unsigned char>& grey, int w, int h, int scans);
// Appends a PNG chunk: its length, type, data and check sum.
void append_chunk(std::vector<unsigned char>& png, const std::string& type, const std::vector<unsigned char>& data);
// The bytes as a zlib stream, compressed as LodePNG's encoder does.
std::vector<unsigned char> zlib_compress(const std::vector<unsigned char>& raw);
