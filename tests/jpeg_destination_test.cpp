// The vector destination that the content builder and the test helpers
// compress JPEG into: whole pictures come out complete however often the
// vector grew, and an error after it grew leaves the vector to free itself
// (the sanitizer build checks that nothing is freed twice or lost).
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <random>

#include "tools/jpeg_destination.h"

namespace {

struct JpegErrors {
    jpeg_error_mgr mgr;  // first: libjpeg hands back a pointer to it
    std::jmp_buf escape;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->escape, 1); }

struct Attempt {
    bool finished = false;
    size_t bytes_before_finish = 0;  // what the destination held after the last row went in
};

// Compresses the first `rows` rows of a w x h RGB picture, then finishes:
// fewer rows than the picture has is an error of libjpeg's. No C++ object
// lives between the setjmp and the jump.
void compress_rows(const std::vector<unsigned char>& rgb, int w, int h, int rows, std::vector<unsigned char>& out,
                   Attempt& attempt) {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    JpegVectorDestination destination;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_fail;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    jpeg_vector_dest(&cinfo, destination, out);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < static_cast<JDIMENSION>(rows)) {
        JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + static_cast<size_t>(cinfo.next_scanline) * w * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    attempt.bytes_before_finish = out.size() - destination.pub.free_in_buffer;
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    attempt.finished = true;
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

TEST(JpegDestination, WholePicturesComeOutCompleteAfterGrowing) {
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

TEST(JpegDestination, AnErrorAfterGrowingLeavesTheVectorToFreeItself) {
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
