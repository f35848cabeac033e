/*
 * Builds small pictures and encoded data for image tests: images from a pixel function, pixel
 * reads, fresh test folders, JPEGs through the project's encoder, and PNG chunks and zlib streams
 * for putting PNG files together by hand. Failures show as gtest expectations or an empty result.
 */
#include "support/image_helpers.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <lodepng.h>

#include "media/images.h"
#include "tools/jpeg_encoder.h"

int32_t make_image(int w, int h, const std::function<uint32_t(int, int)>& fn) {
    int32_t img = new_image(w, h, 32);
    // The platform offers no pixel store; a test may write its own picture.
    uint32_t* p = const_cast<uint32_t*>(image_pixels(img));
    // Pixel (x, y) is written at y * w + x, rows packed without gaps.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = fn(x, y);
    return img;
}

int32_t make_hardware_image(int w, int h, const std::function<uint32_t(int, int)>& fn) {
    int32_t soft = make_image(w, h, fn);
    int32_t hard = copy_image(soft, IMAGE_HARDWARE);
    // Only the hardware copy stays with the caller.
    free_image(soft);
    return hard;
}

uint32_t pixel_at(int32_t handle, int x, int y) {
    const uint32_t* p = image_pixels(handle);
    EXPECT_NE(p, nullptr) << "image " << handle;
    if (!p) return 0xDEADBEEF;
    return p[static_cast<size_t>(y) * image_width(handle) + x];
}

uint32_t position_colour(int x, int y) {
    // Each coordinate keeps its low 12 bits over opaque alpha: (3, 5) gives 0xFF003005, and
    // positions up to 4095 stay distinct.
    return 0xFF000000u | (static_cast<uint32_t>(x) & 0xFFF) << 12 | (static_cast<uint32_t>(y) & 0xFFF);
}

std::string temp_folder(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path p = fs::path(TARVEL_BINARY_DIR) / "test-files" / name;
    // Files from an earlier run are removed first, so the folder starts empty.
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::vector<unsigned char> encode_jpeg(const std::vector<unsigned char>& pixels, int w, int h, int channels,
                                       int quality) {
    std::vector<unsigned char> jpeg;
    // Bad sizes, a channel count other than 1 or 3, or too few pixels give an empty result without
    // calling the encoder.
    if (w < 1 || h < 1 || (channels != 1 && channels != 3) || pixels.size() < static_cast<size_t>(w) * h * channels)
        return jpeg;
    if (!jpeg_compress_rows(pixels.data(), w, h, channels, quality, nullptr, 0, h, jpeg)) jpeg.clear();
    return jpeg;
}

std::vector<unsigned char> encode_progressive_jpeg(const std::vector<unsigned char>& grey, int w, int h, int scans) {
    std::vector<unsigned char> jpeg;
    if (w < 1 || h < 1 || scans < 64 || scans > 127 || grey.size() < static_cast<size_t>(w) * h) return jpeg;
    // The DC scan, a first scan of each AC coefficient without its lowest
    // bit, then refinement scans for the first ones.
    std::vector<jpeg_scan_info> script;
    script.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int k = 1; k <= 63; ++k) script.push_back({1, {0, 0, 0, 0}, k, k, 0, 1});
    // Refinement scans go to coefficients 1, 2 and on until the count is reached: scans = 66 gives
    // the DC scan, 63 first scans and refinements of coefficients 1 and 2.
    for (int k = 1; static_cast<int>(script.size()) < scans; ++k) script.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
    if (!jpeg_compress_rows(grey.data(), w, h, 1, 90, script.data(), scans, h, jpeg)) jpeg.clear();
    return jpeg;
}

void append_chunk(std::vector<unsigned char>& png, const std::string& type, const std::vector<unsigned char>& data) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<unsigned char>(data.size() >> shift));
    const size_t start = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    // The check sum covers type and data, not the length, which is the data size alone,
    // big-endian.
    const unsigned crc = lodepng_crc32(png.data() + start, png.size() - start);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<unsigned char>(crc >> shift));
}

std::vector<unsigned char> zlib_compress(const std::vector<unsigned char>& raw) {
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    unsigned char* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(lodepng_zlib_compress(&out, &size, raw.data(), raw.size(), &settings), 0u);
    std::vector<unsigned char> z(out, out + size);
    free(out);
    return z;
}
