// Writes a one-second mono tone at 44,100 Hz whose setup header also holds
// the largest codebooks that a sound may have, for the program-stack window
// test: opening it builds their decode tables on the opening thread's stack.
// Argument: the file to write. Exit code 0 when it is written.
#include <cmath>
#include <cstdint>
#include <vector>

#include "media/vorbis_stream.h"
#include "support/ogg_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    bool appended = false;
    OggOptions options;
    options.edit_setup = [&](std::vector<unsigned char>& setup) {
        appended = append_codebooks(setup, {{1, static_cast<uint32_t>(MAX_BOOK_ENTRIES), 0},
                                            {static_cast<uint32_t>(MAX_BOOK_LOOKUP_VALUES / MAX_BOOK_ENTRIES),
                                             static_cast<uint32_t>(MAX_BOOK_ENTRIES), 1}});
    };
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * static_cast<float>(std::sin(i * 0.0627));
    return write_ogg(argv[1], 44100, 1, samples, options) && appended ? 0 : 1;
}
