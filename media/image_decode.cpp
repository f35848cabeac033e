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

// Bytes of filtered scanlines that a PNG header describes: a filter byte and
// the packed pixels for every row, of the whole picture or of each of the
// seven Adam7 passes (a pass with no column or no row has no bytes at all).
size_t png_scanline_bytes(size_t w, size_t h, size_t bits_per_pixel, bool interlaced) {
    auto rows = [&](size_t pw, size_t ph) { return pw == 0 ? 0 : ph * (1 + (pw * bits_per_pixel + 7) / 8); };
    if (!interlaced) return rows(w, h);
    static const size_t first_x[7] = {0, 4, 0, 2, 0, 1, 0}, first_y[7] = {0, 0, 4, 0, 2, 0, 1};
    static const size_t step_x[7] = {8, 8, 4, 4, 2, 2, 1}, step_y[7] = {8, 8, 8, 4, 4, 2, 2};
    size_t total = 0;
    for (int p = 0; p < 7; ++p)
        total += rows((w + step_x[p] - 1 - first_x[p]) / step_x[p], (h + step_y[p] - 1 - first_y[p]) / step_y[p]);
    return total;
}

// LodePNG inflates every colour profile (iCCP chunk) it meets, each up to
// max_icc_size; the format allows one, and a few megabytes of repeated
// compressed profiles cost minutes of inflating.
bool at_most_one_profile(const std::vector<unsigned char>& b) {
    int profiles = 0;
    for (uint64_t at = 8; at + 12 <= b.size();) {
        const unsigned char* chunk = b.data() + at;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) break;
        if (std::memcmp(chunk + 4, "iCCP", 4) == 0 && ++profiles > 1) return false;
        at += 12 + (uint64_t{chunk[0]} << 24 | uint64_t{chunk[1]} << 16 | uint64_t{chunk[2]} << 8 | chunk[3]);
    }
    return true;
}

// The game takes every picture's colours as they are: a colour profile is
// inflated only because LodePNG cannot skip it. The largest profiles in use
// (printers' lookup tables) are a few megabytes; this is LodePNG's own
// default, some 30 ms of inflating for one profile at the limit.
constexpr size_t MAX_ICC_BYTES = size_t{16} << 20;

bool decode_png(const std::vector<unsigned char>& bytes, std::vector<uint32_t>& pixels, unsigned& w, unsigned& h) {
    LodePNGState state;
    lodepng_state_init(&state);
    const unsigned header = lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size());
    if (header != 0 || !size_allowed(w, h) || !at_most_one_profile(bytes)) {
        lodepng_state_cleanup(&state);
        return false;
    }
    // LodePNG inflates all the image data before it compares its size with
    // the header's: a 1 x 1 picture can inflate to gigabytes. Data of any
    // other size than the header's is refused anyway, so inflating stops
    // just past it (LodePNG checks the limit as it goes, not per block).
    state.decoder.zlibsettings.max_output_size =
        png_scanline_bytes(w, h, lodepng_get_bpp(&state.info_png.color), state.info_png.interlace_method == 1);
    // No text in a picture is shown, and no unknown chunk is kept.
    state.decoder.read_text_chunks = 0;
    state.decoder.remember_unknown_chunks = 0;
    state.decoder.max_icc_size = MAX_ICC_BYTES;
    unsigned char* rgba = nullptr;
    unsigned dw = 0, dh = 0;
    const unsigned failed = lodepng_decode(&rgba, &dw, &dh, &state, bytes.data(), bytes.size());
    lodepng_state_cleanup(&state);
    if (failed != 0 || dw != w || dh != h) {
        free(rgba);
        return false;
    }
    try {
        pixels.resize(size_t{w} * h);
    } catch (const std::bad_alloc&) {
        free(rgba);
        return false;
    }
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
