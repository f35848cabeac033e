// Checks made on an Ogg Vorbis file before libvorbisfile sees any of it: the
// file is cut down to its first Vorbis stream, and that stream's codebooks
// are read and held against what real encoders write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Keeps, in place, only the pages of the file's first Vorbis stream, up to
// and including the page that ends it; the pages of any other stream (a
// later link of a chained file, a stream grouped beside it) and pages whose
// check sum fails are dropped, as are bytes after the last whole page. The
// stream's third header packet (the setup header) goes to setup. False, with
// bytes left in any state, when no Vorbis stream starts the file, the stream
// has no end page, or a header page goes on with a packet that it has not
// begun.
bool keep_first_vorbis_stream(std::vector<unsigned char>& bytes, std::vector<unsigned char>& setup);

// Bounds on the codebooks of one setup header. libvorbis 1.3.7 unpacks each
// book whole before it checks the rest of the header: a length byte per
// entry and a long per packed lookup value, then for decoding a code word,
// index and length per entry and a float per entry and dimension. Building
// the decode tables also puts 12 bytes per entry (a pointer and an index,
// two allocas) on the stack of the thread that makes the first decode. With
// the format's 24-bit entry count one book of 2^20 entries overruns an 8 MB
// stack, and 256 books take gigabytes.
//
// Real encoders write far less. libvorbisenc 1.3.7 at every quality from
// -0.1 to 1.0, with one to eight channels at 8 to 192 kHz, writes at most
// 6,561 entries in one book (3^8), 8 dimensions, 52,488 lookup values
// in one book (entries times dimensions, as unpacked), 49 books, 19,413
// entries in all and about 0.7 MB by the estimate in vorbis_stream.cpp; the
// content builder's files have 35 books, 625 entries at most and 4,110 in
// all. The bounds leave five times that per book, and more in total, for
// encoders tuned otherwise, while:
//  - the largest book puts at most 384 KB on the stack. Decode tables are
//    built by the first decode, inside sound_open, on the game's program
//    thread; the thread that decodes the rest of a song in the background
//    goes on with tables already built. Both are threads of the default
//    size: the process's stack limit, 8 MB unless lowered, and 2 MB, the
//    smallest, when the limit is lifted;
//  - one file's books need at most 16 MB, for the time the sound decodes.
constexpr int64_t MAX_BOOK_ENTRIES = 32768;
constexpr int64_t MAX_BOOK_DIMENSIONS = 64;
constexpr int64_t MAX_BOOK_LOOKUP_VALUES = 262144;
constexpr int64_t MAX_TOTAL_ENTRIES = 262144;
constexpr int64_t MAX_CODEBOOK_MEMORY = int64_t{16} << 20;

// True when the setup header's codebooks are whole and within the bounds
// above. Reading stops at the first book over a bound, so a hostile header
// costs no more to refuse than a valid one costs to read.
bool codebooks_within_bounds(const unsigned char* setup, size_t size);
