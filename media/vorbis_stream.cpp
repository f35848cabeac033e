#include "media/vorbis_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Ogg's check sum, eight bytes a step: each table gives what a byte adds k
// bytes before the end of the step.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

const CrcTables& crc_tables() {
    static const CrcTables tables = [] {
        CrcTables t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[0][i] = r;
        }
        for (size_t k = 1; k < 8; ++k)
            for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
        return t;
    }();
    return tables;
}

uint32_t crc_update(uint32_t crc, const unsigned char* p, size_t n) {
    const CrcTables& t = crc_tables();
    for (; n >= 8; p += 8, n -= 8) {
        crc ^= uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
        crc = t[7][crc >> 24] ^ t[6][(crc >> 16) & 0xFF] ^ t[5][(crc >> 8) & 0xFF] ^ t[4][crc & 0xFF] ^ t[3][p[4]] ^
              t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; ++p, --n) crc = (crc << 8) ^ t[0][((crc >> 24) ^ *p) & 0xFF];
    return crc;
}

// The check sum is computed with its own four bytes as zero.
uint32_t page_crc(const unsigned char* p, size_t n) {
    static const unsigned char zeros[4] = {};
    return crc_update(crc_update(crc_update(0, p, 22), zeros, 4), p + 26, n - 26);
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

// What a setup header's other parts need to know of a book.
struct Book {
    int64_t entries = 0;
    int64_t dimensions = 0;
    bool has_table = false;  // a vector lookup table, which residues decode with
};

// What the books read so far ask of the decoder.
struct Needs {
    int64_t entries = 0;
    int64_t memory = 0;
};

bool read_book(BitReader& in, Needs& needs, Book& book) {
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
    book = Book{entries, dimensions, lookup != 0};
    return true;
}

// A setup header's floor: its codebook numbers must name books that exist.
bool read_floor(BitReader& in, int books) {
    if (!in.has(16)) return false;
    const uint32_t type = in.read(16);
    if (type == 0) {
        if (!in.has(8 + 16 + 16 + 6 + 8 + 4)) return false;
        in.pos += 8 + 16 + 16 + 6 + 8;
        const int count = static_cast<int>(in.read(4)) + 1;
        for (int i = 0; i < count; ++i) {
            if (!in.has(8) || static_cast<int>(in.read(8)) >= books) return false;
        }
        return true;
    }
    if (type != 1) return false;
    if (!in.has(5)) return false;
    const int partitions = static_cast<int>(in.read(5));
    int partition_class[32] = {};
    int classes = 0;
    for (int i = 0; i < partitions; ++i) {
        if (!in.has(4)) return false;
        partition_class[i] = static_cast<int>(in.read(4));
        classes = std::max(classes, partition_class[i] + 1);
    }
    int class_dimensions[16] = {};
    for (int c = 0; c < classes; ++c) {
        if (!in.has(3 + 2)) return false;
        class_dimensions[c] = static_cast<int>(in.read(3)) + 1;
        const int subclasses = static_cast<int>(in.read(2));
        if (subclasses != 0) {
            if (!in.has(8) || static_cast<int>(in.read(8)) >= books) return false;
        }
        for (int k = 0; k < (1 << subclasses); ++k) {
            if (!in.has(8) || static_cast<int>(in.read(8)) - 1 >= books) return false;
        }
    }
    if (!in.has(2 + 4)) return false;
    in.pos += 2;
    const int range_bits = static_cast<int>(in.read(4));
    int posts = 0;
    for (int i = 0; i < partitions; ++i) posts += class_dimensions[partition_class[i]];
    // libvorbis holds 63 posts besides the two ends.
    if (posts > 63 || !in.has(static_cast<uint64_t>(posts) * static_cast<uint64_t>(range_bits))) return false;
    in.pos += static_cast<uint64_t>(posts) * static_cast<uint64_t>(range_bits);
    return true;
}

// A residue: its books must exist, and the table of grouping words that
// libvorbis builds for it stays within the bounds.
bool read_residue(BitReader& in, const std::vector<Book>& books, int64_t& groups_in_all) {
    if (!in.has(16 + 24 + 24 + 24 + 6 + 8)) return false;
    if (in.read(16) > 2) return false;
    in.pos += 24 + 24 + 24;
    const int64_t partitions = in.read(6) + 1;
    const uint32_t group_book = in.read(8);
    int stages = 0;
    for (int64_t i = 0; i < partitions; ++i) {
        if (!in.has(4)) return false;
        uint32_t cascade = in.read(3);
        if (in.read(1) != 0) {
            if (!in.has(5)) return false;
            cascade |= in.read(5) << 3;
        }
        for (; cascade != 0; cascade &= cascade - 1) ++stages;
    }
    for (int i = 0; i < stages; ++i) {
        if (!in.has(8)) return false;
        const uint32_t book = in.read(8);
        if (book >= books.size() || !books[book].has_table) return false;
    }
    if (group_book >= books.size()) return false;
    int64_t groups = 1;
    for (int64_t d = 0; d < books[group_book].dimensions; ++d) {
        groups *= partitions;
        if (groups > books[group_book].entries || groups > MAX_RESIDUE_GROUPS) return false;
    }
    groups_in_all += groups;
    return groups_in_all <= MAX_TOTAL_RESIDUE_GROUPS;
}

// A mapping: its channels, floors and residues must exist, and it couples no
// more pairs than there are channels.
bool read_mapping(BitReader& in, int channels, int floors, int residues) {
    if (!in.has(16 + 1)) return false;
    if (in.read(16) != 0) return false;
    int submaps = 1;
    if (in.read(1) != 0) {
        if (!in.has(4)) return false;
        submaps = static_cast<int>(in.read(4)) + 1;
    }
    if (!in.has(1)) return false;
    if (in.read(1) != 0) {
        if (!in.has(8)) return false;
        const int steps = static_cast<int>(in.read(8)) + 1;
        if (steps > channels) return false;
        const int width = bit_count(channels - 1);
        for (int i = 0; i < steps; ++i) {
            if (!in.has(static_cast<uint64_t>(2 * width))) return false;
            const int magnitude = static_cast<int>(in.read(width));
            const int angle = static_cast<int>(in.read(width));
            if (magnitude == angle || magnitude >= channels || angle >= channels) return false;
        }
    }
    if (!in.has(2) || in.read(2) != 0) return false;
    if (submaps > 1) {
        for (int c = 0; c < channels; ++c) {
            if (!in.has(4) || static_cast<int>(in.read(4)) >= submaps) return false;
        }
    }
    for (int i = 0; i < submaps; ++i) {
        if (!in.has(24)) return false;
        in.pos += 8;
        if (static_cast<int>(in.read(8)) >= floors || static_cast<int>(in.read(8)) >= residues) return false;
    }
    return true;
}

}  // namespace

bool setup_within_bounds(const unsigned char* setup, size_t size, int channels) {
    if (size < 8 || setup[0] != 5 || std::memcmp(setup + 1, "vorbis", 6) != 0 || channels < 1) return false;
    BitReader in{setup + 7, static_cast<uint64_t>(size - 7) * 8};
    const int book_count = static_cast<int>(in.read(8)) + 1;
    std::vector<Book> books(static_cast<size_t>(book_count));
    Needs needs;
    for (Book& book : books) {
        if (!read_book(in, needs, book)) return false;
    }
    if (!in.has(6)) return false;
    const int times = static_cast<int>(in.read(6)) + 1;
    for (int i = 0; i < times; ++i) {
        if (!in.has(16) || in.read(16) != 0) return false;
    }
    if (!in.has(6)) return false;
    const int floors = static_cast<int>(in.read(6)) + 1;
    for (int i = 0; i < floors; ++i) {
        if (!read_floor(in, book_count)) return false;
    }
    if (!in.has(6)) return false;
    const int residues = static_cast<int>(in.read(6)) + 1;
    int64_t groups = 0;
    for (int i = 0; i < residues; ++i) {
        if (!read_residue(in, books, groups)) return false;
    }
    if (!in.has(6)) return false;
    const int mappings = static_cast<int>(in.read(6)) + 1;
    for (int i = 0; i < mappings; ++i) {
        if (!read_mapping(in, channels, floors, residues)) return false;
    }
    if (!in.has(6)) return false;
    const int modes = static_cast<int>(in.read(6)) + 1;
    for (int i = 0; i < modes; ++i) {
        if (!in.has(1 + 16 + 16 + 8)) return false;
        in.pos += 1;
        if (in.read(16) != 0 || in.read(16) != 0 || static_cast<int>(in.read(8)) >= mappings) return false;
    }
    return in.has(1) && in.read(1) == 1;
}

bool page_intact(const unsigned char* page, size_t length) {
    return length >= 27 && page_crc(page, length) == le32(page + 22);
}

bool comment_header_whole(const unsigned char* packet, size_t size) {
    if (size < 7 || packet[0] != 3 || std::memcmp(packet + 1, "vorbis", 6) != 0) return false;
    size_t pos = 7;
    auto text = [&] {
        if (size - pos < 4) return false;
        const uint32_t length = le32(packet + pos);
        pos += 4;
        if (size - pos < length) return false;
        pos += length;
        return true;
    };
    if (!text()) return false;
    if (size - pos < 4) return false;
    const uint32_t comments = le32(packet + pos);
    pos += 4;
    for (uint32_t i = 0; i < comments; ++i) {
        if (!text()) return false;
    }
    // The framing bit.
    return pos < size && (packet[pos] & 1) != 0;
}

bool find_first_vorbis_stream(const unsigned char* bytes, size_t size, FirstVorbisStream& stream) {
    stream = FirstVorbisStream{};
    size_t pos = 0;
    bool found = false;
    bool ended = false;
    while (!ended && pos < size) {
        const unsigned char* page = bytes + pos;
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
        const unsigned flags = page[5];
        const uint32_t page_serial = le32(page + 14);
        const bool begins = (flags & 0x02) != 0;
        const PageSpan span{pos, length};
        pos += length;
        if (!found) {
            // The first link opens with the first pages of each of its
            // streams; the Vorbis one is played. A damaged page is left
            // out, as libogg would leave it.
            if (!page_intact(page, length)) continue;
            if (!begins) return false;
            if (body < 7 || std::memcmp(page + 27 + segments, "\x01vorbis", 7) != 0) continue;
            found = true;
            stream.serial = page_serial;
            ended = (flags & 0x04) != 0;
        } else if (page_serial != stream.serial) {
            // Another stream's page.
            continue;
        } else if (begins || (flags & 0x04) != 0) {
            if (!page_intact(page, length)) continue;
            // The start of a new link with the same serial number is not
            // part of the stream.
            if (begins) break;
            ended = true;
        }
        stream.pages.push_back(span);
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule << 8 | page[6 + i];
        // -1 (and anything past 2^63) says no packet ends on the page.
        if (granule < (uint64_t{1} << 63)) stream.last_granule = static_cast<int64_t>(granule);
    }
    return ended;
}
