#include "media/vorbis_stream.h"

#include <array>
#include <cstring>

namespace {

uint32_t page_crc(const unsigned char* p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        // The check sum is computed with its own four bytes as zero.
        const unsigned char byte = (i >= 22 && i < 26) ? 0 : p[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Bits of a packet, least significant first, as Vorbis packs them.
struct BitReader {
    const unsigned char* data;
    uint64_t bits;
    uint64_t pos = 0;

    bool has(uint64_t n) const { return bits - pos >= n; }
    // n at most 32; the caller has checked has(n).
    uint32_t read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos) v |= uint32_t{(data[pos >> 3] >> (pos & 7)) & 1u} << i;
        return v;
    }
};

int bit_count(int64_t v) {
    int n = 0;
    while (v > 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// The largest v with v^dimensions <= entries.
int64_t lookup1_values(int64_t entries, int64_t dimensions) {
    if (dimensions == 1) return entries;
    int64_t v = 1;
    for (;;) {
        int64_t power = 1;
        for (int64_t d = 0; d < dimensions && power <= entries; ++d) power *= v + 1;
        if (power > entries) return v;
        ++v;
    }
}

// What the books read so far ask of the decoder.
struct Needs {
    int64_t entries = 0;
    int64_t memory = 0;
};

bool read_book(BitReader& in, Needs& needs) {
    if (!in.has(24 + 16 + 24 + 1)) return false;
    if (in.read(24) != 0x564342) return false;
    const int64_t dimensions = in.read(16);
    const int64_t entries = in.read(24);
    if (dimensions < 1 || dimensions > MAX_BOOK_DIMENSIONS || entries < 1 || entries > MAX_BOOK_ENTRIES) return false;
    if (needs.entries + entries > MAX_TOTAL_ENTRIES) return false;
    const bool ordered = in.read(1) != 0;
    if (!ordered) {
        if (!in.has(1)) return false;
        const bool sparse = in.read(1) != 0;
        if (!sparse) {
            if (!in.has(static_cast<uint64_t>(entries) * 5)) return false;
            in.pos += static_cast<uint64_t>(entries) * 5;
        } else {
            for (int64_t i = 0; i < entries; ++i) {
                if (!in.has(1)) return false;
                if (in.read(1) == 0) continue;
                if (!in.has(5)) return false;
                in.pos += 5;
            }
        }
    } else {
        if (!in.has(5)) return false;
        int64_t length = in.read(5) + 1;
        for (int64_t done = 0; done < entries; ++length) {
            const int width = bit_count(entries - done);
            if (length > 32 || !in.has(static_cast<uint64_t>(width))) return false;
            const int64_t run = in.read(width);
            if (run > entries - done) return false;
            done += run;
        }
    }
    if (!in.has(4)) return false;
    const uint32_t lookup = in.read(4);
    int64_t packed = 0;
    int64_t table = 0;
    if (lookup == 1 || lookup == 2) {
        if (!in.has(32 + 32 + 4 + 1)) return false;
        in.pos += 64;
        const int value_bits = static_cast<int>(in.read(4)) + 1;
        in.pos += 1;
        table = entries * dimensions;
        packed = lookup == 1 ? lookup1_values(entries, dimensions) : table;
        if (table > MAX_BOOK_LOOKUP_VALUES) return false;
        if (!in.has(static_cast<uint64_t>(packed) * static_cast<uint64_t>(value_bits))) return false;
        in.pos += static_cast<uint64_t>(packed) * static_cast<uint64_t>(value_bits);
    } else if (lookup != 0) {
        return false;
    }
    // Per entry: the length, the 4-byte code word twice over (one copy while
    // sorting), the index and the length again; per value a long packed and
    // a float unpacked; about a kilobyte of fixed tables.
    const int64_t memory = entries * 14 + packed * 8 + table * 4 + 1024;
    if (needs.memory + memory > MAX_CODEBOOK_MEMORY) return false;
    needs.entries += entries;
    needs.memory += memory;
    return true;
}

}  // namespace

bool codebooks_within_bounds(const unsigned char* setup, size_t size) {
    if (size < 8 || setup[0] != 5 || std::memcmp(setup + 1, "vorbis", 6) != 0) return false;
    BitReader in{setup + 7, static_cast<uint64_t>(size - 7) * 8};
    const int books = static_cast<int>(in.read(8)) + 1;
    Needs needs;
    for (int i = 0; i < books; ++i) {
        if (!read_book(in, needs)) return false;
    }
    return true;
}

bool keep_first_vorbis_stream(std::vector<unsigned char>& bytes, std::vector<unsigned char>& setup) {
    setup.clear();
    const size_t size = bytes.size();
    size_t pos = 0;
    size_t kept = 0;
    bool found = false;
    uint32_t serial = 0;
    int packets = 0;         // header packets completed
    bool in_packet = false;  // a header packet goes on into the next page
    bool ended = false;
    while (!ended && pos < size) {
        const unsigned char* page = bytes.data() + pos;
        const size_t remaining = size - pos;
        // Bytes that do not begin a whole page end the file: libogg would
        // search on through them for something that looks like a page.
        if (remaining < 27 || std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) break;
        const size_t segments = page[26];
        if (remaining < 27 + segments) break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += page[27 + i];
        const size_t length = 27 + segments + body;
        if (remaining < length) break;
        // A damaged page is left out, as libogg would leave it. Passed on,
        // it would let libogg search it for pages: a link hidden in the last
        // one would be opened as a later stream.
        if (page_crc(page, length) != le32(page + 22)) {
            pos += length;
            continue;
        }
        const unsigned flags = page[5];
        const uint32_t page_serial = le32(page + 14);
        const bool begins = (flags & 0x02) != 0;
        if (!found) {
            // The first link opens with the first pages of each of its
            // streams; the Vorbis one is played.
            if (!begins) return false;
            if (body < 7 || std::memcmp(page + 27 + segments, "\x01vorbis", 7) != 0) {
                pos += length;
                continue;
            }
            found = true;
            serial = page_serial;
        } else if (page_serial != serial || begins) {
            // Another stream's page, or the start of a new link with the
            // same serial number: not part of the stream.
            if (page_serial == serial) break;
            pos += length;
            continue;
        }
        if (packets < 3) {
            // The header packets must reach libvorbis exactly as read here.
            // libogg silently drops the start of a page that says it goes
            // on with a packet when none is open, so such a page could hide
            // a setup header from this reading. (A gap in the page numbers
            // makes libvorbisfile fail the headers by itself.)
            if (((flags & 0x01) != 0) != in_packet) return false;
            const unsigned char* data = page + 27 + segments;
            for (size_t i = 0; i < segments && packets < 3; ++i) {
                const size_t lace = page[27 + i];
                if (packets == 2) setup.insert(setup.end(), data, data + lace);
                data += lace;
                in_packet = lace == 255;
                if (!in_packet) ++packets;
            }
        }
        std::memmove(bytes.data() + kept, page, length);
        kept += length;
        pos += length;
        ended = (flags & 0x04) != 0;
    }
    if (!ended || packets < 3) return false;
    bytes.resize(kept);
    return true;
}
