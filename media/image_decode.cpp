// load_image: PNG (libpng) or baseline JPEG (libjpeg-turbo), told apart by
// the file's first bytes, whatever its name says; a sprite sheet named .imf
// is a PNG. The name is matched without regard to letter case. Anything that
// fails gives -1 without an error report: a missing or unreadable file, a
// folder, a name with a NUL byte, a damaged picture or one too large.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

// jpeglib.h needs stdio.h first.
#include <jpeglib.h>
#include <png.h>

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
// pixels, which is what decoding one that large costs in memory besides the
// file (some 0.2 s for 16-bit RGBA rows, interlaced). A damaged header can
// claim 16384 x 16384 in a file of a few kilobytes (1 GB of pixels).
constexpr uint64_t MAX_PIXELS = uint64_t{1} << 23;
constexpr unsigned MAX_SIDE = 16384;

bool size_allowed(uint64_t w, uint64_t h) { return w > 0 && h > 0 && w <= MAX_SIDE && h <= MAX_SIDE && w * h <= MAX_PIXELS; }

bool starts_with(const std::vector<unsigned char>& b, const unsigned char* sig, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), sig, n) == 0;
}

// The PNG reader: libpng, with the whole cost of a file bounded by its size.
// It inflates (zlib) the rows one at a time straight into the picture, at a
// cost in proportion to the compressed bytes, whatever blocks they hold, and
// to the rows' bytes. Every chunk but the header, the palette, the
// transparency and the image data is skipped uninflated (colour profiles,
// texts, gamma: the game takes a picture's colours as they are).
//
// libpng reports a fatal error by a longjmp back to the setjmp in the
// function that called it. Both functions that call libpng (png_start and
// png_rows) hold nothing with a destructor, and the callbacks libpng calls
// hold nothing either, so the jump skips no C++ clean-up; the C++ side
// (the pixel vector, the row list) lives in decode_png, above both.

// After the last row libpng inflates whatever image data is left, to tell
// whether there is more than the rows (which fails the picture), and stops
// only at the stream's end or its first error: a 1 x 1 picture with 2.5 MB
// of data inflates 2.6 GB. What follows the rows in a real file is the
// stream's last block and check sum, a few bytes; past this much of the
// image data read after the rows the picture fails. With the 8 KB libpng may
// hold from before, that is at most 25 MB inflated, some 20 ms.
constexpr size_t MAX_DATA_AFTER_ROWS = 16384;

struct PngInput {
    const unsigned char* data;
    size_t size;
    size_t at;
    // The chunk that holds byte at, or one before it: libpng reads the file
    // from start to end without going back.
    uint64_t chunk_at;
    // Set when libpng starts on the rows.
    bool reading_rows;
    bool interlaced;
    unsigned height;
    size_t data_after_rows;
};

[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings (damaged ancillary chunks, which are skipped) are not printed.
void png_quiet(png_structp, png_const_charp) {}

// How many of the bytes from..to lie in the data of IDAT chunks.
size_t png_image_data_within(PngInput& in, uint64_t from, uint64_t to) {
    size_t found = 0;
    while (in.chunk_at + 8 <= in.size && in.chunk_at < to) {
        const unsigned char* chunk = in.data + in.chunk_at;
        const uint64_t length = uint64_t{chunk[0]} << 24 | uint64_t{chunk[1]} << 16 | uint64_t{chunk[2]} << 8 | chunk[3];
        const uint64_t data_from = in.chunk_at + 8, data_to = data_from + length, end = data_to + 4;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0 && from < data_to && to > data_from)
            found += std::min(to, data_to) - std::max(from, data_from);
        if (end > to) break;
        in.chunk_at = end;
    }
    return found;
}

void png_read_input(png_structp png, png_bytep out, size_t n) {
    PngInput* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (n > in->size - in->at) png_error(png, "cut short");
    const bool past_rows = in->reading_rows && (png_get_current_pass_number(png) >= 7 ||
                                                (!in->interlaced && png_get_current_row_number(png) >= in->height));
    if (past_rows) {
        in->data_after_rows += png_image_data_within(*in, in->at, in->at + n);
        if (in->data_after_rows > MAX_DATA_AFTER_ROWS) png_error(png, "image data past the rows");
    }
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
}

// The header, the chunks before the image data and the conversion of every
// colour type and depth to 8-bit RGBA: what LodePNG gave the game before.
// False for a damaged file or one too large.
bool png_start(png_structp png, png_infop info, PngInput& in, unsigned& w, unsigned& h) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &in, png_read_input);
    png_set_user_limits(png, MAX_SIDE, MAX_SIDE);
    // No chunk is kept or cached, so none needs memory of its size (the
    // largest read whole is the palette), and libpng's limit on a chunk's
    // size, which it applies to skipped chunks too, is any size a file can
    // hold: LodePNG took chunks of every size.
    png_set_chunk_cache_max(png, 1);
    png_set_chunk_malloc_max(png, MAX_DATA_FILE_BYTES);
    // Every ancillary chunk but tRNS, known or not, is skipped unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // A deflate stream may say it needs a smaller window than it uses;
    // LodePNG always gave it the largest.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    // What libpng would let pass as a warning fails the picture, as it failed
    // with LodePNG: image data past the header's size, a wrong check sum of
    // the inflated data, a transparency chunk that does not fit the colour
    // type.
    png_set_benign_errors(png, 0);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!size_allowed(width, height)) return false;
    w = width;
    h = height;
    in.height = height;
    in.interlaced = interlace != PNG_INTERLACE_NONE;
    // A grey or RGB transparent colour that no pixel of the depth can have
    // makes nothing transparent (libpng would compare only its low bits).
    bool key_reachable = true;
    png_color_16p key = nullptr;
    if (colour != PNG_COLOR_TYPE_PALETTE && png_get_tRNS(png, info, nullptr, nullptr, &key) != 0 && key != nullptr) {
        const unsigned max = (1u << depth) - 1;
        key_reachable = colour == PNG_COLOR_TYPE_GRAY ? key->gray <= max
                                                      : key->red <= max && key->green <= max && key->blue <= max;
    }
    if (key_reachable) png_set_expand(png);  // palette to RGB, grey to 8 bits, tRNS to alpha
    else png_set_expand_gray_1_2_4_to_8(png);
    png_set_strip_16(png);   // 16 bits to their high byte
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t{w} * 4;
}

// The rows, every Adam7 pass of them, into rows[], and the chunks up to the
// end: the data must end with the last row and the file with IEND.
bool png_rows(png_structp png, png_infop info, PngInput& in, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    in.reading_rows = true;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

bool decode_png(const std::vector<unsigned char>& bytes, std::vector<uint32_t>& pixels, unsigned& w, unsigned& h) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    struct Release {
        png_structp& png;
        png_infop& info;
        ~Release() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
    } release{png, info};
    if (info == nullptr) return false;
    PngInput in{bytes.data(), bytes.size(), 0, 8, false, false, 0, 0};
    if (!png_start(png, info, in, w, h)) return false;
    // The rows are written as RGBA bytes straight into the pixels, then each
    // pixel's bytes are turned into one number where they lie.
    std::vector<png_bytep> rows(h);
    pixels.resize(size_t{w} * h);
    for (size_t y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.data() + y * w);
    if (!png_rows(png, info, in, rows.data())) {
        pixels.clear();
        return false;
    }
    for (uint32_t& pixel : pixels) {
        unsigned char p[4];
        std::memcpy(p, &pixel, 4);
        pixel = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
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
