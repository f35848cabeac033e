#include "media/sound_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <speex/speex_resampler.h>

namespace {
constexpr int64_t BLOCK_FRAMES = 4096;
}

bool ogg_pages_complete(const std::vector<unsigned char>& bytes) {
    size_t pos = 0;
    bool last_closes = false;
    bool any = false;
    while (pos < bytes.size()) {
        const size_t remaining = bytes.size() - pos;
        if (remaining < 4 || std::memcmp(&bytes[pos], "OggS", 4) != 0) {
            // Bytes after a closed stream are tolerated.
            return any && last_closes;
        }
        if (remaining < 27) return false;
        const unsigned flags = bytes[pos + 5];
        const size_t segments = bytes[pos + 26];
        if (bytes.size() - pos < 27 + segments) return false;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += bytes[pos + 27 + i];
        const size_t page = 27 + segments + body;
        if (bytes.size() - pos < page) return false;
        any = true;
        last_closes = (flags & 0x04) != 0;
        pos += page;
    }
    return any && last_closes;
}

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The second packet of the first logical stream (the comment header),
// reassembled from the pages; empty when the stream has no second packet.
// The pages are known to be complete.
std::vector<unsigned char> second_packet(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> packet;
    int packets = 0;
    uint32_t serial = 0;
    for (size_t pos = 0; pos + 27 <= bytes.size() && std::memcmp(&bytes[pos], "OggS", 4) == 0;) {
        const size_t segments = bytes[pos + 26];
        size_t body = pos + 27 + segments;
        if (pos == 0) serial = le32(&bytes[pos + 14]);
        const bool ours = le32(&bytes[pos + 14]) == serial;
        for (size_t i = 0; i < segments; ++i) {
            const size_t lace = bytes[pos + 27 + i];
            if (ours && packets == 1) packet.insert(packet.end(), bytes.begin() + static_cast<long>(body), bytes.begin() + static_cast<long>(body + lace));
            body += lace;
            if (ours && lace < 255 && ++packets == 2) return packet;
        }
        pos = body;
    }
    return {};
}

// The comment header as the decoder reads it: "\x03vorbis", the vendor
// length and text, the comment count, and each comment's length and text.
// The decoder allocates and fills whatever the lengths say, so lengths that
// run past the packet (which no encoder writes) are refused here.
bool comment_lengths_fit(const std::vector<unsigned char>& packet) {
    size_t at = 7;
    auto take_length = [&](uint64_t& value) {
        if (packet.size() - at < 4) return false;
        value = le32(&packet[at]);
        at += 4;
        return true;
    };
    uint64_t length = 0, count = 0;
    if (packet.size() < at || !take_length(length) || length > packet.size() - at) return false;
    at += length;
    if (!take_length(count) || count > (packet.size() - at) / 4) return false;
    for (uint64_t i = 0; i < count; ++i) {
        if (!take_length(length) || length > packet.size() - at) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::unique_ptr<OggDecoder> OggDecoder::open(std::vector<unsigned char> bytes) {
    if (bytes.empty() || bytes.size() > 0x7fffffffu) return nullptr;
    if (!ogg_pages_complete(bytes)) return nullptr;
    if (!comment_lengths_fit(second_packet(bytes))) return nullptr;
    std::unique_ptr<OggDecoder> d(new OggDecoder());
    d->file = std::move(bytes);
    int error = 0;
    d->vorbis = stb_vorbis_open_memory(d->file.data(), static_cast<int>(d->file.size()), &error, nullptr);
    if (!d->vorbis) return nullptr;
    const stb_vorbis_info info = stb_vorbis_get_info(d->vorbis);
    if (info.channels < 1 || info.sample_rate < 1000 || info.sample_rate > 400000) return nullptr;
    d->in_rate = static_cast<int>(info.sample_rate);
    d->out_channels = info.channels >= 2 ? 2 : 1;
    const int64_t in_frames = stb_vorbis_stream_length_in_samples(d->vorbis);
    if (in_frames <= 0) return nullptr;
    // Finding the length moved the read position; start again from the top.
    if (!stb_vorbis_seek_start(d->vorbis)) return nullptr;
    if (d->in_rate == OUTPUT_RATE) {
        d->expected_out = in_frames;
    } else {
        d->expected_out = static_cast<int64_t>(std::llround(static_cast<double>(in_frames) * OUTPUT_RATE / d->in_rate));
        int err = 0;
        d->resampler = speex_resampler_init(static_cast<spx_uint32_t>(d->out_channels), static_cast<spx_uint32_t>(d->in_rate),
                                            OUTPUT_RATE, SPEEX_RESAMPLER_QUALITY_DEFAULT, &err);
        if (!d->resampler || err != RESAMPLER_ERR_SUCCESS) return nullptr;
        d->skip_out = speex_resampler_get_output_latency(d->resampler);
        d->zeros_allowed = 2 * static_cast<int64_t>(speex_resampler_get_input_latency(d->resampler)) + BLOCK_FRAMES;
    }
    if (d->expected_out <= 0) return nullptr;
    d->in_block.resize(static_cast<size_t>(BLOCK_FRAMES * d->out_channels));
    return d;
}

OggDecoder::~OggDecoder() {
    if (vorbis) stb_vorbis_close(vorbis);
    if (resampler) speex_resampler_destroy(resampler);
}

int64_t OggDecoder::decode(int64_t max_frames, std::vector<int16_t>& out) {
    int64_t appended = 0;
    const int ch = out_channels;
    while (appended < max_frames && produced < expected_out) {
        int64_t got = 0;
        if (!input_done) {
            got = stb_vorbis_get_samples_short_interleaved(vorbis, ch, in_block.data(), static_cast<int>(in_block.size()));
            if (got <= 0) input_done = true;
        }
        if (!resampler) {
            if (got <= 0) break;
            const int64_t take = std::min(got, expected_out - produced);
            out.insert(out.end(), in_block.begin(), in_block.begin() + take * ch);
            produced += take;
            appended += take;
            continue;
        }
        if (got <= 0) {
            // The resampler holds back a few frames; silence pushes them out.
            if (zeros_fed >= zeros_allowed) break;
            got = BLOCK_FRAMES;
            std::fill(in_block.begin(), in_block.end(), 0);
            zeros_fed += got;
        }
        const int64_t room = got * OUTPUT_RATE / in_rate + 64;
        out_block.resize(static_cast<size_t>(room * ch));
        int64_t in_used_total = 0;
        while (in_used_total < got) {
            spx_uint32_t in_len = static_cast<spx_uint32_t>(got - in_used_total);
            spx_uint32_t out_len = static_cast<spx_uint32_t>(room);
            speex_resampler_process_interleaved_int(resampler, in_block.data() + in_used_total * ch, &in_len,
                                                    out_block.data(), &out_len);
            in_used_total += in_len;
            int64_t first = std::min<int64_t>(skip_out, out_len);
            skip_out -= first;
            const int64_t take = std::min<int64_t>(static_cast<int64_t>(out_len) - first, expected_out - produced);
            if (take > 0) {
                out.insert(out.end(), out_block.begin() + first * ch, out_block.begin() + (first + take) * ch);
                produced += take;
                appended += take;
            }
            if (in_len == 0 && out_len == 0) break;
        }
    }
    return appended;
}
