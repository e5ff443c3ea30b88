// Encodes a 16-bit PCM WAV file as Ogg Vorbis (libvorbisenc, quality 0.4), for the sample's clips:
//   c++ -O2 -o /tmp/make_ogg sample/tools/make_ogg.cpp -lvorbisenc -lvorbis -logg
//   /tmp/make_ogg click_tone.wav sample/content/audio/click.ogg
// The sample's click.ogg comes from a 0.25 s, 8 kHz mono tone: 1 kHz, amplitude 12000, decaying
// as exp(-n / 300) over its 2000 samples (click.wav is the same length, silent).
// The stream's serial number is fixed, so the same input gives the same bytes.
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Reads a little-endian number: 40 1F 00 00 gives 8000. The top byte is widened before the shift
// to keep it out of an int's sign bit. The caller makes sure that four bytes exist at the offset.
std::uint32_t U32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<unsigned char>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

void WritePage(std::FILE* out, const ogg_page& page) {
  std::fwrite(page.header, 1, page.header_len, out);
  std::fwrite(page.body, 1, page.body_len, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_ogg in.wav out.ogg\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> wav{std::istreambuf_iterator<char>(in), {}};
  if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
    std::fprintf(stderr, "make_ogg: %s is not a WAV file\n", argv[1]);
    return 1;
  }
  unsigned channels = 0, rate = 0, bits = 0;
  const unsigned char* pcm = nullptr;
  std::size_t pcmBytes = 0;
  // Walks the chunks after the 12-byte RIFF header. Each has a 4-byte id, a 4-byte size and then
  // its body, so unknown chunks are stepped over. A chunk that claims more bytes than the file
  // holds ends the walk.
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const std::uint32_t size = U32(wav, at + 4);
    if (at + 8 + size > wav.size()) break;
    if (std::memcmp(wav.data() + at, "fmt ", 4) == 0 && size >= 16) {
      // Offsets count from the chunk's start, so the body begins at 8: channels at body offset 2,
      // rate at 4, bits per sample at 14.
      channels = U16(wav, at + 10);
      rate = U32(wav, at + 12);
      bits = U16(wav, at + 22);
    } else if (std::memcmp(wav.data() + at, "data", 4) == 0) {
      // Points into wav, which must stay unchanged until encoding is done.
      pcm = wav.data() + at + 8;
      pcmBytes = size;
    }
    // Chunks are padded to an even length, and the pad byte is not in the size: a 5-byte body
    // advances by 14.
    at += 8 + size + (size & 1);
  }
  if (!pcm || bits != 16 || channels == 0 || rate == 0) {
    std::fprintf(stderr, "make_ogg: %s is not 16-bit PCM\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "make_ogg: cannot write %s\n", argv[2]);
    return 1;
  }

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, static_cast<long>(channels), static_cast<long>(rate), 0.4f) != 0) {
    std::fprintf(stderr, "make_ogg: the encoder refuses %u channels at %u Hz\n", channels, rate);
    return 1;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x766f726c);
  ogg_packet header, commentPacket, codebook;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codebook);
  // Flushing, rather than waiting for full pages, forces the three header packets out, so the
  // audio starts on a page of its own as Ogg Vorbis requires.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) WritePage(out, page);

  // A frame is one sample for each channel; an incomplete frame at the end is dropped. 4000 bytes
  // of mono give 2000 frames, encoded in rounds of 1024, 976 and 0.
  const std::size_t frames = pcmBytes / (2 * channels);
  constexpr std::size_t kChunk = 1024;
  for (std::size_t done = 0;; done += kChunk) {
    const std::size_t n = done < frames ? std::min(kChunk, frames - done) : 0;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (std::size_t f = 0; f < n; ++f)
        for (unsigned c = 0; c < channels; ++c) {
          // The WAV data interleaves the channels, while the encoder wants one array for each.
          // Dividing by 32768 maps -32768 to -1.0 and 12000 to about 0.366.
          const std::size_t at = ((done + f) * channels + c) * 2;
          const auto sample = static_cast<std::int16_t>(pcm[at] | pcm[at + 1] << 8);
          buffer[c][f] = static_cast<float>(sample) / 32768.0f;
        }
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));  // 0 marks the end of the stream
    // A round may yield no block or several, as the encoder buffers samples until it has enough
    // for one.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) WritePage(out, page);
      }
    }
    // Leaves only after the empty round has drained the encoder; stopping before it would lose the
    // end of the sound.
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page) != 0) WritePage(out, page);

  // The block and the dsp state refer to info, so info is cleared last.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // Buffered bytes may reach the disk only here, so a failure to write them becomes exit status 1.
  return std::fclose(out) == 0 ? 0 : 1;
}
