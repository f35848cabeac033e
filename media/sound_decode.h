// Ogg Vorbis decoding into 16-bit interleaved frames at the output rate.
// Decoding runs in pieces so that a long song can start playing while the
// rest of it is still being decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/vorbis_stream.h"

struct SpeexResamplerState_;
struct VorbisState;

constexpr int OUTPUT_RATE = 44100;
// Source rates outside these are refused: no recording is made at them, and
// a very low one multiplies the decoded length (a rate of 1000 Hz would turn
// each sample into 44 at the output rate).
constexpr int MIN_SOURCE_RATE = 8000;
constexpr int MAX_SOURCE_RATE = 192000;
// Decoding costs about the same for each sample of each channel. Files of
// up to eight channels at the highest rate are read, and more channels at
// lower rates, up to the same number of samples a second; beyond that (a
// header may claim 255 channels) the first seconds that sound_open decodes
// would take a second of processor time or more.
constexpr int64_t MAX_CHANNEL_SAMPLES_PER_SECOND = int64_t{8} * MAX_SOURCE_RATE;
// One sound decodes to at most ten minutes at the output rate, 106 MB of
// 16-bit stereo; the rest of a longer file is not played. The game's songs
// last a few minutes, and a small damaged file can claim hours.
constexpr int64_t MAX_SOUND_FRAMES = int64_t{600} * OUTPUT_RATE;

class OggDecoder {
public:
    // Takes the whole file. Null when the file does not begin with a
    // complete Ogg Vorbis stream (no headers, no final page, or no samples at
    // all), its setup header exceeds what encoders write (see
    // vorbis_stream.h), its rate lies outside MIN_SOURCE_RATE to
    // MAX_SOURCE_RATE or its channels and rate pass
    // MAX_CHANNEL_SAMPLES_PER_SECOND. Of a chain of streams only the first
    // is read. The file is read once from the front, a page at a time, as
    // decoding goes on; open reads the headers only.
    static std::unique_ptr<OggDecoder> open(std::vector<unsigned char> bytes);
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // 1 or 2: more source channels are mixed down to two.
    int channels() const { return out_channels; }
    int source_rate() const { return in_rate; }
    // The length at the output rate, known from the headers and last page,
    // at most MAX_SOUND_FRAMES.
    int64_t expected_frames() const { return expected_out; }
    // Appends about max_frames more frames to out (interleaved); returns the
    // number appended, 0 once the stream is done.
    int64_t decode(int64_t max_frames, std::vector<int16_t>& out);

private:
    OggDecoder() = default;
    // Hands the stream's next intact page to libogg; false after the last,
    // or at a page that would make a packet longer than MAX_PACKET_BYTES.
    bool next_page();
    // Up to BLOCK_FRAMES more source frames from libvorbis, 0 at the end.
    int64_t read_source(float**& pcm);
    // Adds frames source frames of libvorbis's output to in_block.
    void convert(float** pcm, int64_t frames);

    std::unique_ptr<VorbisState> vorbis;
    int source_channels = 0;
    SpeexResamplerState_* resampler = nullptr;
    std::vector<unsigned char> file;
    std::vector<PageSpan> pages;
    size_t next_page_index = 0;
    size_t open_packet_bytes = 0;  // of the packet the pages handed on leave open
    int out_channels = 0;
    int in_rate = 0;
    int64_t expected_out = 0;
    int64_t produced = 0;
    int64_t skip_out = 0;       // resampler delay still to drop
    int64_t zeros_fed = 0;      // silence fed after the input to flush the resampler
    int64_t zeros_allowed = 0;
    bool input_done = false;
    std::vector<int16_t> in_block;
    std::vector<int16_t> out_block;
};
