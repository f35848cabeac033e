// The JPEG encoder of the content builder and the test helpers, and the
// vector destination it compresses into: whole pictures come out complete
// however often the vector grew, and an error after it grew leaves the
// vector to free itself (the sanitizer build checks that nothing is freed
// twice or lost).
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <random>

#include "tools/jpeg_encoder.h"

namespace {

using JpegErrors = jpeg_vector_detail::Errors;
constexpr auto jpeg_fail = jpeg_vector_detail::fail;

struct Attempt {
    bool finished = false;
    size_t bytes_before_finish = 0;  // what the destination held after the last row went in
};

// The encoder of the content builder and the test helpers, given the first
// `rows` rows of a w x h RGB picture.
void compress_rows(const std::vector<unsigned char>& rgb, int w, int h, int rows, std::vector<unsigned char>& out,
                   Attempt& attempt) {
    attempt.finished = jpeg_compress_rows(rgb.data(), w, h, 3, 95, nullptr, 0, rows, out, &attempt.bytes_before_finish);
}

// Width and height of a JPEG as libjpeg reads its header and all its rows
// back; 0 x 0 when it refuses.
std::pair<int, int> decoded_size(const std::vector<unsigned char>& jpeg) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_fail;
    // Corrupt data is only warned about; take a warning as a refusal too.
    errors.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level < 0) jpeg_fail(c);
    };
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return {0, 0};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> row(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    const std::pair<int, int> size{static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)};
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return size;
}

// Noise compresses badly: the output outgrows the destination's first 4 KB
// many times over.
std::vector<unsigned char> noise(int w, int h) {
    std::mt19937 rng(7);
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (unsigned char& v : rgb) v = static_cast<unsigned char>(rng());
    return rgb;
}

TEST(JpegEncoder, WholePicturesComeOutCompleteAfterGrowing) {
    // One that fits the first 4 KB and two that grow it, once and often.
    for (const auto& [w, h] : {std::pair{16, 16}, std::pair{40, 40}, std::pair{320, 240}}) {
        std::vector<unsigned char> out;
        Attempt attempt;
        compress_rows(noise(w, h), w, h, h, out, attempt);
        ASSERT_TRUE(attempt.finished) << w;
        ASSERT_GE(out.size(), 4u) << w;
        EXPECT_EQ(out[0], 0xFF);
        EXPECT_EQ(out[1], 0xD8);
        EXPECT_EQ(out[out.size() - 2], 0xFF) << w << ": the vector keeps bytes past the end of the picture";
        EXPECT_EQ(out[out.size() - 1], 0xD9) << w;
        EXPECT_EQ(decoded_size(out), std::make_pair(w, h)) << w;
    }
}

TEST(JpegEncoder, AnErrorAfterGrowingLeavesTheVectorToFreeItself) {
    const int w = 320, h = 240;
    std::vector<unsigned char> out;
    Attempt attempt;
    compress_rows(noise(w, h), w, h, h / 2, out, attempt);
    EXPECT_FALSE(attempt.finished);
    EXPECT_GT(attempt.bytes_before_finish, 4u * 4096) << "the destination did not grow before the error";
    // What was written before the error is still in place, from its start.
    ASSERT_GE(out.size(), attempt.bytes_before_finish);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
}

}  // namespace
