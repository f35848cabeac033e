// load_image: PNG (LodePNG) or baseline JPEG (stb_image), told apart by the
// file's first bytes, whatever its name says; a sprite sheet named .imf is
// a PNG. The name is matched without regard to letter case. Anything that
// fails gives -1 without an error report.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <lodepng.h>
#include <stb_image.h>

#include "media/error_report.h"
#include "media/files.h"
#include "media/image_store.h"
#include "media/images.h"

namespace {

bool read_whole_file(const std::string& name, std::vector<unsigned char>& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool starts_with(const std::vector<unsigned char>& b, const unsigned char* sig, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), sig, n) == 0;
}

// RGBA bytes to 0xAARRGGBB.
std::vector<uint32_t> to_argb(const unsigned char* rgba, size_t count) {
    std::vector<uint32_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = rgba + 4 * i;
        out[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    return out;
}

constexpr unsigned MAX_SIDE = 16384;

}  // namespace

int32_t load_image(const std::string& file, int mode) {
    if (mode != IMAGE_SOFTWARE && mode != IMAGE_HARDWARE) {
        report_error(5);
        return -1;
    }
    std::vector<unsigned char> bytes;
    if (!read_whole_file(resolve_path(file), bytes)) return -1;

    static const unsigned char png_sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char jpeg_sig[3] = {0xFF, 0xD8, 0xFF};
    std::vector<uint32_t> pixels;
    unsigned w = 0, h = 0;
    if (starts_with(bytes, png_sig, sizeof png_sig)) {
        // The size comes from the header before anything is decoded: a small
        // damaged file may claim a picture that would take gigabytes.
        LodePNGState state;
        lodepng_state_init(&state);
        const unsigned header = lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size());
        lodepng_state_cleanup(&state);
        if (header != 0 || w == 0 || h == 0 || w > MAX_SIDE || h > MAX_SIDE) return -1;
        unsigned char* rgba = nullptr;
        if (lodepng_decode32(&rgba, &w, &h, bytes.data(), bytes.size()) != 0) {
            free(rgba);
            return -1;
        }
        if (w > 0 && h > 0 && w <= MAX_SIDE && h <= MAX_SIDE) pixels = to_argb(rgba, size_t{w} * h);
        free(rgba);
    } else if (starts_with(bytes, jpeg_sig, sizeof jpeg_sig)) {
        int iw = 0, ih = 0, channels = 0;
        if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &iw, &ih, &channels)) return -1;
        if (iw <= 0 || ih <= 0 || static_cast<unsigned>(iw) > MAX_SIDE || static_cast<unsigned>(ih) > MAX_SIDE)
            return -1;
        unsigned char* rgba =
            stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &iw, &ih, &channels, 4);
        if (!rgba) return -1;
        w = static_cast<unsigned>(iw);
        h = static_cast<unsigned>(ih);
        if (iw > 0 && ih > 0 && w <= MAX_SIDE && h <= MAX_SIDE) pixels = to_argb(rgba, size_t{w} * h);
        stbi_image_free(rgba);
    }
    if (pixels.empty()) return -1;
    return add_decoded_image(static_cast<int>(w), static_cast<int>(h), std::move(pixels),
                             mode == IMAGE_HARDWARE);
}
