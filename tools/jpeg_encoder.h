// The JPEG encoder of the content builder and the test helpers: libjpeg
// compressing into a std::vector.
//
// libjpeg's own memory destination (jpeg_mem_dest) frees its first buffer
// when it grows and hands the caller the grown one only when compression
// finishes: after an error the caller holds a freed pointer and the grown
// buffer is lost. Here the caller's vector owns the bytes on every path, so
// an error's jump leaves nothing to free by hand.
//
// The vector must live outside the function that calls setjmp (a jump skips
// the destructors of that function's objects), and outlive the compression.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>
// jpeglib.h needs stdio.h first.
#include <jerror.h>
#include <jpeglib.h>

struct JpegVectorDestination {
    jpeg_destination_mgr pub;  // first: libjpeg hands back a pointer to it
    std::vector<unsigned char>* out;
};

namespace jpeg_vector_detail {

inline JpegVectorDestination& destination(j_compress_ptr cinfo) {
    return *reinterpret_cast<JpegVectorDestination*>(cinfo->dest);
}

// Grows the vector to `size` bytes with the part from `used` on free for
// libjpeg. A failed allocation becomes libjpeg's own out-of-memory error,
// raised outside the catch block so that its jump leaves no exception open.
inline void grow(j_compress_ptr cinfo, size_t used, size_t size) {
    JpegVectorDestination& d = destination(cinfo);
    bool grown = true;
    try {
        d.out->resize(size);
    } catch (const std::exception&) {
        grown = false;
    }
    if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d.pub.next_output_byte = d.out->data() + used;
    d.pub.free_in_buffer = d.out->size() - used;
}

inline void init(j_compress_ptr cinfo) {
    destination(cinfo).out->clear();
    grow(cinfo, 0, 4096);
}

// Called when the free part is used up.
inline boolean empty(j_compress_ptr cinfo) {
    const size_t used = destination(cinfo).out->size();
    grow(cinfo, used, used * 2);
    return TRUE;
}

inline void term(j_compress_ptr cinfo) {
    JpegVectorDestination& d = destination(cinfo);
    d.out->resize(d.out->size() - d.pub.free_in_buffer);
}

}  // namespace jpeg_vector_detail

// Makes `out` the destination of cinfo; `dest` must live as long as cinfo.
inline void jpeg_vector_dest(j_compress_ptr cinfo, JpegVectorDestination& dest, std::vector<unsigned char>& out) {
    dest.pub.init_destination = jpeg_vector_detail::init;
    dest.pub.empty_output_buffer = jpeg_vector_detail::empty;
    dest.pub.term_destination = jpeg_vector_detail::term;
    dest.pub.next_output_byte = nullptr;
    dest.pub.free_in_buffer = 0;
    dest.out = &out;
    cinfo->dest = &dest.pub;
}

namespace jpeg_vector_detail {

struct Errors {
    jpeg_error_mgr mgr;  // first: libjpeg hands back a pointer to it
    std::jmp_buf escape;
};

[[noreturn]] inline void fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->escape, 1); }

}  // namespace jpeg_vector_detail

// Compresses a w x h picture of 1 (grey) or 3 (RGB) channels into `out`, by
// the scan script `scans` when there is one. Only the first `rows` rows go
// in (fewer than the picture has is an error of libjpeg's, which the tests
// use to reach the error path after the vector grew). False when libjpeg
// fails; `out` then holds what was written so far. `written` gets the bytes
// written before the picture is finished. No C++ object lives between the
// setjmp and an error's jump.
inline bool jpeg_compress_rows(const unsigned char* pixels, int w, int h, int channels, int quality,
                               const jpeg_scan_info* scans, int scan_count, int rows, std::vector<unsigned char>& out,
                               size_t* written = nullptr) {
    jpeg_compress_struct cinfo;
    jpeg_vector_detail::Errors errors;
    JpegVectorDestination destination;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_vector_detail::fail;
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
    while (cinfo.next_scanline < static_cast<JDIMENSION>(rows)) {
        JSAMPROW row = const_cast<unsigned char*>(pixels) + static_cast<size_t>(cinfo.next_scanline) * w * channels;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    if (written) *written = out.size() - destination.pub.free_in_buffer;
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}
