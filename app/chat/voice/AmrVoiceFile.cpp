/*
 * Converts voice clips between formats with the opencore AMR-NB codec. AMR, or a 3GP clip
 * unwrapped to AMR, is decoded to a WAV file with a 48-byte header. 8- or 16-bit PCM, raw or after
 * a CAF header, is encoded to AMR at 12.2 kbit/s. Decoding checks the first frame, counts the
 * later frames by a byte search, and then decodes each one into output allocated once. Encoding
 * cuts the input into fixed frame-sized slices and appends each encoded frame. Sizes read from the
 * input are checked against the remaining bytes before use, and neither direction converts more
 * than kMaxVoiceFrames frames.
 */
#include "app/chat/voice/AmrVoiceFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include "platform/foundation/Log.h"

namespace {

// 320 bytes: one frame of 160 16-bit samples, the unit of both the WAV output and each codec call.
constexpr size_t kSampleBytes = kAmrFrameSamples * sizeof(int16_t);
constexpr size_t kCafFileHeaderSize = 8;
constexpr size_t kCafChunkHeaderSize = 12;
// Shorter input is not treated as 3GP at all and comes back unchanged from amrDataFromThreeGpData.
constexpr size_t kThreeGpMinimumSize = 50;
constexpr size_t kBoxHeaderSize = 8;
// End of the fixed part of the "ftyp" box: 8 header bytes, then the 4-byte major brand and 4-byte
// minor version of ISO base media files.
constexpr size_t kFirstBoxEnd = 16;

// Frame sizes by frame type: the bit rate / 400, rounded half up, plus the table-of-contents byte.
constexpr std::array<uint8_t, 16> kFrameSizes = {13, 14, 16, 18, 20, 21, 27, 32, 1, 0, 0, 0, 0, 0, 0, 0};

// Deleters for the codec states, so a unique_ptr frees the decoder or encoder on every return
// path.
struct DecoderClose {
  void operator()(void* state) const { Decoder_Interface_exit(state); }
};
struct EncoderClose {
  void operator()(void* state) const { Encoder_Interface_exit(state); }
};

// Checks `at <= size` before subtracting, so an offset past the end gives false instead of a
// wrapped unsigned difference.
bool hasPrefix(platform::ByteView bytes, size_t at, const char* text, size_t length) {
  return at <= bytes.size() && bytes.size() - at >= length && std::memcmp(bytes.data() + at, text, length) == 0;
}

bool isAmrFile(platform::ByteView bytes) { return hasPrefix(bytes, 0, kAmrMagic, kAmrMagicSize); }

uint32_t readBigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

// Writes the low `width` bytes of `value`, least significant first; e.g. 0x1F40 with width 4 gives
// 40 1F 00 00.
void putLittleEndian(uint8_t* to, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) to[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Assembles through uint16_t so that bytes FF 7F give 0x7FFF and bytes 00 80 give -32768 after the
// cast.
int16_t readLittleEndian16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// Writes 160 samples little-endian.
void storeSamples(uint8_t* to, const int16_t* samples) {
  // On a little-endian host the samples in memory already have the WAV byte order, so one copy
  // does.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(to, samples, kSampleBytes);
  } else {
    for (size_t i = 0; i < kAmrFrameSamples; ++i) putLittleEndian(to + 2 * i, static_cast<uint16_t>(samples[i]), 2);
  }
}

}  // namespace

uint64_t readBigEndian64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

// The frame type sits in bits 3..6 of the byte; e.g. 0x3C gives (0x3C >> 3) & 0x0F = 7 and so 32
// bytes, and 0x44 gives 8 and so 1 byte.
size_t amrFrameSizeForToc(uint8_t toc) { return kFrameSizes[(toc >> 3) & 0x0F]; }

std::optional<platform::Data> amrDataFromThreeGpData(platform::ByteView bytes) {
  // Input that is too short or lacks "ftyp" at offset 4 is returned as a copy, not refused; the
  // caller then decides whether the copy is AMR.
  if (bytes.size() < kThreeGpMinimumSize || !hasPrefix(bytes, 4, "ftyp", 4)) {
    TWYN_LOG_INFO("not android 3gp");
    return platform::Data(bytes.begin(), bytes.end());
  }
  // The box after "ftyp" starts at 16 plus the rest of the "ftyp" box rounded down to whole words.
  const int64_t rest = int64_t{readBigEndian32(bytes.data())} - static_cast<int64_t>(kFirstBoxEnd);
  // E.g. an "ftyp" size of 30 leaves rest 14, rounded down to 12, so the next box is at 28. A size
  // of 18 leaves 2, under 4, so the next box stays at 16. The signed type keeps sizes below 16
  // from wrapping.
  const uint64_t next = kFirstBoxEnd + (rest < 4 ? 0 : static_cast<uint64_t>(rest) & ~uint64_t{3});
  if (next > bytes.size() || bytes.size() - next < kBoxHeaderSize) {
    TWYN_LOG_WARN("3gp: the frame box lies beyond the clip ({} of {} bytes)", next, bytes.size());
    return std::nullopt;
  }
  const uint32_t boxSize = readBigEndian32(bytes.data() + next);
  const size_t payloadAt = next + kBoxHeaderSize;
  // The payload must fit after its 8-byte header. The earlier check already ensured payloadAt <=
  // size, so this subtraction cannot wrap.
  if (boxSize < kBoxHeaderSize || boxSize - kBoxHeaderSize > bytes.size() - payloadAt) {
    TWYN_LOG_WARN("3gp: frame box of {} bytes does not fit the clip of {} bytes", boxSize, bytes.size());
    return std::nullopt;
  }
  platform::Data amr;
  // The result is the AMR magic followed by exactly the box's payload bytes.
  amr.reserve(kAmrMagicSize + boxSize - kBoxHeaderSize);
  amr.insert(amr.end(), kAmrMagic, kAmrMagic + kAmrMagicSize);
  amr.insert(amr.end(), bytes.begin() + payloadAt, bytes.begin() + payloadAt + (boxSize - kBoxHeaderSize));
  return amr;
}

size_t readFirstAmrFrame(platform::ByteView bytes, size_t position, std::span<uint8_t, kAmrMaxFrameSize> frame,
                         size_t& frameSize, uint8_t& toc) {
  if (position >= bytes.size()) return 0;
  const uint8_t first = bytes[position];
  const size_t size = amrFrameSizeForToc(first);
  // Size 0 (types 9..15) and size 1 (comfort noise) are refused, so only a speech frame can fix
  // the type and size that every later frame is searched for.
  if (size <= 1 || size > bytes.size() - position) return 0;
  std::memcpy(frame.data(), bytes.data() + position, size);
  frameSize = size;
  toc = first;
  return size;
}

size_t readNextAmrFrame(platform::ByteView bytes, size_t position, std::span<uint8_t, kAmrMaxFrameSize> frame,
                        size_t frameSize, uint8_t toc) {
  if (position >= bytes.size() || frameSize == 0 || frameSize > kAmrMaxFrameSize) return 0;
  // Looks for the next byte equal to the first frame's table-of-contents byte; any bytes skipped
  // over are never decoded.
  const void* found = std::memchr(bytes.data() + position, toc, bytes.size() - position);
  if (found == nullptr) return 0;
  const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes.data());
  // A later byte equal to `toc` would end even further out: the search stops here.
  if (frameSize > bytes.size() - at) return 0;
  std::memcpy(frame.data(), bytes.data() + at, frameSize);
  // Counted from `position`, so skipped bytes are included. E.g. position 38, a match at 40 and
  // frame size 32 give 34, and the next search begins at 72.
  return at + frameSize - position;
}

void appendWaveHeader(platform::Data& to, uint32_t frameCount) {
  // E.g. 250 frames give 250 × 320 = 80000 data bytes. The RIFF size field then holds 80040, which
  // is the file length of 80048 less its first 8 bytes.
  const uint32_t dataSize = frameCount * static_cast<uint32_t>(kSampleBytes);
  std::array<uint8_t, kWaveHeaderSize> header{};
  std::memcpy(header.data(), "RIFF", 4);
  putLittleEndian(header.data() + 4, dataSize + 40, 4);
  std::memcpy(header.data() + 8, "WAVEfmt ", 8);
  putLittleEndian(header.data() + 16, 20, 4);     // the format chunk's length
  putLittleEndian(header.data() + 20, 1, 2);      // PCM
  putLittleEndian(header.data() + 22, 1, 2);      // channels
  putLittleEndian(header.data() + 24, 8000, 4);   // samples a second
  putLittleEndian(header.data() + 28, 16000, 4);  // bytes a second
  putLittleEndian(header.data() + 32, 2, 2);      // bytes a sample frame
  putLittleEndian(header.data() + 34, 16, 2);     // bits a sample
  // Bytes 36-39: an extra-size field of 0 and two bytes of padding.
  std::memcpy(header.data() + 40, "data", 4);
  putLittleEndian(header.data() + 44, dataSize, 4);
  to.insert(to.end(), header.begin(), header.end());
}

std::optional<platform::Data> waveDataFromAmrData(platform::ByteView input) {
  if (input.empty()) return std::nullopt;
  platform::ByteView bytes = input;
  std::optional<platform::Data> unwrapped;
  // Non-AMR input is tried as 3GP. A copy returned unchanged still fails the magic check, so it
  // gives nothing.
  if (!isAmrFile(bytes)) {
    unwrapped = amrDataFromThreeGpData(bytes);
    if (!unwrapped || !isAmrFile(*unwrapped)) return std::nullopt;
    // `bytes` now views `unwrapped`, which stays alive until the function returns.
    bytes = *unwrapped;
  }

  std::array<uint8_t, kAmrMaxFrameSize> frame{};
  size_t frameSize = 0;
  uint8_t toc = 0;
  // Without a readable first frame, the AMR bytes are returned as they are, not as WAV.
  if (readFirstAmrFrame(bytes, kAmrMagicSize, frame, frameSize, toc) == 0) {
    return platform::Data(bytes.begin(), bytes.end());
  }

  // Count the frames first (a byte search), so that overlong input is refused before any decoding
  // and the output is allocated once.
  std::array<uint8_t, kAmrMaxFrameSize> scratch{};
  size_t frames = 1;
  // The decode loop below repeats exactly these searches with the same toc and size, so it meets
  // the same frames this loop counted.
  for (size_t position = kAmrMagicSize + frameSize;;) {
    const size_t consumed = readNextAmrFrame(bytes, position, scratch, frameSize, toc);
    if (consumed == 0) break;
    // Refused at kMaxVoiceFrames + 1, so at most kMaxVoiceFrames frames ever reach the decoder.
    if (++frames > kMaxVoiceFrames) {
      TWYN_LOG_WARN("amr: more than {} frames, not converted", kMaxVoiceFrames);
      return std::nullopt;
    }
    position += consumed;
  }

  std::unique_ptr<void, DecoderClose> decoder(Decoder_Interface_init());
  if (!decoder) return std::nullopt;
  platform::Data wave;
  wave.reserve(kWaveHeaderSize + kSampleBytes * frames);
  appendWaveHeader(wave, static_cast<uint32_t>(frames));
  // The header fills the first 48 bytes. Resizing then zero-fills the sample area, which the loop
  // overwrites frame by frame.
  wave.resize(kWaveHeaderSize + kSampleBytes * frames);
  std::array<int16_t, kAmrFrameSamples> samples{};
  size_t position = kAmrMagicSize + frameSize;
  for (size_t i = 0; i < frames; ++i) {
    // The first frame is already in `frame` from readFirstAmrFrame; each later frame is read just
    // before it is decoded.
    if (i > 0) position += readNextAmrFrame(bytes, position, frame, frameSize, toc);
    // The final 0 hands every frame to the decoder as a good frame.
    Decoder_Interface_Decode(decoder.get(), frame.data(), samples.data(), 0);
    storeSamples(wave.data() + kWaveHeaderSize + i * kSampleBytes, samples.data());
  }
  return wave;
}

size_t pcmFrameBytes(int32_t channels, int32_t bitsPerSample) {
  // E.g. 2 channels of 16 bits need 2 × 2 × 160 = 640 bytes a frame, and 8-bit mono needs 160.
  if ((channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16)) return 0;
  return static_cast<size_t>(channels) * static_cast<size_t>(bitsPerSample / 8) * kAmrFrameSamples;
}

size_t readPcmFrame(std::span<int16_t, kAmrFrameSamples> out, platform::ByteView bytes, int32_t channels,
                    int32_t bitsPerSample) {
  const size_t needed = pcmFrameBytes(channels, bitsPerSample);
  if (needed == 0 || bytes.size() < needed) return 0;
  const uint8_t* in = bytes.data();
  if (bitsPerSample == 8) {
    // Unsigned 8-bit samples; of a stereo pair the first is taken.
    const size_t step = static_cast<size_t>(channels);
    // Each unsigned byte is scaled by 128; e.g. 255 becomes 32640 and 0 stays 0.
    for (size_t i = 0; i < kAmrFrameSamples; ++i) out[i] = static_cast<int16_t>(in[i * step] << 7);
  } else if (channels == 1) {
    for (size_t i = 0; i < kAmrFrameSamples; ++i) out[i] = readLittleEndian16(in + 2 * i);
  } else {
    // The pair's average, summed in a wider type so that loud samples do not wrap.
    for (size_t i = 0; i < kAmrFrameSamples; ++i) {
      const int32_t sum = int32_t{readLittleEndian16(in + 4 * i)} + int32_t{readLittleEndian16(in + 4 * i + 2)};
      // E.g. 30000 and 30000 sum to 60000, which halves to 30000. The arithmetic shift rounds odd
      // negative sums down.
      out[i] = static_cast<int16_t>(sum >> 1);
    }
  }
  return needed;
}

std::optional<platform::Data> amrDataFromPcmData(platform::ByteView bytes, int32_t channels, int32_t bitsPerSample) {
  const size_t frameBytes = pcmFrameBytes(channels, bitsPerSample);
  if (frameBytes == 0) {
    TWYN_LOG_WARN("pcm: {} channels of {} bits are not supported", channels, bitsPerSample);
    return std::nullopt;
  }
  // Integer division drops a trailing partial frame. E.g. 1000 bytes of 16-bit mono at 320 a frame
  // make 3 frames, and 40 bytes go unused.
  const size_t frames = bytes.size() / frameBytes;
  if (frames > kMaxVoiceFrames) {
    TWYN_LOG_WARN("pcm: {} frames exceed {}, not converted", frames, kMaxVoiceFrames);
    return std::nullopt;
  }
  platform::Data amr;
  // No encoded frame is larger than 32 bytes, so the vector does not have to grow again.
  amr.reserve(kAmrMagicSize + frames * kAmrMaxFrameSize);
  amr.insert(amr.end(), kAmrMagic, kAmrMagic + kAmrMagicSize);

  // The argument 0 turns discontinuous transmission off.
  std::unique_ptr<void, EncoderClose> encoder(Encoder_Interface_init(0));
  if (!encoder) return std::nullopt;
  std::array<int16_t, kAmrFrameSamples> samples{};
  std::array<uint8_t, kAmrMaxFrameSize> frame{};
  for (size_t i = 0; i < frames; ++i) {
    // Each slice is exactly frameBytes long and the layout was already accepted, so this read
    // always fills `samples`.
    readPcmFrame(samples, bytes.subspan(i * frameBytes, frameBytes), channels, bitsPerSample);
    const int written = Encoder_Interface_Encode(encoder.get(), MR122, samples.data(), frame.data(), 0);
    // Only positive results are appended, clamped to the 32-byte buffer.
    if (written > 0) amr.insert(amr.end(), frame.begin(), frame.begin() + std::min<size_t>(written, frame.size()));
  }
  return amr;
}

std::optional<size_t> cafDataChunkOffset(platform::ByteView bytes) {
  // Non-CAF input gives offset 0, so the whole input is encoded as PCM.
  if (!hasPrefix(bytes, 0, "caff", 4)) return 0;
  static constexpr const char* kChunkTypes[] = {"desc", "free", "data"};
  size_t position = kCafFileHeaderSize;
  for (size_t i = 0; i < 3; ++i) {
    if (position > bytes.size() || bytes.size() - position < kCafChunkHeaderSize) {
      TWYN_LOG_WARN("caf: chunk header at {} beyond the {} bytes", position, bytes.size());
      return std::nullopt;
    }
    // Any other chunk order also gives 0, which again means the whole input, not an error.
    if (!hasPrefix(bytes, position, kChunkTypes[i], 4)) return 0;
    const uint64_t chunkSize = readBigEndian64(bytes.data() + position + 4);
    if (chunkSize == 0) return 0;
    const size_t payload = position + kCafChunkHeaderSize;
    // The "data" chunk's declared size is not compared with the input; its payload simply runs to
    // the end.
    if (i == 2) return payload;
    // E.g. a "desc" chunk at 8 with size 32 has its payload at 20, so the "free" chunk is expected
    // at 52.
    if (chunkSize > bytes.size() - payload) {
      TWYN_LOG_WARN("caf: chunk of {} bytes at {} beyond the {} bytes", chunkSize, position, bytes.size());
      return std::nullopt;
    }
    position = payload + static_cast<size_t>(chunkSize);
  }
  return 0;
}

std::optional<platform::Data> amrDataFromCafData(platform::ByteView bytes, int32_t channels, int32_t bitsPerSample) {
  if (bytes.empty()) return std::nullopt;
  const std::optional<size_t> offset = cafDataChunkOffset(bytes);
  // An offset at or past the end means a "data" header with no bytes after it.
  if (!offset || *offset >= bytes.size()) return std::nullopt;
  return amrDataFromPcmData(bytes.subspan(*offset), channels, bitsPerSample);
}
