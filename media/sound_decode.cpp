#include "media/sound_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <ogg/ogg.h>
#include <speex/speex_resampler.h>
#include <vorbis/codec.h>

namespace {
constexpr int64_t BLOCK_FRAMES = 4096;

// A comment header of no vendor text and no comments.
const unsigned char EMPTY_COMMENTS[] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
}  // namespace

// libogg's assembly of the stream's packets and libvorbis's decoding, each
// part cleared only if it was set up.
struct VorbisState {
    ogg_stream_state stream{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool stream_ready = false, info_ready = false, dsp_ready = false, block_ready = false;

    ~VorbisState() {
        if (block_ready) vorbis_block_clear(&block);
        if (dsp_ready) vorbis_dsp_clear(&dsp);
        if (info_ready) {
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
        if (stream_ready) ogg_stream_clear(&stream);
    }
};

namespace {

// A sample of libvorbis's output (nominally -1 to 1, but a damaged file can
// give anything, infinities and NaN included) as 16 bits.
int16_t to_16_bits(float v) {
    if (!(v == v)) return 0;
    const float scaled = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<int16_t>(std::lrint(scaled));
}

// Where each source channel of a 3- to 6-channel file goes in the stereo
// mix-down: 1 left, 2 right, 3 both (Vorbis channel order).
constexpr unsigned char STEREO_SIDES[7][6] = {
    {}, {3}, {1, 2}, {1, 3, 2}, {1, 2, 1, 2}, {1, 3, 2, 1, 2}, {1, 3, 2, 1, 2, 3},
};

}  // namespace

void OggDecoder::convert(float** pcm, int64_t frames) {
    int16_t* out = in_block.data();
    if (source_channels == out_channels || source_channels > 6) {
        // The same layout, or too many channels to place: the first ones.
        for (int64_t i = 0; i < frames; ++i)
            for (int c = 0; c < out_channels; ++c) *out++ = to_16_bits(pcm[c][i]);
        return;
    }
    const unsigned char* sides = STEREO_SIDES[source_channels];
    for (int64_t i = 0; i < frames; ++i) {
        float left = 0, right = 0;
        for (int c = 0; c < source_channels; ++c) {
            if (sides[c] & 1) left += pcm[c][i];
            if (sides[c] & 2) right += pcm[c][i];
        }
        *out++ = to_16_bits(left);
        *out++ = to_16_bits(right);
    }
}

bool OggDecoder::next_page() {
    while (next_page_index < pages.size()) {
        const PageSpan span = pages[next_page_index++];
        unsigned char* page = file.data() + span.at;
        // A damaged page is left out; libogg notes the gap it leaves, and
        // drops the packet the gap cuts.
        if (!page_intact(page, span.length)) {
            open_packet_bytes = 0;
            continue;
        }
        const size_t segments = page[26];
        size_t open = (page[5] & 0x01) != 0 ? open_packet_bytes : 0;
        for (size_t i = 0; i < segments; ++i) {
            open += page[27 + i];
            if (open > MAX_PACKET_BYTES) {
                next_page_index = pages.size();
                return false;
            }
            if (page[27 + i] < 255) open = 0;
        }
        open_packet_bytes = open;
        ogg_page og;
        og.header = page;
        og.header_len = 27 + page[26];
        og.body = page + og.header_len;
        og.body_len = static_cast<long>(span.length) - og.header_len;
        ogg_stream_pagein(&vorbis->stream, &og);
        return true;
    }
    return false;
}

int64_t OggDecoder::read_source(float**& pcm) {
    for (;;) {
        const int ready = vorbis_synthesis_pcmout(&vorbis->dsp, &pcm);
        if (ready > 0) {
            const int take = static_cast<int>(std::min<int64_t>(ready, BLOCK_FRAMES));
            vorbis_synthesis_read(&vorbis->dsp, take);
            return take;
        }
        ogg_packet packet;
        const int got = ogg_stream_packetout(&vorbis->stream, &packet);
        // A hole in the data is passed over.
        if (got < 0) continue;
        if (got == 0) {
            if (!next_page()) return 0;
            continue;
        }
        // A packet that is not audio, or does not fit the headers, is
        // passed over too.
        if (vorbis_synthesis(&vorbis->block, &packet) == 0) vorbis_synthesis_blockin(&vorbis->dsp, &vorbis->block);
    }
}

std::unique_ptr<OggDecoder> OggDecoder::open(std::vector<unsigned char> bytes) {
    // libvorbis gets the packets of the first Vorbis stream and nothing else,
    // in order, from pages this reader found by walking the file from the
    // front. Nothing seeks or searches: a reader that searched for pages
    // could find some hidden inside others' bodies, and one that opened later
    // links would unpack their codebooks too. Each header is checked before
    // libvorbis reads it.
    FirstVorbisStream stream;
    if (!find_first_vorbis_stream(bytes.data(), bytes.size(), stream)) return nullptr;
    if (stream.last_granule <= 0) return nullptr;
    std::unique_ptr<OggDecoder> d(new OggDecoder());
    d->file = std::move(bytes);
    d->pages = std::move(stream.pages);
    d->vorbis = std::make_unique<VorbisState>();
    VorbisState& v = *d->vorbis;
    if (ogg_stream_init(&v.stream, static_cast<int>(stream.serial)) != 0) return nullptr;
    v.stream_ready = true;
    vorbis_info_init(&v.info);
    vorbis_comment_init(&v.comment);
    v.info_ready = true;
    for (int header = 0; header < 3;) {
        ogg_packet packet;
        const int got = ogg_stream_packetout(&v.stream, &packet);
        // A gap among the headers.
        if (got < 0) return nullptr;
        if (got == 0) {
            if (!d->next_page()) return nullptr;
            continue;
        }
        if (header == 1) {
            if (!comment_header_whole(packet.packet, static_cast<size_t>(packet.bytes))) return nullptr;
            packet.packet = const_cast<unsigned char*>(EMPTY_COMMENTS);
            packet.bytes = sizeof EMPTY_COMMENTS;
        } else if (header == 2) {
            if (!setup_within_bounds(packet.packet, static_cast<size_t>(packet.bytes), v.info.channels)) return nullptr;
        }
        if (vorbis_synthesis_headerin(&v.info, &v.comment, &packet) != 0) return nullptr;
        if (header == 0) {
            const int64_t rate = v.info.rate;
            if (v.info.channels < 1 || rate < MIN_SOURCE_RATE || rate > MAX_SOURCE_RATE ||
                v.info.channels * rate > MAX_CHANNEL_SAMPLES_PER_SECOND)
                return nullptr;
        }
        ++header;
    }
    // Audio begins on a page of its own, after the setup header's last; any
    // packet that shares that page is not played.
    ogg_stream_reset(&v.stream);
    if (vorbis_synthesis_init(&v.dsp, &v.info) != 0) return nullptr;
    v.dsp_ready = true;
    if (vorbis_block_init(&v.dsp, &v.block) != 0) return nullptr;
    v.block_ready = true;
    const vorbis_info* info = &v.info;
    d->in_rate = static_cast<int>(info->rate);
    d->source_channels = info->channels;
    d->out_channels = info->channels >= 2 ? 2 : 1;
    const int64_t in_frames = stream.last_granule;
    const double out_frames = static_cast<double>(in_frames) * OUTPUT_RATE / d->in_rate;
    d->expected_out = out_frames >= static_cast<double>(MAX_SOUND_FRAMES) ? MAX_SOUND_FRAMES
                                                                           : static_cast<int64_t>(std::llround(out_frames));
    if (d->in_rate != OUTPUT_RATE) {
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
    if (resampler) speex_resampler_destroy(resampler);
}

int64_t OggDecoder::decode(int64_t max_frames, std::vector<int16_t>& out) {
    int64_t appended = 0;
    const int ch = out_channels;
    while (appended < max_frames && produced < expected_out) {
        int64_t got = 0;
        if (!input_done) {
            float** pcm = nullptr;
            got = read_source(pcm);
            if (got > 0) {
                convert(pcm, got);
            } else {
                input_done = true;
            }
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
