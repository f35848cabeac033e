// The table of open files behind the file-number operations (files.cpp) and
// the buffered reading of items from them (file_reader.cpp). Internal to the
// platform layer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "media/files.h"

// A byte of this value ends a text file; nothing after it is read.
constexpr unsigned char END_OF_TEXT = 26;

struct OpenFile {
    bool open = false;
    FileMode mode = FILE_INPUT;
    int fd = -1;            // input and binary files
    std::FILE* out = nullptr;  // output files

    // Input buffer. at_end is set by the end of the data, by byte 26 or
    // when MAX_TEXT_FILE_BYTES have been read.
    static constexpr size_t BUFFER_SIZE = 1 << 16;
    std::unique_ptr<unsigned char[]> buffer;
    size_t pos = 0;
    size_t len = 0;
    bool at_end = false;
    // Bytes the reader may still take from the file. The size is checked at
    // the open, but a file can grow while it is read, and a system file can
    // say 0 and never end.
    size_t unread = 0;

    // Refills an exhausted buffer; false at the end of the data.
    bool refill();

    // The next byte without taking it, or -1 at the end.
    int peek() {
        if (pos == len && !refill()) return -1;
        unsigned char c = buffer[pos];
        if (c == END_OF_TEXT) {
            at_end = true;
            return -1;
        }
        return c;
    }
    // Takes the byte that peek returned.
    void advance() { ++pos; }

    void close();
    ~OpenFile() { close(); }
};

// The open file with this number in the given mode. Reports error 52 for a
// bad or unopened file number and error 54 for a file open in another mode,
// and then returns nullptr.
OpenFile* file_for(int number, FileMode mode);
