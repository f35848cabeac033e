#include "media/sound_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <speex/speex_resampler.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "media/vorbis_stream.h"

namespace {
constexpr int64_t BLOCK_FRAMES = 4096;
}

size_t OggDecoder::read_bytes(void* to, size_t size, size_t count, void* decoder) {
    auto* d = static_cast<OggDecoder*>(decoder);
    if (size == 0) return 0;
    const size_t left = d->file.size() - d->file_pos;
    const size_t items = std::min(count, left / size);
    std::memcpy(to, d->file.data() + d->file_pos, items * size);
    d->file_pos += items * size;
    return items;
}

int OggDecoder::seek_bytes(void* decoder, int64_t offset, int whence) {
    auto* d = static_cast<OggDecoder*>(decoder);
    const int64_t size = static_cast<int64_t>(d->file.size());
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(d->file_pos);
    else if (whence == SEEK_END) base = size;
    else if (whence != SEEK_SET) return -1;
    if (offset < -base || offset > size - base) return -1;
    d->file_pos = static_cast<size_t>(base + offset);
    return 0;
}

long OggDecoder::tell_bytes(void* decoder) { return static_cast<long>(static_cast<OggDecoder*>(decoder)->file_pos); }

namespace {

// A sample of vorbisfile's output (nominally -1 to 1, but a damaged file can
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

std::unique_ptr<OggDecoder> OggDecoder::open(std::vector<unsigned char> bytes) {
    // libvorbisfile gets the first Vorbis stream and nothing else: it would
    // open every later link of a chained file, unpacking its codebooks and
    // leaking when one fails. Its codebooks are checked before libvorbis
    // unpacks them.
    std::vector<unsigned char> setup;
    if (!keep_first_vorbis_stream(bytes, setup)) return nullptr;
    if (!codebooks_within_bounds(setup.data(), setup.size())) return nullptr;
    std::unique_ptr<OggDecoder> d(new OggDecoder());
    d->file = std::move(bytes);
    d->vorbis = new OggVorbis_File();
    const ov_callbacks callbacks = {read_bytes, seek_bytes, nullptr, tell_bytes};
    if (ov_open_callbacks(d.get(), d->vorbis, nullptr, 0, callbacks) != 0) return nullptr;
    d->vorbis_open = true;
    const vorbis_info* info = ov_info(d->vorbis, 0);
    if (!info || info->channels < 1 || info->rate < MIN_SOURCE_RATE || info->rate > MAX_SOURCE_RATE) return nullptr;
    d->in_rate = static_cast<int>(info->rate);
    d->source_channels = info->channels;
    d->out_channels = info->channels >= 2 ? 2 : 1;
    const int64_t in_frames = ov_pcm_total(d->vorbis, 0);
    if (in_frames <= 0) return nullptr;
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
    if (vorbis_open) ov_clear(vorbis);
    delete vorbis;
    if (resampler) speex_resampler_destroy(resampler);
}

int64_t OggDecoder::decode(int64_t max_frames, std::vector<int16_t>& out) {
    int64_t appended = 0;
    const int ch = out_channels;
    while (appended < max_frames && produced < expected_out) {
        int64_t got = 0;
        while (!input_done && got <= 0) {
            float** pcm = nullptr;
            int stream = 0;
            got = ov_read_float(vorbis, &pcm, static_cast<int>(BLOCK_FRAMES), &stream);
            // A hole in the data is skipped; an error or the end ends the
            // input. The decoder only gets the first stream of a chained
            // file, but should another stream ever come through, its
            // channels could differ from the buffers': it ends the input too.
            if (got == OV_HOLE) continue;
            if (got <= 0 || stream != 0) {
                got = 0;
                input_done = true;
                break;
            }
            convert(pcm, got);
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
