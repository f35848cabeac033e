/*
 * Builds the game's data files for tests: a one-colour PNG on disk, and the image table, script
 * file and progress file as byte strings. The table uses the 101 records of 267 bytes that
 * read_image_table takes apart: sizes in bytes 0 to 3, handle in 4 to 7, the name from byte 8.
 */
#include "game_data_files.h"

#include <lodepng.h>

#include <filesystem>

bool write_png(const std::string& path, int width, int height, uint32_t argb) {
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // LodePNG wants bytes in R, G, B, A order, so 0x80FF0000 becomes FF 00 00 80.
        rgba[i] = static_cast<unsigned char>(argb >> 16);
        rgba[i + 1] = static_cast<unsigned char>(argb >> 8);
        rgba[i + 2] = static_cast<unsigned char>(argb);
        rgba[i + 3] = static_cast<unsigned char>(argb >> 24);
    }
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    return lodepng_encode32_file(path.c_str(), rgba.data(), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height)) == 0;
}

std::string image_table_bytes(const std::vector<ImageRecord>& records) {
    constexpr size_t RECORD = 267;
    std::string bytes(RECORD * 101, '\0');
    // Name bytes start as blanks and the rest as zeros, so a record not in records has zero sizes
    // and handle.
    for (size_t n = 0; n < 101; ++n) {
        for (size_t i = 8; i < RECORD; ++i) bytes[n * RECORD + i] = ' ';
    }
    for (const ImageRecord& r : records) {
        char* rec = bytes.data() + RECORD * static_cast<size_t>(r.index);
        const uint16_t w = static_cast<uint16_t>(r.cell_width), h = static_cast<uint16_t>(r.cell_height);
        const uint32_t handle = static_cast<uint32_t>(r.handle);
        rec[0] = static_cast<char>(w & 0xff);
        rec[1] = static_cast<char>(w >> 8);
        rec[2] = static_cast<char>(h & 0xff);
        rec[3] = static_cast<char>(h >> 8);
        for (int i = 0; i < 4; ++i) rec[4 + i] = static_cast<char>(handle >> (8 * i));
        for (size_t i = 0; i < r.file_name.size() && i < 259; ++i) rec[8 + i] = r.file_name[i];
    }
    return bytes;
}

std::string script_file_bytes(const std::function<std::string(long)>& item) {
    std::string bytes;
    for (long k = 0; k < SCRIPT_ITEMS; ++k) {
        bytes += item(k);
        bytes += "\r\n";
    }
    return bytes;
}

std::string progress_file_bytes(const std::vector<std::pair<int, int>>& entries) {
    std::vector<int> codes(101, 0);
    for (auto [i, v] : entries) codes[static_cast<size_t>(i)] = v;
    std::string bytes;
    // A negative code loses the leading blank: 7 gives " 7 " and -3 gives "-3 ", each line ending
    // CR LF.
    for (int v : codes) bytes += (v < 0 ? "" : " ") + std::to_string(v) + " \r\n";
    return bytes;
}
