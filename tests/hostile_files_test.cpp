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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
#include "core/progress_file.h"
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

// What is put at a file's name in place of the file.
enum class Stand { Missing, Pipe, DeviceLink, Socket, Sparse3G };

const char* stand_name(Stand s) {
    switch (s) {
        case Stand::Missing: return "nothing";
        case Stand::Pipe: return "a named pipe";
        case Stand::DeviceLink: return "a link to /dev/zero";
        case Stand::Socket: return "a socket";
        case Stand::Sparse3G: return "a 3 GB file of zero bytes";
    }
    return "";
}

// Puts it there; false if the system would not.
bool put_at(const std::string& name, Stand s) {
    std::remove(name.c_str());
    switch (s) {
        case Stand::Missing: return true;
        case Stand::Pipe: return mkfifo(name.c_str(), 0644) == 0;
        case Stand::DeviceLink: return symlink("/dev/zero", name.c_str()) == 0;
        case Stand::Socket: {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            if (name.size() >= sizeof addr.sun_path) return false;
            std::memcpy(addr.sun_path, name.c_str(), name.size());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
            if (fd >= 0) close(fd);  // the socket file stays behind
            return bound;
        }
        case Stand::Sparse3G: {
            write_file(name, "");
            return truncate(name.c_str(), off_t{3} << 30) == 0;
        }
    }
    return false;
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

// A folder, a name with a NUL byte, an unreadable file, a pipe, a device and
// a socket, at the name of a picture, the font, a sound or a data file: each
// gives what a missing or undecodable file gives, where a folder made the
// game abort before and a pipe made the open wait for good. The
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

    enum class Kind { Readable, Folder, NulName, Unreadable, Pipe, DeviceLink, Socket };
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
        // What is not a file is one that is not there, at once: text input
        // reports it missing, raw input reads nothing; output cannot make
        // the file in its place.
        {Kind::Pipe, Loader::Exists, 0, 0},
        {Kind::Pipe, Loader::OpenInput, 0, 53},
        {Kind::Pipe, Loader::OpenBinary, 0, 0},
        {Kind::Pipe, Loader::OpenOutput, 0, 75},
        {Kind::DeviceLink, Loader::Exists, 0, 0},
        {Kind::DeviceLink, Loader::OpenInput, 0, 53},
        {Kind::DeviceLink, Loader::OpenBinary, 0, 0},
        {Kind::DeviceLink, Loader::OpenOutput, 0, 75},
        {Kind::Socket, Loader::Exists, 0, 0},
        {Kind::Socket, Loader::OpenInput, 0, 53},
        {Kind::Socket, Loader::OpenBinary, 0, 0},
        {Kind::Socket, Loader::OpenOutput, 0, 75},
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
            case Kind::Pipe:
            case Kind::DeviceLink:
            case Kind::Socket:
                name = "special" + std::to_string(n) + ".dat";
                ASSERT_TRUE(put_at(name, c.kind == Kind::Pipe ? Stand::Pipe : c.kind == Kind::Socket ? Stand::Socket : Stand::DeviceLink));
                break;
        }
        ++n;
        SCOPED_TRACE(std::string(loader_name(c.loader)) + " of case " + std::to_string(n));
        const bool as_user = c.kind == Kind::Readable || c.kind == Kind::Unreadable;
        // A child that has not returned after 60 s waits in an open.
        const auto r = run_in_child([&] { return use(s, c.loader, name); }, {.drop_privileges = as_user, .give_up_ms = 60000});
        ASSERT_TRUE(r.finished) << "aborted, or did not return";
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
        // A whole 1 x 1 picture, its data behind 800,000 empty blocks.
        {"png_empty_fixed_blocks_1m.png", Loader::Picture, 1},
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

// A PNG's image data is inflated only as far as the header's size, colour
// type, bit depth and interlacing need. Pictures whose data has exactly that
// size load with LodePNG's pixels; one byte less or more is refused, as
// LodePNG refuses it, at sizes where the rows' partial bytes and the Adam7
// passes with no column or row matter.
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
// allows one) and text chunks, which the game never reads and skips
// uninflated. Each is refused or loads, in little memory and processor time.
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
        {"with two colour profiles", put_together(sheet, sheet.scanlines, {{"iCCP", profile}, {"iCCP", profile}}), 1},
        {"with 100 colour profiles of 16 MB",
         put_together(sheet, sheet.scanlines, std::vector<std::pair<const char*, Bytes>>(100, {"iCCP", big_profile})), 1},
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

// Deflate blocks written bit by bit, for streams that no encoder writes.
struct DeflateBits {
    Bytes out;
    uint32_t acc = 0;
    int n = 0;
    void put(uint32_t v, int bits) {
        acc |= v << n;
        n += bits;
        for (; n >= 8; n -= 8, acc >>= 8) out.push_back(static_cast<unsigned char>(acc));
    }
    // A Huffman code goes first bit first.
    void code(uint32_t c, int bits) {
        uint32_t r = 0;
        for (int i = 0; i < bits; ++i) r = r << 1 | (c >> i & 1);
        put(r, bits);
    }
    void empty_fixed_block() {
        put(0, 1);
        put(1, 2);
        code(0, 7);
    }
    // An empty block with code tables of its own, 12 bytes: inflating pays
    // for building its tables, the most work per byte a stream can ask for.
    void empty_dynamic_block() {
        put(0, 1);
        put(2, 2);
        put(0, 5);  // 257 literal and length codes
        put(0, 5);  // 1 distance code
        put(14, 4); // 18 code length codes: 18 is "0", 0 is "10", 1 is "11"
        for (int sym : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1}) put(sym == 18 ? 1 : sym <= 1 ? 2 : 0, 3);
        code(3, 2);  // literal 0: length 1
        code(0, 1);
        put(138 - 11, 7);
        code(0, 1);
        put(117 - 11, 7);  // literals 1 to 255: none
        code(3, 2);        // end of block: length 1
        code(2, 2);        // the distance: none
        code(1, 1);        // end of block
    }
    // The rows of a 16-bit RGBA picture of w x h pixels, every row Paeth
    // filtered and all zero, in the last block, with the fixed codes: per row
    // the filter byte, a zero, copies of the zero before; then the block's end.
    void zero_paeth_rows(unsigned w, unsigned h) {
        put(1, 1);  // the last block
        put(1, 2);
        for (unsigned y = 0; y < h; ++y) {
            code(0x30 + 4, 8);
            code(0x30, 8);
            size_t left = size_t{w} * 8 - 1;
            for (; left >= 258 + 3 || left == 258; left -= 258) {
                code(0xC5, 8);  // length 258
                code(0, 5);     // distance 1
            }
            for (; left > 0; left -= std::min<size_t>(left, 10)) {
                const size_t n = std::min<size_t>(left, 10);
                if (n >= 3) {
                    code(static_cast<uint32_t>(n - 3 + 1), 7);  // lengths 3 to 10: codes 257 to 264
                    code(0, 5);
                } else {
                    for (size_t i = 0; i < n; ++i) code(0x30, 8);
                }
            }
        }
        code(0, 7);
    }
    // An empty stored block, which ends on a byte.
    void empty_stored_block() {
        put(0, 3);
        if (n > 0) put(0, 8 - n);
        put(0, 16);
        put(0xFFFF, 16);
    }
};

uint32_t adler32(const Bytes& b) {
    uint32_t a = 1, s = 0;
    for (unsigned char c : b) {
        a = (a + c) % 65521;
        s = (s + a) % 65521;
    }
    return s << 16 | a;
}

// A zlib stream of the blocks, then of the raw bytes (deflated by LodePNG)
// or of the blocks alone with the check sum given, cut into IDAT chunks of
// 64 KB.
std::vector<std::pair<const char*, Bytes>> zlib_chunks(DeflateBits blocks, const Bytes& raw, uint32_t check = 0) {
    Bytes z = {0x78, 0x01};
    if (!raw.empty()) {
        blocks.empty_stored_block();
        LodePNGCompressSettings settings;
        lodepng_compress_settings_init(&settings);
        unsigned char* out = nullptr;
        size_t size = 0;
        EXPECT_EQ(lodepng_deflate(&out, &size, raw.data(), raw.size(), &settings), 0u);
        z.insert(z.end(), blocks.out.begin(), blocks.out.end());
        z.insert(z.end(), out, out + size);
        free(out);
        check = adler32(raw);
    } else {
        if (blocks.n > 0) blocks.put(0, 8 - blocks.n);  // up to the next byte
        z.insert(z.end(), blocks.out.begin(), blocks.out.end());
    }
    for (int shift = 24; shift >= 0; shift -= 8) z.push_back(static_cast<unsigned char>(check >> shift));
    std::vector<std::pair<const char*, Bytes>> chunks;
    for (size_t at = 0; at < z.size(); at += 65536)
        chunks.push_back({"IDAT", Bytes(z.begin() + long(at), z.begin() + long(std::min(z.size(), at + 65536)))});
    return chunks;
}

// The check sum of h rows of a filter byte 4 and w * 8 zero bytes.
uint32_t zero_paeth_rows_check(unsigned w, unsigned h) {
    uint64_t a = 1, s = 0;
    for (unsigned y = 0; y < h; ++y) {
        a = (a + 4) % 65521;
        s = (s + a + a * (uint64_t{w} * 8)) % 65521;
    }
    return static_cast<uint32_t>(s << 16 | a);
}

Bytes ihdr(uint32_t w, uint32_t h, unsigned char depth, unsigned char type) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    append_chunk(png, "IHDR", {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w),
                              static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16), static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h),
                              depth, type, 0, 0, 0});
    return png;
}

// Any PNG of at most 5 MB loads or fails within 1 s of processor time and
// 256 MB: the costliest deflate blocks filling the file, in front of the
// rows of the largest picture allowed (2^23 pixels of 16-bit RGBA, Paeth
// filtered, whose 64 MB of rows the game inflates and converts), or inside a
// colour profile; a file of empty chunks before the image data; the rows in
// a million empty IDAT chunks.
TEST(HostileFiles, PngsOfFiveMegabytesCostAtMostOneSecond) {
    SimScope s;
    WorkFolder folder;
    constexpr size_t FILE_BYTES = 5'000'000;
    struct Case {
        const char* what;
        Bytes png;
    };
    std::vector<Case> cases;
    {
        DeflateBits dynamic, fixed;
        while (dynamic.out.size() < FILE_BYTES - 500'000) dynamic.empty_dynamic_block();
        while (fixed.out.size() < FILE_BYTES - 500'000) fixed.empty_fixed_block();
        for (const auto& [what, blocks] : {std::pair{"empty dynamic blocks", dynamic}, {"empty fixed blocks", fixed}}) {
            DeflateBits stream = blocks;
            stream.zero_paeth_rows(16384, 512);
            Bytes png = ihdr(16384, 512, 16, 6);
            for (const auto& [type, data] : zlib_chunks(stream, {}, zero_paeth_rows_check(16384, 512))) append_chunk(png, type, data);
            append_chunk(png, "IEND", {});
            cases.push_back({what, std::move(png)});
        }
        const Bytes one_pixel = {0, 0};
        Bytes profile = {'p', 0, 0};
        for (const auto& [type, data] : zlib_chunks(fixed, Bytes(100, 1))) profile.insert(profile.end(), data.begin(), data.end());
        Bytes png = ihdr(1, 1, 8, 0);
        append_chunk(png, "iCCP", profile);
        for (const auto& [type, data] : zlib_chunks(DeflateBits{}, one_pixel)) append_chunk(png, type, data);
        append_chunk(png, "IEND", {});
        cases.push_back({"empty fixed blocks in a colour profile", std::move(png)});

        png = ihdr(1, 1, 8, 0);
        while (png.size() + 100 < FILE_BYTES) append_chunk(png, "anYt", {});
        for (const auto& [type, data] : zlib_chunks(DeflateBits{}, one_pixel)) append_chunk(png, type, data);
        append_chunk(png, "IEND", {});
        cases.push_back({"empty chunks before the image data", std::move(png)});

        png = ihdr(1, 1, 8, 0);
        for (const auto& [type, data] : zlib_chunks(DeflateBits{}, one_pixel)) {
            for (unsigned char byte : data) {
                append_chunk(png, type, {byte});
                for (size_t i = 0; i < (FILE_BYTES - 1000) / 12 / data.size() - 1; ++i) append_chunk(png, type, {});
            }
        }
        append_chunk(png, "IEND", {});
        cases.push_back({"a 1 x 1 picture in a million image data chunks", std::move(png)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.png.size(), FILE_BYTES);
        ASSERT_GE(c.png.size(), FILE_BYTES * 9 / 10);
        put_bytes("sheet.imf", c.png);
        const auto r = run_in_child([&] { return use(s, Loader::Picture, "sheet.imf"); });
        ASSERT_TRUE(r.finished) << "aborted";
        EXPECT_EQ(r.value.value, 1);
        EXPECT_EQ(r.value.errors, 0);
        EXPECT_LT(r.cpu_seconds, 1.0);
        EXPECT_LT(r.peak_kb, 256L * 1024);
        std::printf("%-48s %.2f s, %ld MB\n", c.what, r.cpu_seconds, r.peak_kb / 1024);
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

namespace {

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
template <typename T>
uint64_t fnv_of(uint64_t h, T v) {
    return fnv(h, &v, sizeof v);
}

// Start-up's reading of every data file, as the game does it: the progress
// file, the image table, the logo, the frame scripts and the effects, then
// the font and the title's sprite sheets. The result is a digest of every
// report (in order), of the tables filled and of which handles loaded; the
// count and first of the reports besides.
Outcome read_every_data_file(const SimScope& s) {
    screen.width = 960;
    screen.height = 540;
    screen_image = new_image(960, 540, 32);
    set_screen(screen_image);
    load_game_data();
    const int32_t font = load_font("tarvel/f.TTF", 24, "monospace,bold");
    float code = 0;
    load_stage_images(code);

    uint64_t h = 14695981039346656037ull;
    for (int e : s.sim.errors) h = fnv_of(h, e);
    for (long i = 0; i <= 100; ++i) {
        h = fnv_of(h, progress.at(i));
        const ImageEntry& e = images.at(i);
        h = fnv_of(h, e.cell_width);
        h = fnv_of(h, e.cell_height);
        h = fnv_of(h, e.handle < -1 ? 1 : e.handle);
        h = fnv(h, e.file_name.chars.data(), e.file_name.size());
        h = fnv_of(h, sounds.at(i) > 0 ? 1 : 0);
    }
    for (long kind = 0; kind <= 12; ++kind)
        for (long action = 0; action <= 100; ++action)
            for (long frame = 0; frame <= 100; ++frame) {
                const std::string& t = scripts.at(kind, action, frame);
                h = fnv(fnv_of(h, t.size()), t.data(), t.size());
            }
    h = fnv_of(h, font > 0 ? 1 : font);
    Outcome o = with_errors(s, 0);
    o.value = static_cast<int64_t>(h);
    return o;
}

}  // namespace

// Whatever is not a regular file, at any name the game reads, is taken for
// a file that is not there: the same reports, tables and handles as with
// the file removed, at once. A pipe used to hang start-up for good in the
// open, and a link to /dev/zero (or a pipe that a writer fills) to read
// without end, storing what it read. A file far larger than a text file of
// the game can be is missing too, where the format has no use for its size;
// the image table and a sound are read as ever (their outcomes differ from
// a missing file's by the formats' own rules, and are not compared here).
// Each case runs in a child that is killed after 60 s, so that a hang fails
// instead of holding the test; its processor time and peak memory are
// measured against the child that reads with the file removed.
TEST(HostileFiles, WhatIsNotAFileAtAnyDataFileNameActsLikeAMissingFile) {
    SimScope s;
    WorkFolder folder;
    write_file("comp.dat", progress_file_bytes({{1, 6}, {2, 13}}));
    write_file("data/tarvel1.dat", image_table_bytes({{0, 16, 16, 0, "tarvel/sheet0.png"}, {3, 8, 8, 0, "tarvel/logo.jpg"}}));
    write_file("data/tarvelx.dat", script_file_bytes([](long k) { return k % 7 ? std::string() : "fd t" + std::to_string(k); }));
    ASSERT_TRUE(write_png("tarvel/logo.jpg", 40, 30, 0xFF102030));
    ASSERT_TRUE(write_png("tarvel/sheet0.imf", 32, 16, 0xFF405060));
    write_file("tarvel/f.TTF", read_file(FONT));
    ASSERT_TRUE(write_ogg_tone("tarvel/oto1.ogg", 44100, 1, 0.1, 440));
    ASSERT_TRUE(write_ogg_tone("tarvel/oto2.ogg", 44100, 1, 0.1, 660));

    const std::string names[] = {"comp.dat",        "data/tarvel1.dat", "data/tarvelx.dat", "tarvel/logo.jpg",
                                 "tarvel/f.TTF",    "tarvel/oto1.ogg",  "tarvel/sheet0.imf"};
    constexpr int GIVE_UP_MS = 60000;
    for (const std::string& name : names) {
        const std::string kept = name + ".kept";
        ASSERT_EQ(std::rename(name.c_str(), kept.c_str()), 0) << name;
        const auto missing = run_in_child([&] { return read_every_data_file(s); }, {.give_up_ms = GIVE_UP_MS});
        ASSERT_TRUE(missing.finished) << name << " missing: the child did not return";
        for (Stand stand : {Stand::Pipe, Stand::DeviceLink, Stand::Socket, Stand::Sparse3G}) {
            if (stand == Stand::Sparse3G && (name == "data/tarvel1.dat" || name == "tarvel/oto1.ogg")) continue;
            SCOPED_TRACE(name + " is " + stand_name(stand));
            ASSERT_TRUE(put_at(name, stand));
            const auto r = run_in_child([&] { return read_every_data_file(s); }, {.give_up_ms = GIVE_UP_MS});
            std::remove(name.c_str());
            ASSERT_TRUE(r.finished) << "the child did not return within " << GIVE_UP_MS / 1000 << " s, or aborted";
            EXPECT_EQ(r.value.value, missing.value.value);
            EXPECT_EQ(r.value.errors, missing.value.errors);
            EXPECT_EQ(r.value.first_error, missing.value.first_error);
            EXPECT_LT(r.cpu_seconds, missing.cpu_seconds + 0.5);
            EXPECT_LT(r.peak_kb, missing.peak_kb + 16L * 1024);
        }
        ASSERT_EQ(std::rename(kept.c_str(), name.c_str()), 0) << name;
        if (name == "data/tarvelx.dat") {
            // Missing, the script file is reported at the open and at each read.
            EXPECT_EQ(missing.value.first_error, 53);
            EXPECT_EQ(missing.value.errors, 1 + SCRIPT_ITEMS);
        }
    }
    // The files in their places load without a report.
    const auto whole = run_in_child([&] { return read_every_data_file(s); }, {.give_up_ms = GIVE_UP_MS});
    ASSERT_TRUE(whole.finished);
    EXPECT_EQ(whole.value.errors, 0);
}

// The script file's and the progress file's shapes at the size limit cost
// no more than an ordinary script file of that size (which stores all of
// it), and a larger file costs nothing: the read is bounded by the size, the
// item limit bounds what one item stores, and the items read (13 x 101 x 101
// scripts, 101 progress entries) bound the rest. Processor time and peak
// memory of each child against the ordinary file's; without the item limit
// a file of zero bytes held it all in one item, without the size check the
// 3 GB files were read.
TEST(HostileFiles, DataFilesAtTheSizeLimitCostNoMoreThanAnOrdinaryScriptFile) {
    SimScope s;
    WorkFolder folder;
    write_file("data/tarvel1.dat", image_table_bytes({}));
    ASSERT_TRUE(write_png("tarvel/logo.jpg", 40, 30, 0xFF102030));
    write_file("tarvel/f.TTF", read_file(FONT));

    const size_t limit = MAX_TEXT_FILE_BYTES;
    // Every item as long as the limit allows: the most the reader may store.
    // The files are made in temporaries, so that the children start from a
    // small resident size and their growth shows.
    auto ordinary = [&] {
        const size_t per_item = limit / SCRIPT_ITEMS - 2;
        std::string bytes = script_file_bytes([&](long k) { return std::string(per_item, static_cast<char>('a' + k % 26)); });
        bytes.resize(limit, '\n');
        return bytes;
    };
    auto long_lines = [&] {
        std::string bytes;
        while (bytes.size() + 40001 <= limit) bytes += std::string(40000, 'L') + "\n";
        bytes.resize(limit, 'L');
        return bytes;
    };
    auto zeros = [&](const std::string& name, size_t size) {
        write_file(name, "");
        ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(size)), 0);
    };
    const std::string scripts_file = "data/tarvelx.dat", progress_file = "comp.dat";
    struct Case {
        const char* what;
        std::function<void()> make;  // the one file that differs
        int first_error;             // 53: reported as a missing file
        int errors;                  // how many reports, -1 not checked
    };
    const Case cases[] = {
        {"an ordinary script file of the limit's size", [&] { write_file(scripts_file, ordinary()); }, 0, 0},
        // One item: the rest of the items are past the end of the file.
        {"scripts: zero bytes, no line end", [&] { zeros(scripts_file, limit); }, 62, SCRIPT_ITEMS - 1},
        {"scripts: commas", [&] { write_file(scripts_file, std::string(limit, ',')); }, 0, 0},
        {"scripts: short lines", [&] { write_file(scripts_file, std::string(limit, '\n')); }, 0, 0},
        {"scripts: lines of 40,000 characters", [&] { write_file(scripts_file, long_lines()); }, 62, -1},
        {"scripts: one byte over the limit", [&] { write_file(scripts_file, ordinary() + "\n"); }, 53, 1 + SCRIPT_ITEMS},
        {"scripts: 3 GB of zero bytes", [&] { zeros(scripts_file, size_t{3} << 30); }, 53, 1 + SCRIPT_ITEMS},
        // The number ends at the first byte that does not fit; the rest of
        // the line is skipped.
        {"progress: zero bytes", [&] { zeros(progress_file, limit); }, 62, 100},
        {"progress: blanks", [&] { write_file(progress_file, std::string(limit, ' ')); }, 62, 101},
        {"progress: one number of digits", [&] { write_file(progress_file, std::string(limit, '7')); }, 6, 101},
        {"progress: a hexadecimal number", [&] { write_file(progress_file, "&H" + std::string(limit - 2, 'F')); }, 6, 101},
        {"progress: a number, then other bytes", [&] { write_file(progress_file, "6" + std::string(limit - 1, 'x')); }, 62, 100},
        {"progress: 3 GB of zero bytes", [&] { zeros(progress_file, size_t{3} << 30); }, 53, 102},
    };
    ChildRun<Outcome> base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(progress_file, progress_file_bytes({{2, 6}}));
        write_file(scripts_file, script_file_bytes([](long) { return std::string(); }));
        c.make();
        const auto r = run_in_child([&] { return read_every_data_file(s); }, {.give_up_ms = 60000});
        ASSERT_TRUE(r.finished) << "the child did not return within 60 s, or aborted";
        std::printf("%-45s %.3f s processor time, %+ld KB peak\n", c.what, r.cpu_seconds, r.peak_kb);
        EXPECT_EQ(r.value.first_error, c.first_error);
        if (c.errors >= 0) {
            EXPECT_EQ(r.value.errors, c.errors);
        }
        if (&c == &cases[0]) {
            base = r;
            continue;
        }
        // The number reader takes a byte at a time where the item reader
        // passes whole runs of the buffer: up to four times the cost per
        // byte in a build without optimisation. A read past the limit costs
        // far more (a 3 GB file 48 times as much).
        EXPECT_LT(r.cpu_seconds, 5 * base.cpu_seconds + 0.25);
#ifndef __SANITIZE_ADDRESS__
        // The address sanitizer keeps freed blocks resident for a while, so
        // its peak says little about what the reader holds.
        EXPECT_LT(r.peak_kb, base.peak_kb + 16L * 1024);
#endif
    }
    std::remove(scripts_file.c_str());
    std::remove(progress_file.c_str());
}

// The progress file: a pipe or a device at "comp.dat" is neither waited on
// when the game makes sure the file exists, nor when it saves; both refuse
// it as they refuse a file they may not write (the open and each line
// reported), and leave it where it is.
TEST(HostileFiles, SavingProgressOverAPipeOrADeviceIsRefusedAtOnce) {
    SimScope s;
    WorkFolder folder;
    for (Stand stand : {Stand::Pipe, Stand::DeviceLink, Stand::Socket}) {
        SCOPED_TRACE(stand_name(stand));
        ASSERT_TRUE(put_at("comp.dat", stand));
        const auto r = run_in_child([&] {
            ensure_progress_file();
            save_progress();
            return with_errors(s, 0);
        }, {.give_up_ms = 60000});
        ASSERT_TRUE(r.finished) << "the child did not return within 60 s, or aborted";
        EXPECT_EQ(r.value.errors, 2 * 102);
        EXPECT_EQ(r.value.first_error, 75);
        struct stat st {};
        ASSERT_EQ(lstat("comp.dat", &st), 0);
        EXPECT_EQ(S_ISREG(st.st_mode), false);
    }
}
