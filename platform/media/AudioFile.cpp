/*
 * Turns CAF and RIFF/WAVE bytes into interleaved 16-bit PCM and writes PCM back out in both
 * layouts. decode picks a parser from the leading tags. Each parser walks the chunks in file order
 * and keeps the format from the descriptor chunk. On the first data chunk it converts the bytes
 * with convertSamples and returns, so a data chunk before the format is an error and later chunks
 * are never read. The writers emit fixed headers through the put helpers and write every sample
 * little-endian.
 */
#include "platform/media/AudioFile.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Always returns false, so a parser can fail with `return fail(...), std::nullopt` in one
// statement.
bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Reads n bytes at `at`, most significant first: 0x12 0x34 with n = 2 give 0x1234, and le gives
// 0x3412. There is no bounds check here, so callers check first.
uint64_t be(ByteView b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v = (v << 8) | b[at + i];
  return v;
}

uint64_t le(ByteView b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | b[at + i];
  return v;
}

void putBe(Data& out, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; i--) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putLe(Data& out, uint64_t v, int n) {
  for (int i = 0; i < n; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putTag(Data& out, const char* tag) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(tag[i]));
}

bool tagIs(ByteView b, size_t at, const char* tag) { return std::memcmp(b.data() + at, tag, 4) == 0; }

// Integer samples of the given width and byte order, interleaved, to 16 bits. `bytes` holds
// whole sample frames only (a cut-off last frame is dropped).
bool convertSamples(ByteView bytes, int bits, bool littleEndian, bool unsigned8, int32_t channels, PcmBuffer& out,
                    std::string* error) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return fail(error, "unsupported sample size");
  const size_t width = static_cast<size_t>(bits / 8);
  const size_t frameBytes = width * static_cast<size_t>(channels);
  // Rounds down to whole frames: 10 bytes of 16-bit stereo (4 bytes a frame) give 2 frames and 4
  // samples. frameBytes is never zero, because other widths fail above and both parsers pass
  // checkFormat before calling this.
  const size_t frames = bytes.size() / frameBytes;
  out.samples.resize(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < out.samples.size(); i++) {
    const size_t at = i * width;
    int32_t s = 0;
    if (bits == 8) {
      // Unsigned 8-bit samples (WAV) are centred on 128, so 0 gives -32768 and 255 gives 32512.
      s = unsigned8 ? (static_cast<int32_t>(bytes[at]) - 128) << 8 : static_cast<int8_t>(bytes[at]) * 256;
    } else {
      // Shifting to the top of 64 bits and back down by 48 sign-extends the value: 24-bit 0x800000
      // becomes -32768 and 0x7FFFFF becomes 32767, while 16-bit values come through unchanged.
      const uint64_t raw = littleEndian ? le(bytes, at, static_cast<int>(width)) : be(bytes, at, static_cast<int>(width));
      // Keep the top 16 bits of the signed value.
      const int64_t shifted = static_cast<int64_t>(raw << (64 - bits)) >> 48;
      s = static_cast<int32_t>(shifted);
    }
    out.samples[i] = static_cast<int16_t>(s);
  }
  return true;
}

bool checkFormat(double rate, uint64_t channels, std::string* error) {
  // The negated range test also rejects a NaN rate, since both comparisons are false for it.
  if (!(rate >= 1 && rate <= AudioFile::kMaxSampleRate)) return fail(error, "bad sample rate");
  if (channels < 1 || channels > static_cast<uint64_t>(AudioFile::kMaxChannels)) return fail(error, "bad channel count");
  return true;
}

}  // namespace

std::optional<PcmBuffer> AudioFile::decode(ByteView bytes, std::string* error) {
  if (bytes.size() >= 4 && tagIs(bytes, 0, "caff")) return decodeCaf(bytes, error);
  if (bytes.size() >= 12 && tagIs(bytes, 0, "RIFF") && tagIs(bytes, 8, "WAVE")) return decodeWav(bytes, error);
  fail(error, "neither a CAF nor a WAV file");
  return std::nullopt;
}

std::optional<PcmBuffer> AudioFile::decodeCaf(ByteView bytes, std::string* error) {
  if (bytes.size() > kMaxFileBytes) return fail(error, "file too large"), std::nullopt;
  if (bytes.size() < 8 || !tagIs(bytes, 0, "caff")) return fail(error, "not a CAF file"), std::nullopt;
  if (be(bytes, 4, 2) != 1) return fail(error, "unknown CAF version"), std::nullopt;
  size_t at = 8;
  bool haveDesc = false;
  PcmBuffer out;
  int bits = 0;
  bool little = false;
  // A CAF chunk header is a 4-byte tag and a signed 8-byte big-endian size, 12 bytes in all.
  // Running out of whole headers or reaching kMaxChunks ends in the no-audio-data failure.
  for (uint64_t n = 0; n < kMaxChunks && at + 12 <= bytes.size(); n++) {
    const size_t payload = at + 12;
    const int64_t size = static_cast<int64_t>(be(bytes, at + 4, 8));
    const size_t left = bytes.size() - payload;
    if (tagIs(bytes, at, "desc")) {
      // Payload offsets: rate as a big-endian double at 0, format tag at 8, flags at 12, frames
      // per packet at 20, channels at 24 and bits at 28.
      if (size < 32 || static_cast<uint64_t>(size) > left) return fail(error, "bad desc chunk"), std::nullopt;
      const double rate = std::bit_cast<double>(be(bytes, payload, 8));
      const bool lpcm = tagIs(bytes, payload + 8, "lpcm");
      const uint64_t flags = be(bytes, payload + 12, 4);
      const uint64_t framesPerPacket = be(bytes, payload + 20, 4);
      const uint64_t channels = be(bytes, payload + 24, 4);
      bits = static_cast<int>(be(bytes, payload + 28, 4));
      // Flag bit 1 (floating-point samples) is rejected; flag bit 2 selects little-endian, read
      // below.
      if (!lpcm || (flags & 1) != 0 || framesPerPacket != 1) return fail(error, "not integer linear PCM"), std::nullopt;
      if (!checkFormat(rate, channels, error)) return std::nullopt;
      out.sampleRate = rate;
      out.channels = static_cast<int32_t>(channels);
      little = (flags & 2) != 0;
      haveDesc = true;
    } else if (tagIs(bytes, at, "data")) {
      if (!haveDesc) return fail(error, "data before desc"), std::nullopt;
      // A size of -1 means "up to the end of the file" (a recording not closed properly).
      size_t len = size == -1 ? left : static_cast<size_t>(size);
      // A declared size must cover the 4-byte edit count that opens the payload and must fit in
      // the file; the -1 case is checked through len instead.
      if (size != -1 && (size < 4 || static_cast<uint64_t>(size) > left)) return fail(error, "bad data chunk"), std::nullopt;
      if (len < 4) return fail(error, "bad data chunk"), std::nullopt;
      if (!convertSamples(bytes.subspan(payload + 4, len - 4), bits, little, false, out.channels, out, error))
        return std::nullopt;
      return out;
    }
    // Every other chunk, desc included, is bounds-checked here before `at` moves past it.
    if (size < 0 || static_cast<uint64_t>(size) > left) return fail(error, "bad chunk size"), std::nullopt;
    at = payload + static_cast<size_t>(size);
  }
  fail(error, "no audio data");
  return std::nullopt;
}

std::optional<PcmBuffer> AudioFile::decodeWav(ByteView bytes, std::string* error) {
  if (bytes.size() > kMaxFileBytes) return fail(error, "file too large"), std::nullopt;
  if (bytes.size() < 12 || !tagIs(bytes, 0, "RIFF") || !tagIs(bytes, 8, "WAVE"))
    return fail(error, "not a WAV file"), std::nullopt;
  size_t at = 12;
  bool haveFmt = false;
  int bits = 0;
  PcmBuffer out;
  for (uint64_t n = 0; n < kMaxChunks && at + 8 <= bytes.size(); n++) {
    const size_t payload = at + 8;
    const uint64_t size = le(bytes, at + 4, 4);
    const size_t left = bytes.size() - payload;
    if (tagIs(bytes, at, "fmt ")) {
      // Reads the format code at 0, channels at 2, the integer rate at 4 and bits at 14; the byte
      // rate and block align in between are not checked.
      if (size < 16 || size > left) return fail(error, "bad fmt chunk"), std::nullopt;
      const uint64_t format = le(bytes, payload, 2);
      const uint64_t channels = le(bytes, payload + 2, 2);
      const double rate = static_cast<double>(le(bytes, payload + 4, 4));
      bits = static_cast<int>(le(bytes, payload + 14, 2));
      if (format != 1) return fail(error, "not linear PCM"), std::nullopt;
      if (!checkFormat(rate, channels, error)) return std::nullopt;
      out.sampleRate = rate;
      out.channels = static_cast<int32_t>(channels);
      haveFmt = true;
    } else if (tagIs(bytes, at, "data")) {
      if (!haveFmt) return fail(error, "data before fmt"), std::nullopt;
      // A data chunk longer than the file is read up to the end of the file.
      const size_t len = static_cast<size_t>(std::min<uint64_t>(size, left));
      // WAV samples are always read little-endian, with 8-bit ones unsigned.
      if (!convertSamples(bytes.subspan(payload, len), bits, true, true, out.channels, out, error)) return std::nullopt;
      return out;
    }
    if (size > left) return fail(error, "bad chunk size"), std::nullopt;
    // Odd-sized chunks are followed by one pad byte: after a 3-byte chunk, the next header starts
    // 4 bytes past the payload.
    at = payload + static_cast<size_t>(size) + (size & 1);
  }
  fail(error, "no audio data");
  return std::nullopt;
}

// Layout: an 8-byte header, desc of 12 + 32 bytes (ending at 52), free of 12 + 4016 (ending at
// 4080), then the 12-byte data header and 4-byte edit count, so samples start at 4096. decodeCaf
// reads this layout back.
Data AudioFile::cafData(const PcmBuffer& pcm) {
  Data out;
  putTag(out, "caff");
  putBe(out, 1, 2);
  putBe(out, 0, 2);
  putTag(out, "desc");
  putBe(out, 32, 8);
  putBe(out, std::bit_cast<uint64_t>(pcm.sampleRate), 8);
  putTag(out, "lpcm");
  putBe(out, 2, 4);  // integer samples, little-endian
  putBe(out, static_cast<uint64_t>(2 * pcm.channels), 4);
  putBe(out, 1, 4);
  putBe(out, static_cast<uint64_t>(pcm.channels), 4);
  putBe(out, 16, 4);
  putTag(out, "free");
  putBe(out, kRecordingFreeBytes, 8);
  out.insert(out.end(), kRecordingFreeBytes, 0);
  putTag(out, "data");
  putBe(out, 4 + 2 * pcm.samples.size(), 8);
  putBe(out, 0, 4);  // edit count
  for (int16_t s : pcm.samples) putLe(out, static_cast<uint16_t>(s), 2);
  return out;
}

Data AudioFile::wavData(const PcmBuffer& pcm) {
  Data out;
  const uint64_t dataBytes = 2 * pcm.samples.size();
  putTag(out, "RIFF");
  // Size of everything after these 8 bytes: 4 for WAVE, 24 for fmt, 8 for the data header, then
  // the samples.
  putLe(out, 36 + dataBytes, 4);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putLe(out, 16, 4);
  putLe(out, 1, 2);
  putLe(out, static_cast<uint64_t>(pcm.channels), 2);
  // The rate is truncated to whole hertz; byte rate and block align follow from 2 bytes per
  // sample.
  putLe(out, static_cast<uint64_t>(pcm.sampleRate), 4);
  putLe(out, static_cast<uint64_t>(pcm.sampleRate) * 2 * static_cast<uint64_t>(pcm.channels), 4);
  putLe(out, static_cast<uint64_t>(2 * pcm.channels), 2);
  putLe(out, 16, 2);
  putTag(out, "data");
  putLe(out, dataBytes, 4);
  for (int16_t s : pcm.samples) putLe(out, static_cast<uint16_t>(s), 2);
  return out;
}

}  // namespace platform
