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
// bytes left in any state, when the file has no Vorbis stream that starts it,
// the stream has no end page, or its header pages are not a gapless run.
bool keep_first_vorbis_stream(std::vector<unsigned char>& bytes, std::vector<unsigned char>& setup);

// What a setup header's codebooks ask of the decoder.
struct CodebookNeeds {
    int books = 0;
    int64_t most_entries = 0;        // of one book
    int64_t most_lookup_values = 0;  // of one book (its vector table, unpacked)
    int64_t total_entries = 0;
    int64_t memory = 0;  // an estimate of the decoder's bytes for all books
};

// Reads the codebooks of a setup header into needs. False when the header is
// malformed or cut short within the codebooks, or a book exceeds the bounds
// (in vorbis_stream.cpp) of what an encoder writes; reading stops at the
// first book over a bound, so a hostile header costs no more than a valid
// one.
bool read_codebooks(const unsigned char* setup, size_t size, CodebookNeeds& needs);
