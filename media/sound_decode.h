// Ogg Vorbis decoding into 16-bit interleaved frames at the output rate.
// Decoding runs in pieces so that a long song can start playing while the
// rest of it is still being decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct OggVorbis_File;
struct SpeexResamplerState_;

constexpr int OUTPUT_RATE = 44100;
// Source rates outside these are refused: no recording is made at them, and
// a very low one multiplies the decoded length (a rate of 1000 Hz would turn
// each sample into 44 at the output rate).
constexpr int MIN_SOURCE_RATE = 8000;
constexpr int MAX_SOURCE_RATE = 192000;
// One sound decodes to at most ten minutes at the output rate, 106 MB of
// 16-bit stereo; the rest of a longer file is not played. The game's songs
// last a few minutes, and a small damaged file can claim hours.
constexpr int64_t MAX_SOUND_FRAMES = int64_t{600} * OUTPUT_RATE;

class OggDecoder {
public:
    // Takes the whole file. Null when the file does not begin with a
    // complete Ogg Vorbis stream (no headers, no final page, or no samples at
    // all), its codebooks exceed what encoders write (see vorbis_stream.cpp)
    // or its rate lies outside MIN_SOURCE_RATE to MAX_SOURCE_RATE. Of a
    // chain of streams only the first is read.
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
    // Reads and seeks over the file held in memory (vorbisfile callbacks).
    static size_t read_bytes(void* to, size_t size, size_t count, void* decoder);
    static int seek_bytes(void* decoder, int64_t offset, int whence);
    static long tell_bytes(void* decoder);
    // Adds frames source frames of vorbisfile's output to in_block.
    void convert(float** pcm, int64_t frames);

    OggVorbis_File* vorbis = nullptr;
    bool vorbis_open = false;
    int source_channels = 0;
    SpeexResamplerState_* resampler = nullptr;
    std::vector<unsigned char> file;
    size_t file_pos = 0;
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
