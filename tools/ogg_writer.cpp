/*
 * Encodes mono float samples at SAMPLE_RATE into an Ogg Vorbis file with libvorbis in VBR mode.
 * The three header packets go out first on their own pages. The samples then pass in chunks
 * through analysis and bitrate management onto Ogg pages until the end-of-stream page is written.
 * Write failures are gathered in ok rather than stopping the encoder.
 */
#include "ogg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <vorbis/vorbisenc.h>

bool write_ogg(const Samples& samples, const std::string& file, float quality) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, SAMPLE_RATE, quality) != 0) {
    vorbis_info_clear(&vi);
    std::fclose(out);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "tarvel content builder");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A fixed serial number keeps the files the same from build to build.
  ogg_stream_init(&os, 0x7a4e1);
  ogg_packet header, header_comm, header_code;
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comm);
  ogg_stream_packetin(&os, &header_code);
  ogg_page og;
  bool ok = true;
  // Flushing gives the header packets pages of their own, so the first audio packet starts a fresh
  // page, as Ogg Vorbis requires.
  while (ogg_stream_flush(&os, &og) != 0) {
    ok = ok && std::fwrite(og.header, 1, size_t(og.header_len), out) == size_t(og.header_len);
    ok = ok && std::fwrite(og.body, 1, size_t(og.body_len), out) == size_t(og.body_len);
  }
  const size_t chunk = 4096;
  size_t pos = 0;
  bool eos = false;
  // 10,000 samples go in as 4096, 4096 and 1808. After that, writes of 0 mark the end of input
  // until the end-of-stream page is out.
  while (!eos) {
    size_t n = std::min(chunk, samples.size() - pos);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      // Only buf[0] is filled because the encoder was set up with one channel.
      for (size_t i = 0; i < n; ++i) buf[0][i] = samples[pos + i];
      vorbis_analysis_wrote(&vd, int(n));
      pos += n;
    }
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &og) != 0) {
          ok = ok && std::fwrite(og.header, 1, size_t(og.header_len), out) == size_t(og.header_len);
          ok = ok && std::fwrite(og.body, 1, size_t(og.body_len), out) == size_t(og.body_len);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // fclose runs before ok is tested, so the file is closed even after a failed write, and a failed
  // close also fails the call.
  ok = std::fclose(out) == 0 && ok;
  return ok;
}
