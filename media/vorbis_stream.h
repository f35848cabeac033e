// What the sound decoder lets libvorbis see of an Ogg Vorbis file: the pages
// of the first Vorbis stream, found by one walk from the front and handed on
// in order, and header packets held against what real encoders write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where one page lies in the file.
struct PageSpan {
    size_t at = 0;
    size_t length = 0;
};

// The pages of a file's first Vorbis stream, in file order, up to and
// including the page that ends it.
struct FirstVorbisStream {
    uint32_t serial = 0;
    std::vector<PageSpan> pages;
    // The granule position of the last of those pages that gives one (the
    // end page, in any file an encoder writes): the stream's length in
    // samples. -1 when none does.
    int64_t last_granule = -1;
};

// Walks the file's pages from the front, each as its header gives it, and
// lists those of the first Vorbis stream. The pages of any other stream (a
// later link of a chained file, a stream grouped beside it) are left out, as
// are bytes after the last whole page: nothing searches the bytes for pages,
// so a page hidden inside another page's body is never found. Only the pages
// that decide the walk (those before the stream's first, and its pages that
// begin or end a stream) have their check sums computed here, so that a
// damaged one does not count, as libogg would not count it; the decoder
// checks every other page when it reads it. False when no Vorbis stream
// starts the file or the stream has no end page.
bool find_first_vorbis_stream(const unsigned char* bytes, size_t size, FirstVorbisStream& stream);

// libogg gathers a packet that spans pages into one buffer, grown a page at a
// time, and a file of one packet would have it copy the whole file. No
// encoder writes an audio packet of more than some tens of kilobytes; a
// comment header may carry a picture of a few megabytes. A packet longer
// than this ends the stream where it starts.
constexpr size_t MAX_PACKET_BYTES = size_t{16} << 20;

// True when the page's check sum holds.
bool page_intact(const unsigned char* page, size_t length);

// True when the comment header packet is whole: a vendor text and a list of
// comments, each within the packet. The decoder needs none of it, so
// libvorbis is given an empty list instead: a packet of millions of empty
// comments would have it allocate 40 bytes or more for each one.
bool comment_header_whole(const unsigned char* packet, size_t size);

// Bounds on the codebooks of one setup header. libvorbis 1.3.7 unpacks each
// book whole before it checks the rest of the header: a length byte per
// entry and a long per packed lookup value, then for decoding a code word,
// index and length per entry and a float per entry and dimension. Building
// the decode tables also puts 12 bytes per entry (a pointer and an index,
// two allocas) on the stack of the thread that builds them. With the
// format's 24-bit entry count one book of 2^20 entries overruns an 8 MB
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
//  - the largest book puts at most 384 KB on the stack. The decode tables
//    are built when the decoder opens, inside sound_open, on the game's
//    program thread, which has a stack of 8 MB of its own; the thread that
//    decodes the rest of a song in the background goes on with tables
//    already built;
//  - one file's books need at most 16 MB, for the time the sound decodes.
constexpr int64_t MAX_BOOK_ENTRIES = 32768;
constexpr int64_t MAX_BOOK_DIMENSIONS = 64;
constexpr int64_t MAX_BOOK_LOOKUP_VALUES = 262144;
constexpr int64_t MAX_TOTAL_ENTRIES = 262144;
constexpr int64_t MAX_CODEBOOK_MEMORY = int64_t{16} << 20;

// Bounds on the rest of the setup header. Each residue makes libvorbis build
// a table of one entry per grouping word its grouping book can decode (the
// number of partition classes to the power of the book's dimensions), each
// entry a pointer and an allocation of an integer per dimension: 2^15
// entries of 15 dimensions are 3 MB, and a header may hold 64 residues.
// libvorbisenc writes at most 100 such entries for one residue and 400 in
// all; the bounds leave ten times that, about 300 KB. Floors, mappings and modes are at
// most 64 each, of a few kilobytes each at most, and need no bound of their
// own. Each coupling step of a mapping costs one pass over a block's
// samples; encoders couple each channel once at most, and a header of 256
// steps over two channels would make decoding a hundred times slower.
constexpr int64_t MAX_RESIDUE_GROUPS = 1024;
constexpr int64_t MAX_TOTAL_RESIDUE_GROUPS = 4096;

// True when the setup header (the third header packet) of a stream of the
// given channel count can be read whole and stays within the bounds above:
// codebooks, floors, residues, mappings and modes, in the order libvorbis
// reads them. Reading stops at the first bound passed, so a hostile header
// costs no more to refuse than a valid one costs to read.
bool setup_within_bounds(const unsigned char* setup, size_t size, int channels);
