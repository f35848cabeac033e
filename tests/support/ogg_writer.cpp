/*
 * Writes Ogg Vorbis test files with libvorbis and libogg, and can add codebooks to a setup header.
 * write_ogg flushes the three headers into pages first, then feeds samples through analysis and
 * bitrate management into pages until the end-of-stream page. append_codebooks skips the setup
 * packet's own books bit by bit, copies them, then adds the new books and the rest; it fits
 * edit_setup.
 */
#include "support/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

bool write_ogg(const std::string& path, int rate, int channels, const std::vector<float>& samples,
               const OggOptions& options) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, options.quality) != 0) {
        vorbis_info_clear(&vi);
        std::fclose(out);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, options.serial);
    ogg_packet header, header_comm, header_code;
    vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &header_comm);
    // The copy lets edit_setup change both bytes and size; ogg_stream_packetin takes the bytes
    // into the stream, so setup need only last until then.
    std::vector<unsigned char> setup(header_code.packet, header_code.packet + header_code.bytes);
    if (options.edit_setup) {
        options.edit_setup(setup);
        header_code.packet = setup.data();
        header_code.bytes = static_cast<long>(setup.size());
    }
    ogg_stream_packetin(&os, &header_code);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) {
        std::fwrite(og.header, 1, static_cast<size_t>(og.header_len), out);
        std::fwrite(og.body, 1, static_cast<size_t>(og.body_len), out);
    }
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        // Samples go in blocks of up to 4096 frames, then a write of 0 marks the end of input; the
        // loop runs until the end-of-stream page is out. Example: 10000 frames go as 4096, 4096,
        // 1808 and then 0.
        const size_t n = std::min<size_t>(4096, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    std::fwrite(og.header, 1, static_cast<size_t>(og.header_len), out);
                    std::fwrite(og.body, 1, static_cast<size_t>(og.body_len), out);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(out) == 0;
}

bool write_ogg_tone(const std::string& path, int rate, int channels, double seconds, double frequency,
                    double amplitude) {
    const size_t frames = static_cast<size_t>(std::llround(seconds * rate));
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const float v = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
    }
    return write_ogg(path, rate, channels, samples);
}

std::string make_test_folder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(TARVEL_BINARY_DIR) / "test-files" / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

namespace {

// Bits are taken least significant first within each byte, as Vorbis packs them; has() tells
// whether n more remain.
struct BitsIn {
    const std::vector<unsigned char>& data;
    size_t pos = 0;  // in bits
    bool has(size_t n) const { return data.size() * 8 - pos >= n; }
    uint32_t get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos) v |= uint32_t{(data[pos / 8] >> (pos % 8)) & 1u} << i;
        return v;
    }
};

struct BitsOut {
    std::vector<unsigned char> data;
    size_t pos = 0;
    void put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i, ++pos) {
            if (pos % 8 == 0) data.push_back(0);
            data.back() = static_cast<unsigned char>(data.back() | (((v >> i) & 1u) << (pos % 8)));
        }
    }
};

int width(uint64_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

uint64_t lookup1(uint64_t entries, uint64_t dims) {
    if (dims == 0) return 1;  // not defined: a hostile book's
    // Largest v with v to the power dims at most entries, counted up from 1; multiplying stops
    // once the product passes entries. Example: entries 10, dims 2 gives 3, as 4 * 4 = 16 is too
    // many.
    uint64_t v = 1;
    for (;;) {
        uint64_t p = 1;
        for (uint64_t d = 0; d < dims && p <= entries; ++d) p *= v + 1;
        if (p > entries) return v;
        ++v;
    }
}

// Steps over one codebook as written by libvorbisenc; false if malformed.
bool skip_book(BitsIn& in) {
    // 65 bits hold the sync pattern (24), dimensions (16), entries (24) and the ordered flag.
    if (!in.has(65) || in.get(24) != 0x564342) return false;
    const uint64_t dims = in.get(16), entries = in.get(24);
    if (in.get(1)) {
        uint64_t done = 0;
        // Ordered lengths: a 5-bit first length, then how many entries have each length, each
        // count as wide as the entries still left. Example: 5 entries as 3 then 2 read 3 bits,
        // then 2.
        in.get(5);
        while (done < entries) {
            if (!in.has(width(entries - done))) return false;
            done += in.get(width(entries - done));
        }
    } else {
        const bool sparse = in.get(1);
        for (uint64_t i = 0; i < entries; ++i) {
            // Unordered: a 5-bit length per entry, or in sparse form a flag and a length only
            // where the flag is set; 6 bits cover the larger case.
            if (!in.has(6)) return false;
            if (!sparse || in.get(1)) in.get(5);
        }
    }
    if (!in.has(4)) return false;
    const uint32_t lookup = in.get(4);
    if (lookup == 0) return true;
    if (!in.has(69)) return false;
    // Skips the minimum and delta, reads value width and sequence flag, then skips the packed
    // values: lookup1(entries, dims) for lookup 1, entries * dims for lookup 2.
    in.pos += 64;
    const uint64_t bits = in.get(4) + 1;
    in.get(1);
    const uint64_t values = lookup == 1 ? lookup1(entries, dims) : entries * dims;
    if (!in.has(values * bits)) return false;
    in.pos += values * bits;
    return true;
}

void put_book(BitsOut& out, const TestCodebook& b) {
    out.put(0x564342, 24);
    out.put(b.dimensions, 16);
    out.put(b.entries, 24);
    out.put(1, 1);  // ordered lengths
    if (b.entries == 0) {
        out.put(0, 5);
        out.put(0, 4);
        return;
    }
    // A complete code: short entries of length l, the rest one longer.
    const uint64_t n = b.entries;
    const int l = width(n) - 1;
    // With l = width(n) - 1, 2^(l+1) - n entries get length l and the rest l + 1, filling the code
    // tree. Example: n = 5 gives l = 2 and three 2-bit plus two 3-bit codes, 3/4 + 2/8 = 1.
    const uint64_t shorter = (uint64_t{2} << l) - n;
    out.put(static_cast<uint64_t>(l > 0 ? l - 1 : 0), 5);
    out.put(shorter, width(n));
    if (shorter < n) out.put(n - shorter, width(n - shorter));
    out.put(static_cast<uint64_t>(b.lookup), 4);
    if (b.lookup == 0) return;
    out.put(0, 32);  // minimum value
    out.put(0, 32);  // delta
    out.put(0, 4);   // one bit per value
    out.put(0, 1);
    const uint64_t values = b.lookup == 1 ? lookup1(n, b.dimensions) : n * b.dimensions;
    for (uint64_t i = 0; i < values; ++i) out.put(i & 1, 1);
}

}  // namespace

bool append_codebooks(std::vector<unsigned char>& setup, const std::vector<TestCodebook>& books) {
    if (setup.size() < 8) return false;
    // Byte 7, after the packet's 7-byte header, holds the book count less one, which an 8-bit
    // field caps at 256; the books start at bit 64.
    const size_t count = size_t{setup[7]} + 1;
    if (count + books.size() > 256) return false;
    BitsIn in{setup, 64};
    for (size_t i = 0; i < count; ++i)
        if (!skip_book(in)) return false;
    // Header and old books are copied bit for bit, the count byte is patched in the copy, and the
    // new books go after the old ones.
    const size_t books_end = in.pos;
    BitsOut out;
    in.pos = 0;
    while (in.pos < books_end) out.put(in.get(1), 1);
    out.data[7] = static_cast<unsigned char>(count + books.size() - 1);
    for (const TestCodebook& b : books) put_book(out, b);
    while (in.has(1)) out.put(in.get(1), 1);
    setup = std::move(out.data);
    return true;
}
