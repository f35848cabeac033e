// Ogg Vorbis decoding into 16-bit interleaved frames at the output rate.
// Decoding runs in pieces so that a long song can start playing while the
// rest of it is still being decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct stb_vorbis;
struct SpeexResamplerState_;

constexpr int OUTPUT_RATE = 44100;

class OggDecoder {
public:
    // Takes the whole file. Null when the file is not a complete Ogg Vorbis
    // stream: no headers, no final page, or no samples at all.
    static std::unique_ptr<OggDecoder> open(std::vector<unsigned char> bytes);
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // 1 or 2: more source channels are mixed down to two.
    int channels() const { return out_channels; }
    int source_rate() const { return in_rate; }
    // The length at the output rate, known from the headers and last page.
    int64_t expected_frames() const { return expected_out; }
    // Appends about max_frames more frames to out (interleaved); returns the
    // number appended, 0 once the stream is done.
    int64_t decode(int64_t max_frames, std::vector<int16_t>& out);

private:
    OggDecoder() = default;
    stb_vorbis* vorbis = nullptr;
    SpeexResamplerState_* resampler = nullptr;
    std::vector<unsigned char> file;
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

// True when the bytes are a sequence of whole Ogg pages whose last one closes
// its stream; a file cut short fails this.
bool ogg_pages_complete(const std::vector<unsigned char>& bytes);
