// Data files that a player or a damaged disk may leave in the game's folder:
// whatever sits at a file's name (a folder, an unreadable file, a name that
// holds a NUL byte) and files made to cost gigabytes or to break a decoder.
// Every one gives the platform's documented result for a file that is
// missing or does not decode, in bounded time and memory. Each case runs in
// a child process, so that an abort fails only that case and its peak memory
// can be measured on its own.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/data_model.h"
#include "core/image_table_file.h"
#include "core/loading.h"
#include "media/files.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "media/sound.h"
#include "media/sound_decode.h"
#include "media/text.h"
#include "stages/scene_setup.h"
#include "support/child_run.h"
#include "support/game_data_files.h"
#include "support/image_helpers.h"
#include "support/ogg_writer.h"
#include "support/work_folder.h"

namespace {

const std::string REGRESSIONS = std::string(TARVEL_SOURCE_DIR) + "/tests/fuzz/regressions/";
const std::string FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// What one case gives: its result and the errors it reported.
struct Outcome {
    int64_t value = 0;
    int errors = 0;
    int first_error = 0;
};

Outcome with_errors(const SimScope& s, int64_t value) {
    Outcome o;
    o.value = value;
    o.errors = static_cast<int>(s.sim.errors.size());
    o.first_error = s.sim.errors.empty() ? 0 : s.sim.errors.front();
    return o;
}

std::vector<unsigned char> file_bytes(const std::string& path) {
    const std::string s = read_file(path);
    return {s.begin(), s.end()};
}

void put_bytes(const std::string& name, const std::vector<unsigned char>& b) { write_file(name, std::string(b.begin(), b.end())); }

// The Ogg page check sum: CRC-32 with polynomial 0x04C11DB7, not reflected.
uint32_t ogg_crc(const unsigned char* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t{p[i]} << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The same Ogg Vorbis file with another sample rate in its identification
// header (first page), the page's check sum made again.
std::vector<unsigned char> with_rate(std::vector<unsigned char> ogg, uint32_t rate) {
    const unsigned char id[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto at = std::search(ogg.begin(), ogg.end(), id, id + sizeof id);
    EXPECT_NE(at, ogg.end());
    if (at == ogg.end() || ogg.size() < 27) return ogg;
    const size_t rate_at = static_cast<size_t>(at - ogg.begin()) + 12;
    for (int i = 0; i < 4; ++i) ogg[rate_at + static_cast<size_t>(i)] = static_cast<unsigned char>(rate >> (8 * i));
    const size_t segments = ogg[26];
    size_t page = 27 + segments;
    for (size_t i = 0; i < segments; ++i) page += ogg[27 + i];
    std::memset(&ogg[22], 0, 4);
    const uint32_t crc = ogg_crc(ogg.data(), page);
    for (int i = 0; i < 4; ++i) ogg[22 + static_cast<size_t>(i)] = static_cast<unsigned char>(crc >> (8 * i));
    return ogg;
}

// A 1-bit grey PNG of w x h black pixels.
std::vector<unsigned char> one_bit_png(unsigned w, unsigned h) {
    std::vector<unsigned char> bits(static_cast<size_t>((w + 7) / 8) * h, 0);
    unsigned char* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(lodepng_encode_memory(&out, &size, bits.data(), w, h, LCT_GREY, 1), 0u);
    std::vector<unsigned char> png(out, out + size);
    free(out);
    return png;
}

// A small JPEG whose frame header claims w x h.
std::vector<unsigned char> jpeg_claiming(uint16_t w, uint16_t h) {
    std::vector<unsigned char> b = encode_jpeg(std::vector<unsigned char>(16 * 16 * 3, 90), 16, 16, 3, 90);
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = static_cast<unsigned char>(h >> 8);
            b[i + 6] = static_cast<unsigned char>(h);
            b[i + 7] = static_cast<unsigned char>(w >> 8);
            b[i + 8] = static_cast<unsigned char>(w);
            break;
        }
    }
    return b;
}

// PNGs put together chunk by chunk, for image data of another size than the
// header's and for extra chunks.
using Bytes = std::vector<unsigned char>;

void append_chunk(Bytes& png, const char* type, const Bytes& data) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<unsigned char>(data.size() >> shift));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const unsigned crc = lodepng_crc32(png.data() + start, png.size() - start);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<unsigned char>(crc >> shift));
}

Bytes zlib_compress(const Bytes& raw) {
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    unsigned char* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(lodepng_zlib_compress(&out, &size, raw.data(), raw.size(), &settings), 0u);
    Bytes z(out, out + size);
    free(out);
    return z;
}

// A PNG as LodePNG's encoder writes it, taken apart: the signature and every
// chunk before the image data, and the image data inflated (the filtered
// scanlines, exactly as many bytes as the header needs).
struct PngParts {
    Bytes head;
    Bytes scanlines;
};

PngParts take_apart(const Bytes& png) {
    PngParts parts;
    Bytes idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
        if (type == "IDAT") idat.insert(idat.end(), png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + length));
        if (idat.empty()) parts.head.insert(parts.head.end(), png.begin() + static_cast<long>(at == 8 ? 0 : at), png.begin() + static_cast<long>(at + 12 + length));
        at += 12 + length;
    }
    LodePNGDecompressSettings settings;
    lodepng_decompress_settings_init(&settings);
    unsigned char* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(lodepng_zlib_decompress(&out, &size, idat.data(), idat.size(), &settings), 0u);
    parts.scanlines.assign(out, out + size);
    free(out);
    return parts;
}

// The head, then extra chunks, then the scanlines given in one IDAT chunk.
Bytes put_together(const PngParts& parts, const Bytes& scanlines, const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
    Bytes png = parts.head;
    for (const auto& [type, data] : extra) append_chunk(png, type, data);
    append_chunk(png, "IDAT", zlib_compress(scanlines));
    append_chunk(png, "IEND", {});
    return png;
}

// A w x h picture of varied pixels in the given colour type and bit depth
// (a palette of every index the depth allows), as LodePNG writes it.
Bytes encode_png(unsigned w, unsigned h, LodePNGColorType type, unsigned depth, bool interlaced) {
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.info_png.interlace_method = interlaced ? 1 : 0;
    state.info_png.color.colortype = type;
    state.info_png.color.bitdepth = depth;
    if (type == LCT_PALETTE) {
        for (unsigned i = 0; i < (1u << depth); ++i) {
            const auto c = static_cast<unsigned char>(i * 37);
            lodepng_palette_add(&state.info_png.color, c, static_cast<unsigned char>(255 - c), static_cast<unsigned char>(i), static_cast<unsigned char>(i * 5));
        }
    }
    lodepng_color_mode_copy(&state.info_raw, &state.info_png.color);
    Bytes raw(lodepng_get_raw_size(w, h, &state.info_raw));
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i * 131 + i / 7);
    unsigned char* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(lodepng_encode(&out, &size, raw.data(), w, h, &state), 0u);
    lodepng_state_cleanup(&state);
    Bytes png(out, out + size);
    free(out);
    return png;
}

// A chunk of a name, a NUL, compression method 0 and n zero bytes deflated:
// an iCCP or zTXt chunk's data.
Bytes compressed_chunk_data(const std::string& name, size_t n) {
    Bytes data(name.begin(), name.end());
    data.push_back(0);
    data.push_back(0);
    const Bytes z = zlib_compress(Bytes(n, 0));
    data.insert(data.end(), z.begin(), z.end());
    return data;
}

enum class Loader { Picture, Font, Sound, Exists, OpenInput, OpenBinary, OpenOutput };

const char* loader_name(Loader l) {
    switch (l) {
        case Loader::Picture: return "load_image";
        case Loader::Font: return "load_font";
        case Loader::Sound: return "sound_open";
        case Loader::Exists: return "file_exists";
        case Loader::OpenInput: return "file_open input";
        case Loader::OpenBinary: return "file_open binary";
        case Loader::OpenOutput: return "file_open output";
    }
    return "";
}

Outcome use(const SimScope& s, Loader loader, const std::string& name) {
    switch (loader) {
        case Loader::Picture: {
            const int32_t h = load_image(name, IMAGE_HARDWARE);
            return with_errors(s, h < -1 ? 1 : h);  // 1: a picture loaded
        }
        case Loader::Font: {
            const int32_t f = load_font(name, 24, "monospace,bold");
            return with_errors(s, f > 0 ? 1 : f);
        }
        case Loader::Sound: return with_errors(s, sound_open(name, "SYNC") > 0 ? 1 : 0);
        case Loader::Exists: return with_errors(s, file_exists(name) ? 1 : 0);
        case Loader::OpenInput: file_open(3, name, FILE_INPUT); break;
        case Loader::OpenBinary: file_open(3, name, FILE_BINARY); break;
        case Loader::OpenOutput: file_open(3, name, FILE_OUTPUT); break;
    }
    return with_errors(s, 0);
}

}  // namespace

// A folder, a name with a NUL byte and an unreadable file, at the name of a
// picture, the font, a sound or a data file: each gives what a missing or
// undecodable file gives, where a folder made the game abort before. The
// NUL cases name a real, valid file before the NUL (the image table's name
// "tarvel" NUL "imf0" named the folder tarvel this way).
TEST(HostileFiles, AnythingAtAFileNameActsLikeAFileThatIsNotThere) {
    SimScope s;
    WorkFolder folder;
    ASSERT_EQ(chmod(".", 0755), 0);  // an ordinary user's child reaches its files
    ASSERT_TRUE(write_png("good.imf", 8, 4, 0xFF336699));
    write_file("good.ttf", read_file(FONT));
    ASSERT_TRUE(write_ogg_tone("good.ogg", 44100, 1, 0.2, 440));
    write_file("good.txt", "1,2\r\n");
    const std::string good[] = {"good.imf", "good.ttf", "good.ogg", "good.txt"};
    auto good_file = [&](Loader l) {
        return l == Loader::Picture ? good[0] : l == Loader::Font ? good[1] : l == Loader::Sound ? good[2] : good[3];
    };

    enum class Kind { Readable, Folder, NulName, Unreadable };
    struct Case {
        Kind kind;
        Loader loader;
        int64_t value;  // the loader's result
        int error;      // the one error reported, or 0 for none
    };
    const Case cases[] = {
        // The files themselves load, also for an ordinary user.
        {Kind::Readable, Loader::Picture, 1, 0},
        {Kind::Readable, Loader::Font, 1, 0},
        {Kind::Readable, Loader::Sound, 1, 0},
        {Kind::Readable, Loader::Exists, 1, 0},
        {Kind::Readable, Loader::OpenInput, 0, 0},
        {Kind::Folder, Loader::Picture, -1, 0},
        {Kind::Folder, Loader::Font, -1, 0},
        {Kind::Folder, Loader::Sound, 0, 0},
        {Kind::Folder, Loader::Exists, 0, 0},
        {Kind::Folder, Loader::OpenInput, 0, 75},
        {Kind::Folder, Loader::OpenBinary, 0, 75},
        {Kind::Folder, Loader::OpenOutput, 0, 75},
        {Kind::NulName, Loader::Picture, -1, 0},
        {Kind::NulName, Loader::Font, -1, 0},
        {Kind::NulName, Loader::Sound, 0, 0},
        {Kind::NulName, Loader::Exists, 0, 0},
        {Kind::NulName, Loader::OpenInput, 0, 52},
        {Kind::NulName, Loader::OpenBinary, 0, 52},
        {Kind::NulName, Loader::OpenOutput, 0, 52},
        {Kind::Unreadable, Loader::Picture, -1, 0},
        {Kind::Unreadable, Loader::Font, -1, 0},
        {Kind::Unreadable, Loader::Sound, 0, 0},
        {Kind::Unreadable, Loader::OpenInput, 0, 75},
        {Kind::Unreadable, Loader::OpenBinary, 0, 75},
        {Kind::Unreadable, Loader::OpenOutput, 0, 75},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name;
        switch (c.kind) {
            case Kind::Readable: name = good_file(c.loader); break;
            case Kind::Folder:
                name = "folder" + std::to_string(n) + ".dat";
                ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
                break;
            case Kind::NulName: name = good_file(c.loader) + std::string(1, '\0') + "imf0"; break;
            case Kind::Unreadable:
                name = "locked" + std::to_string(n) + ".dat";
                write_file(name, read_file(good_file(c.loader)));
                ASSERT_EQ(chmod(name.c_str(), 0), 0);
                break;
        }
        ++n;
        SCOPED_TRACE(std::string(loader_name(c.loader)) + " of case " + std::to_string(n));
        const bool as_user = c.kind == Kind::Readable || c.kind == Kind::Unreadable;
        const auto r = run_in_child([&] { return use(s, c.loader, name); }, {.drop_privileges = as_user});
        ASSERT_TRUE(r.finished) << "aborted";
        if (r.skipped) continue;
        EXPECT_EQ(r.value.value, c.value);
        EXPECT_EQ(r.value.errors, c.error ? 1 : 0);
        EXPECT_EQ(r.value.first_error, c.error);
        EXPECT_LT(r.cpu_seconds, 1.0);
    }
}

// The game's own routines with a folder where a file belongs: the loading
// screen's logo, a scene's sprite sheet (also through the image table whose
// name holds a NUL), and the first sound effect.
TEST(HostileFiles, GameRoutinesTakeAFolderForAMissingFile) {
    SimScope s;
    WorkFolder folder;
    screen.width = 960;
    screen.height = 540;
    screen_image = new_image(960, 540, 32);
    set_screen(screen_image);
    write_file("comp.dat", progress_file_bytes({}));
    write_file("data/tarvelx.dat", script_file_bytes([](long) { return std::string(); }));
    ASSERT_EQ(mkdir("tarvel", 0755), 0);
    ASSERT_EQ(mkdir("tarvel/logo.jpg", 0755), 0);
    ASSERT_EQ(mkdir("tarvel/oto1.ogg", 0755), 0);
    ASSERT_EQ(mkdir("tarvel/sheet0.imf", 0755), 0);
    write_file("data/tarvel1.dat", read_file(REGRESSIONS + "image_table_folder_name.dat") +
                                       image_table_bytes({{1, 8, 8, 0, "tarvel/sheet0.imf"}}).substr(267, 267));
    const auto r = run_in_child([&] {
        load_game_data();
        float code = 0;
        load_stage_images(code);
        // The logo, drawn and freed, is a bad handle, as a missing logo is;
        // both sheets failed to load; no effect was opened.
        const bool ok = images.at(0).handle == -1 && images.at(1).handle == -1 && sounds.at(1) == 0 &&
                        s.sim.errors == std::vector<int>{258, 258};
        return with_errors(s, ok ? 1 : 0);
    });
    ASSERT_TRUE(r.finished) << "aborted";
    EXPECT_EQ(r.value.value, 1) << r.value.errors << " errors, the first " << r.value.first_error;
    EXPECT_LT(r.cpu_seconds, 5.0);
}

// The inputs that aborted the game, broke a decoder or cost gigabytes: the
// documented failure result (or a sound that plays), under 1 s and 48 MB
// each.
TEST(HostileFiles, RegressionInputsGiveTheDocumentedResultQuickly) {
    SimScope s;
    WorkFolder folder;
    struct Case {
        const char* file;
        Loader loader;
        int64_t value;
    };
    const Case cases[] = {
        {"png_16384x16384_1bit.png", Loader::Picture, -1},
        {"png_idat_inflate_2500m.png", Loader::Picture, -1},
        {"jpeg_dht_counts_overflow.jpg", Loader::Picture, -1},
        {"jpeg_undefined_huffman_segv.jpg", Loader::Picture, -1},
        {"jpeg_undefined_huffman_oob.jpg", Loader::Picture, -1},
        {"ogg_silent_1000hz_amplification.ogg", Loader::Sound, 0},
        // Its damaged setup header is refused by the decoder.
        {"ogg_float_to_int_overflow.ogg", Loader::Sound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = read_file(REGRESSIONS + c.file);
        ASSERT_FALSE(bytes.empty());
        write_file(c.file, bytes);
        const auto r = run_in_child([&] { return use(s, c.loader, c.file); });
        ASSERT_TRUE(r.finished) << "aborted";
        EXPECT_EQ(r.value.value, c.value);
        EXPECT_EQ(r.value.errors, 0);
        EXPECT_LT(r.cpu_seconds, 1.0);
        EXPECT_LT(r.peak_kb, 48L * 1024);
    }
}

// The limit is on the number of pixels, from the header: a picture of
// exactly 2^23 pixels loads, one pixel column more is refused before any
// decoding, in either format.
TEST(HostileFiles, PicturesOverTheirPixelLimitAreRefusedFromTheHeader) {
    SimScope s;
    WorkFolder folder;
    struct Case {
        std::vector<unsigned char> bytes;
        int64_t value;
        long max_kb;
    };
    const std::vector<unsigned char> grey(size_t{8192} * 1024, 128);
    const Case cases[] = {
        {one_bit_png(8192, 1024), 1, 160L * 1024},
        {one_bit_png(8193, 1024), -1, 16L * 1024},
        {one_bit_png(1, 16384), 1, 16L * 1024},
        {encode_jpeg(grey, 8192, 1024, 1, 75), 1, 160L * 1024},
        {jpeg_claiming(8193, 1024), -1, 16L * 1024},
        {jpeg_claiming(16384, 16384), -1, 16L * 1024},
        {jpeg_claiming(65535, 65535), -1, 16L * 1024},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(++n));
        put_bytes("picture.imf", c.bytes);
        const auto r = run_in_child([&] { return use(s, Loader::Picture, "picture.imf"); });
        ASSERT_TRUE(r.finished) << "aborted";
        EXPECT_EQ(r.value.value, c.value);
        EXPECT_EQ(r.value.errors, 0);
        EXPECT_LT(r.cpu_seconds, 1.0);
        EXPECT_LT(r.peak_kb, c.max_kb);
    }
}

// Every scan of a progressive picture goes over the whole picture again; a
// small file with thousands of them would take minutes. Up to 100 scans
// load.
TEST(HostileFiles, ProgressivePicturesOfMoreThan100ScansAreRefused) {
    SimScope s;
    WorkFolder folder;
    std::vector<unsigned char> grey(64 * 48);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i * 7);
    for (int scans : {64, 100, 101, 127}) {
        SCOPED_TRACE(scans);
        const std::vector<unsigned char> jpeg = encode_progressive_jpeg(grey, 64, 48, scans);
        ASSERT_FALSE(jpeg.empty());
        put_bytes("scans.jpg", jpeg);
        const Outcome o = use(s, Loader::Picture, "scans.jpg");
        EXPECT_EQ(o.value, scans <= 100 ? 1 : -1);
        EXPECT_EQ(o.errors, 0);
    }
}

// Sample rates from 8,000 to 192,000 Hz open; others are refused at once (a
// rate of 1000 Hz made a small file decode to gigabytes).
TEST(HostileFiles, SoundsOutsideTheRateRangeAreRefused) {
    SimScope s;
    WorkFolder folder;
    ASSERT_TRUE(write_ogg_tone("tone.ogg", 44100, 2, 0.2, 440));
    const std::vector<unsigned char> tone = file_bytes("tone.ogg");
    struct Case {
        uint32_t rate;
        int64_t value;
    };
    const Case cases[] = {{7999, 0}, {8000, 1}, {44100, 1}, {192000, 1}, {192001, 0}, {1000, 0}, {0x7FFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        put_bytes("rate.ogg", with_rate(tone, c.rate));
        const auto r = run_in_child([&] { return use(s, Loader::Sound, "rate.ogg"); });
        ASSERT_TRUE(r.finished) << "aborted";
        EXPECT_EQ(r.value.value, c.value);
        EXPECT_EQ(r.value.errors, 0);
        EXPECT_LT(r.cpu_seconds, 1.0);
    }
}

// Samples beyond full scale (a damaged or overdriven file) stop at the ends
// of the 16-bit range instead of wrapping round to the other sign.
TEST(HostileFiles, SamplesBeyondFullScaleAreClamped) {
    WorkFolder folder;
    const double frequency = 441, rate = 44100;
    ASSERT_TRUE(write_ogg_tone("loud.ogg", 44100, 1, 0.5, frequency, 4.0));
    auto d = OggDecoder::open(file_bytes("loud.ogg"));
    ASSERT_TRUE(d);
    std::vector<int16_t> frames;
    while (d->decode(OUTPUT_RATE, frames) > 0) {
    }
    ASSERT_EQ(frames.size(), 22050u);
    int at_top = 0, at_bottom = 0, wrong_sign = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double wave = std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate);
        at_top += frames[i] == 32767;
        at_bottom += frames[i] == -32768;
        if (std::fabs(wave) > 0.5 && (frames[i] > 0) != (wave > 0)) ++wrong_sign;
    }
    EXPECT_GT(at_top, 1000);
    EXPECT_GT(at_bottom, 1000);
    EXPECT_EQ(wrong_sign, 0);
}

// The amplifying file at 8000 Hz claims over half an hour; it decodes to
// ten minutes and no more, and opening it still returns at once.
TEST(HostileFiles, OneSoundDecodesToAtMostTenMinutes) {
    SimScope s;
    WorkFolder folder;
    const std::vector<unsigned char> long_sound = with_rate(file_bytes(REGRESSIONS + "ogg_silent_1000hz_amplification.ogg"), 8000);
    put_bytes("long.ogg", long_sound);
    const auto whole = run_in_child([&] {
        auto d = OggDecoder::open(long_sound);
        if (!d || d->expected_frames() != MAX_SOUND_FRAMES) return Outcome{-1};
        std::vector<int16_t> frames;
        int64_t total = 0;
        for (int64_t got; (got = d->decode(OUTPUT_RATE * 10, frames)) > 0; frames.clear()) total += got;
        return Outcome{total};
    });
    ASSERT_TRUE(whole.finished) << "aborted";
    EXPECT_EQ(whole.value.value, MAX_SOUND_FRAMES);
    EXPECT_LT(whole.cpu_seconds, 10.0);
    EXPECT_LT(whole.peak_kb, 48L * 1024);

    const auto opened = run_in_child([&] {
        const int32_t h = sound_open("long.ogg", "VOL,PAUSE");
        sound_close(h);
        return with_errors(s, h);
    });
    ASSERT_TRUE(opened.finished) << "aborted";
    EXPECT_GE(opened.value.value, 1);
    EXPECT_LT(opened.cpu_seconds, 1.0);
}

// LodePNG inflates a PNG's image data only as far as the header's size,
// colour type, bit depth and interlacing need. Pictures whose data has exactly
// that size load with LodePNG's own pixels; one byte less or more gives what
// LodePNG itself gives for the file, at sizes where the rows' partial bytes
// and the Adam7 passes with no column or row matter.
TEST(HostileFiles, PngDataIsInflatedToExactlyWhatItsHeaderNeeds) {
    SimScope s;
    WorkFolder folder;
    struct Mode {
        LodePNGColorType type;
        unsigned depth;
    };
    const Mode modes[] = {
        {LCT_GREY, 1},        {LCT_GREY, 2},        {LCT_GREY, 4},    {LCT_GREY, 8},    {LCT_GREY, 16},
        {LCT_RGB, 8},         {LCT_RGB, 16},        {LCT_PALETTE, 1}, {LCT_PALETTE, 2}, {LCT_PALETTE, 4},
        {LCT_PALETTE, 8},     {LCT_GREY_ALPHA, 8},  {LCT_GREY_ALPHA, 16}, {LCT_RGBA, 8}, {LCT_RGBA, 16},
    };
    const std::pair<unsigned, unsigned> sizes[] = {{1, 1}, {2, 1}, {1, 5}, {3, 3}, {5, 2}, {8, 8}, {9, 9}, {7, 17}, {33, 6}};
    for (const Mode& m : modes) {
        for (const auto& [w, h] : sizes) {
            for (bool interlaced : {false, true}) {
                const PngParts parts = take_apart(encode_png(w, h, m.type, m.depth, interlaced));
                for (int extra : {-1, 0, 1}) {
                    SCOPED_TRACE("colour type " + std::to_string(m.type) + ", depth " + std::to_string(m.depth) + ", " +
                                 std::to_string(w) + " x " + std::to_string(h) + (interlaced ? " interlaced" : "") +
                                 ", data " + std::to_string(extra) + " bytes off");
                    Bytes scanlines = parts.scanlines;
                    if (extra < 0) scanlines.pop_back();
                    if (extra > 0) scanlines.push_back(0);
                    const Bytes png = put_together(parts, scanlines);
                    unsigned char* want = nullptr;
                    unsigned ww = 0, wh = 0;
                    const bool lodepng_takes_it = lodepng_decode32(&want, &ww, &wh, png.data(), png.size()) == 0;
                    // The table only means something if the exact size is the one that loads.
                    ASSERT_EQ(lodepng_takes_it, extra == 0);
                    put_bytes("sheet.jpg", png);  // the content, not the name, says PNG
                    const int32_t got = load_image("sheet.jpg", IMAGE_SOFTWARE);
                    EXPECT_EQ(got < -1, lodepng_takes_it);
                    if (got < -1 && lodepng_takes_it) {
                        ASSERT_EQ(image_width(got), static_cast<int>(w));
                        ASSERT_EQ(image_height(got), static_cast<int>(h));
                        const uint32_t* pixels = image_pixels(got);
                        int differ = 0;
                        for (size_t i = 0; i < size_t{w} * h; ++i) {
                            const unsigned char* p = want + 4 * i;
                            differ += pixels[i] != (uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
                        }
                        EXPECT_EQ(differ, 0);
                    }
                    if (got < -1) free_image(got);
                    free(want);
                    EXPECT_TRUE(s.sim.errors.empty());
                }
            }
        }
    }
}

// Pictures built to cost memory or time in the PNG decoder: image data that
// inflates far past the header's size, colour profiles repeated (the format
// allows one, and LodePNG inflates each up to 16 MB) and text chunks, which
// the game never reads. Each is refused or loads, in little memory and
// processor time.
TEST(HostileFiles, PngBombsCostLittleMemoryAndTime) {
    SimScope s;
    WorkFolder folder;
    const PngParts sheet = take_apart(encode_png(64, 64, LCT_RGBA, 8, false));
    // Built in temporaries, so that the children start from a small resident
    // size and their growth shows.
    const auto with_more_data = [&](size_t n) {
        Bytes scanlines = sheet.scanlines;
        scanlines.resize(scanlines.size() + n, 0);
        return put_together(sheet, scanlines);
    };
    const Bytes profile = compressed_chunk_data("profile", size_t{1} << 20);
    const Bytes big_profile = compressed_chunk_data("profile", size_t{16} << 20);
    const Bytes big_text = compressed_chunk_data("Comment", size_t{16} << 20);
    struct Case {
        const char* what;
        Bytes png;
        int64_t value;
    };
    const Case cases[] = {
        {"the 1 x 1 picture whose data inflates to 2.6 GB", file_bytes(REGRESSIONS + "png_idat_inflate_2500m.png"), -1},
        {"a 64 x 64 picture followed by 64 MB more data", with_more_data(size_t{64} << 20), -1},
        {"a 64 x 64 picture", put_together(sheet, sheet.scanlines), 1},
        {"with a colour profile of 1 MB", put_together(sheet, sheet.scanlines, {{"iCCP", profile}}), 1},
        {"with two colour profiles", put_together(sheet, sheet.scanlines, {{"iCCP", profile}, {"iCCP", profile}}), -1},
        {"with 100 colour profiles of 16 MB",
         put_together(sheet, sheet.scanlines, std::vector<std::pair<const char*, Bytes>>(100, {"iCCP", big_profile})), -1},
        {"with 40 compressed texts of 16 MB",
         put_together(sheet, sheet.scanlines, std::vector<std::pair<const char*, Bytes>>(40, {"zTXt", big_text})), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_bytes("logo.jpg", c.png);
        const auto r = run_in_child([&] { return use(s, Loader::Picture, "logo.jpg"); });
        ASSERT_TRUE(r.finished) << "aborted";
        EXPECT_EQ(r.value.value, c.value);
        EXPECT_EQ(r.value.errors, 0);
        EXPECT_LT(r.cpu_seconds, 0.5);
        EXPECT_LT(r.peak_kb, 48L * 1024);
    }
}

// A pipe under a data file's name has no end: opening it to read would wait
// for a writer that never comes, and the game would hang at that file. The
// loaders take it for a file that is not there. A child that has not returned
// after 20 s is taken to hang (without the guard it waits forever).
TEST(HostileFiles, APipeAtADataFileNameDoesNotHangItsLoader) {
    SimScope s;
    WorkFolder folder;
    ASSERT_EQ(mkfifo("pipe.imf", 0644), 0);
    struct Case {
        Loader loader;
        int64_t value;
    };
    for (const Case& c : {Case{Loader::Picture, -1}, Case{Loader::Font, -1}, Case{Loader::Sound, 0}}) {
        SCOPED_TRACE(loader_name(c.loader));
        const auto r = run_in_child([&] { return use(s, c.loader, "pipe.imf"); }, {.give_up_ms = 20000});
        ASSERT_TRUE(r.finished) << "the loader did not return";
        EXPECT_EQ(r.value.value, c.value);
        EXPECT_EQ(r.value.errors, 0);
    }
}
