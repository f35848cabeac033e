// load_image: PNG (LodePNG) or baseline JPEG (libjpeg-turbo), told apart by
// the file's first bytes, whatever its name says; a sprite sheet named .imf
// is a PNG. The name is matched without regard to letter case. Anything that
// fails gives -1 without an error report: a missing or unreadable file, a
// folder, a name with a NUL byte, a damaged picture or one too large.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

// jpeglib.h needs stdio.h first.
#include <jpeglib.h>
#include <lodepng.h>

#include "media/error_report.h"
#include "media/files.h"
#include "media/image_store.h"
#include "media/images.h"
#include "media/whole_file.h"

namespace {

// The largest picture decoded, in pixels, checked against the size in the
// header before any decoding. A sprite sheet is one strip of cells: the
// largest of the demo is 4060 x 390 (1.6 million pixels), and the full 16384
// pixel side at 512 pixels high is 8.4 million (2^23), 32 MB as 32-bit
// pixels; decoding one that large peaks near 100 MB. A damaged header can
// claim 16384 x 16384 in a file of a few kilobytes (1 GB of pixels).
constexpr uint64_t MAX_PIXELS = uint64_t{1} << 23;
constexpr unsigned MAX_SIDE = 16384;

bool size_allowed(uint64_t w, uint64_t h) { return w > 0 && h > 0 && w <= MAX_SIDE && h <= MAX_SIDE && w * h <= MAX_PIXELS; }

bool starts_with(const std::vector<unsigned char>& b, const unsigned char* sig, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), sig, n) == 0;
}

bool decode_png(const std::vector<unsigned char>& bytes, std::vector<uint32_t>& pixels, unsigned& w, unsigned& h) {
    LodePNGState state;
    lodepng_state_init(&state);
    const unsigned header = lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size());
    lodepng_state_cleanup(&state);
    if (header != 0 || !size_allowed(w, h)) return false;
    unsigned char* rgba = nullptr;
    unsigned dw = 0, dh = 0;
    if (lodepng_decode32(&rgba, &dw, &dh, bytes.data(), bytes.size()) != 0 || dw != w || dh != h) {
        free(rgba);
        return false;
    }
    pixels.resize(size_t{w} * h);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const unsigned char* p = rgba + 4 * i;
        pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    free(rgba);
    return true;
}

// libjpeg reports a fatal error through error_exit, which must not return:
// it jumps back into decode_jpeg. Nothing between that setjmp and the jump
// has a destructor to run (libjpeg is C, and decode_jpeg's own locals are
// plain structs), so the jump leaves nothing behind.
struct JpegErrors {
    jpeg_error_mgr mgr;  // first: libjpeg hands back a pointer to it
    std::jmp_buf escape;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->escape, 1); }

// Warnings (damaged data that libjpeg decodes around) are not printed.
void jpeg_quiet(j_common_ptr, int) {}

// A progressive picture may hold any number of scans, and each one goes over
// the whole picture again: a small file with thousands of them costs minutes.
// No encoder writes more than a few dozen.
constexpr int MAX_JPEG_SCANS = 100;

void jpeg_count_scans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MAX_JPEG_SCANS) jpeg_fail(cinfo);
}

// pixels must be empty; it is left empty on failure.
bool decode_jpeg(const std::vector<unsigned char>& bytes, std::vector<uint32_t>& pixels, unsigned& w, unsigned& h) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_fail;
    errors.mgr.emit_message = jpeg_quiet;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        pixels.clear();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = jpeg_count_scans;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !size_allowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3 || !size_allowed(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    w = cinfo.output_width;
    h = cinfo.output_height;
    try {
        pixels.resize(size_t{w} * h);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, w * 3, 1);
    bool complete = true;
    while (complete && cinfo.output_scanline < h) {
        uint32_t* out = pixels.data() + size_t{cinfo.output_scanline} * w;
        complete = jpeg_read_scanlines(&cinfo, row, 1) == 1;
        const JSAMPLE* p = row[0];
        for (unsigned x = 0; complete && x < w; ++x, p += 3)
            out[x] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    jpeg_destroy_decompress(&cinfo);
    if (!complete) pixels.clear();
    return complete;
}

}  // namespace

int32_t load_image(const std::string& file, int mode) {
    if (mode != IMAGE_SOFTWARE && mode != IMAGE_HARDWARE) {
        report_error(5);
        return -1;
    }
    try {
        std::vector<unsigned char> bytes;
        if (!read_whole_file(resolve_path(file), bytes)) return -1;

        static const unsigned char png_sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        static const unsigned char jpeg_sig[3] = {0xFF, 0xD8, 0xFF};
        std::vector<uint32_t> pixels;
        unsigned w = 0, h = 0;
        bool decoded = false;
        if (starts_with(bytes, png_sig, sizeof png_sig)) decoded = decode_png(bytes, pixels, w, h);
        else if (starts_with(bytes, jpeg_sig, sizeof jpeg_sig)) decoded = decode_jpeg(bytes, pixels, w, h);
        if (!decoded || pixels.empty()) return -1;
        bytes = {};
        return add_decoded_image(static_cast<int>(w), static_cast<int>(h), std::move(pixels), mode == IMAGE_HARDWARE);
    } catch (const std::exception&) {
        // Memory ran out for a picture within the limits: it did not load.
        return -1;
    }
}
