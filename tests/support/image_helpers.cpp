#include "support/image_helpers.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

#include "media/images.h"
#include "tools/jpeg_destination.h"

int32_t make_image(int w, int h, const std::function<uint32_t(int, int)>& fn) {
    int32_t img = new_image(w, h, 32);
    // The platform offers no pixel store; a test may write its own picture.
    uint32_t* p = const_cast<uint32_t*>(image_pixels(img));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = fn(x, y);
    return img;
}

int32_t make_hardware_image(int w, int h, const std::function<uint32_t(int, int)>& fn) {
    int32_t soft = make_image(w, h, fn);
    int32_t hard = copy_image(soft, IMAGE_HARDWARE);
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
    return 0xFF000000u | (static_cast<uint32_t>(x) & 0xFFF) << 12 | (static_cast<uint32_t>(y) & 0xFFF);
}

std::string temp_folder(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path p = fs::path(TARVEL_BINARY_DIR) / "test-files" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

namespace {

struct JpegErrors {
    jpeg_error_mgr mgr;  // first: libjpeg hands back a pointer to it
    std::jmp_buf escape;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->escape, 1); }

// Into `out`, which the caller owns; no C++ object lives between the setjmp
// and an error's jump.
bool compress(const unsigned char* pixels, int w, int h, int channels, int quality, const jpeg_scan_info* scans,
              int scan_count, std::vector<unsigned char>& out) {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    JpegVectorDestination destination;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_fail;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_vector_dest(&cinfo, destination, out);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (scans) {
        cinfo.scan_info = scans;
        cinfo.num_scans = scan_count;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels) + static_cast<size_t>(cinfo.next_scanline) * w * channels;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

std::vector<unsigned char> encode_jpeg(const std::vector<unsigned char>& pixels, int w, int h, int channels,
                                       int quality) {
    std::vector<unsigned char> jpeg;
    if (w < 1 || h < 1 || (channels != 1 && channels != 3) || pixels.size() < static_cast<size_t>(w) * h * channels)
        return jpeg;
    if (!compress(pixels.data(), w, h, channels, quality, nullptr, 0, jpeg)) jpeg.clear();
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
    for (int k = 1; static_cast<int>(script.size()) < scans; ++k) script.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
    if (!compress(grey.data(), w, h, 1, 90, script.data(), scans, jpeg)) jpeg.clear();
    return jpeg;
}
