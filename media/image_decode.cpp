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
#include <zlib.h>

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

// The PNG reader: libpng, with the whole cost of a file bounded by its size.
// Inflating (zlib) costs time in proportion to the compressed bytes,
// whatever blocks they hold, and to the bytes it puts out, which stop one
// byte past what the header's rows need (png_data_fits). The rows are
// inflated one at a time into the picture. Every chunk but the header, the
// palette, the transparency and the image data is skipped unread (colour
// profiles, texts, gamma: the game takes a picture's colours as they are),
// so no other chunk is ever inflated or kept.
//
// libpng reports a fatal error by a longjmp back to the setjmp in the
// function that called it. Both functions that call libpng (png_start and
// png_rows) hold nothing with a destructor, and the callbacks libpng calls
// hold nothing either, so the jump skips no C++ clean-up; the C++ side
// (the pixel vector, the row list) lives in decode_png, above both.

struct PngInput {
    const unsigned char* data;
    size_t size;
    size_t at;
};

[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings (damaged ancillary chunks, which are skipped) are not printed.
void png_quiet(png_structp, png_const_charp) {}

void png_read_input(png_structp png, png_bytep out, size_t n) {
    PngInput* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (n > in->size - in->at) png_error(png, "cut short");
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
}

// The header, the chunks before the image data and the conversion of every
// colour type and depth to 8-bit RGBA: what LodePNG gave the game before.
// False for a damaged file or one too large.
bool png_start(png_structp png, png_infop info, unsigned& w, unsigned& h, size_t& data_bytes) {
    if (setjmp(png_jmpbuf(png))) return false;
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
    // An index past the palette is opaque black, not an error.
    png_set_check_for_invalid_index(png, 0);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!size_allowed(width, height)) return false;
    w = width;
    h = height;
    const unsigned channels = png_get_channels(png, info);
    data_bytes = png_scanline_bytes(w, h, size_t{channels} * unsigned(depth), interlace == PNG_INTERLACE_ADAM7);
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
bool png_rows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// Whether the image data (the IDAT chunks from the first one on, as libpng
// reads them) inflates to no more than the header's rows need. libpng checks
// for more only after the last row, and then inflates everything there is
// to tell how much more: a 1 x 1 picture with 2.5 MB of data inflates 2.6
// GB. Here inflating stops one byte past the rows; what the data holds
// otherwise (too little, damage) libpng finds as it reads.
bool png_data_fits(const std::vector<unsigned char>& bytes, size_t data_bytes) {
    z_stream zs{};
    if (inflateInit2(&zs, 15) != Z_OK) return false;
    unsigned char scratch[16384];
    size_t out = 0;
    bool fits = true, ended = false, seen_data = false;
    for (uint64_t at = 8; fits && !ended && at + 12 <= bytes.size();) {
        const unsigned char* chunk = bytes.data() + at;
        const uint64_t length = uint64_t{chunk[0]} << 24 | uint64_t{chunk[1]} << 16 | uint64_t{chunk[2]} << 8 | chunk[3];
        const bool data = std::memcmp(chunk + 4, "IDAT", 4) == 0;
        if (seen_data && !data) break;
        seen_data = seen_data || data;
        at += 12 + length;
        if (!data) continue;
        zs.next_in = const_cast<unsigned char*>(chunk + 8);
        zs.avail_in = static_cast<uInt>(std::min<uint64_t>(length, bytes.size() - (chunk + 8 - bytes.data())));
        while (fits && !ended && zs.avail_in > 0) {
            zs.next_out = scratch;
            zs.avail_out = sizeof scratch;
            const int result = inflate(&zs, Z_NO_FLUSH);
            out += sizeof scratch - zs.avail_out;
            fits = out <= data_bytes && (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR);
            ended = result == Z_STREAM_END;
            if (result == Z_BUF_ERROR) break;
        }
    }
    inflateEnd(&zs);
    return fits;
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
    PngInput in{bytes.data(), bytes.size(), 0};
    png_set_read_fn(png, &in, png_read_input);
    size_t data_bytes = 0;
    if (!png_start(png, info, w, h, data_bytes) || !png_data_fits(bytes, data_bytes)) return false;
    // The rows are written as RGBA bytes straight into the pixels, then each
    // pixel's bytes are turned into one number where they lie.
    std::vector<png_bytep> rows(h);
    pixels.resize(size_t{w} * h);
    for (size_t y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels.data() + y * w);
    if (!png_rows(png, info, rows.data())) {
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
