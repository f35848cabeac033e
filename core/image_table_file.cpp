/*
 * Converts between the image table and its on-disk block of 101 fixed little-endian records, and
 * loads that block from a file. Encoding and decoding walk the same offsets, so a table encoded
 * and then decoded comes back unchanged. read_image_table encodes the current table first, so
 * bytes that a short file leaves unread decode back to their previous values.
 * apply_image_name_rule rewrites the end of one entry's file name.
 */
#include "core/image_table_file.h"

#include <vector>

#include "media/files.h"
#include "media/text.h"

namespace {

// Writes the low bytes of v, least significant first; with bytes = 2, 0x1234 is stored as 0x34,
// then 0x12.
void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

void encode_image_table(uint8_t* bytes) {
    for (long n = 0; n <= 100; ++n) {
        const ImageEntry& e = images.at(n);
        uint8_t* rec = bytes + IMAGE_ENTRY_BYTES * static_cast<size_t>(n);
        put_le(rec, static_cast<uint16_t>(e.cell_width), 2);
        put_le(rec + 2, static_cast<uint16_t>(e.cell_height), 2);
        put_le(rec + 4, static_cast<uint32_t>(e.handle), 4);
        for (size_t i = 0; i < e.file_name.size(); ++i) rec[8 + i] = static_cast<uint8_t>(e.file_name.chars[i]);
    }
}

void decode_image_table(const uint8_t* bytes) {
    for (long n = 0; n <= 100; ++n) {
        ImageEntry& e = images.at(n);
        const uint8_t* rec = bytes + IMAGE_ENTRY_BYTES * static_cast<size_t>(n);
        e.cell_width = static_cast<int16_t>(get_le(rec, 2));
        e.cell_height = static_cast<int16_t>(get_le(rec + 2, 2));
        e.handle = static_cast<int32_t>(get_le(rec + 4, 4));
        for (size_t i = 0; i < e.file_name.size(); ++i) e.file_name.chars[i] = static_cast<char>(rec[8 + i]);
    }
}

void read_image_table(int file_no, const std::string& name) {
    // The block lands over the table as it stands, so whatever a short file
    // does not reach keeps its value.
    std::vector<uint8_t> block(IMAGE_TABLE_BYTES);
    encode_image_table(block.data());
    file_open(file_no, name, FILE_BINARY);
    file_get_block(file_no, block.data(), block.size());
    file_close(file_no);
    decode_image_table(block.data());
}

void apply_image_name_rule(ImageEntry& entry) {
    if (string_find(string_upper(entry.file_name.str()), "PNG") == 0) return;
    std::string name = string_trim_right(entry.file_name.str());
    // Drops the last three characters of the trimmed name, so "A.PNG" becomes "A." and then
    // "A.imf".
    name = string_left(name, static_cast<int>(name.size()) - 3);
    entry.file_name = name + "imf";
}
