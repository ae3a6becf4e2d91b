#pragma once
// Linear PCM audio files: reading CAF and WAV (RIFF) files into samples, and writing the CAF
// layout the recorder produces ("desc", "free", "data" chunks, the data chunk starting with its
// 4-byte edit count).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace platform {

// Decoded audio: interleaved 16-bit samples.
struct PcmBuffer {
  double sampleRate = 0;
  int32_t channels = 0;
  std::vector<int16_t> samples;

  int64_t frameCount() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
  double duration() const { return sampleRate > 0 ? static_cast<double>(frameCount()) / sampleRate : 0; }
};

class AudioFile {
 public:
  // Bounds for files from outside.
  static constexpr size_t kMaxFileBytes = 64u * 1024 * 1024;
  static constexpr int32_t kMaxChannels = 8;
  static constexpr double kMaxSampleRate = 192000;
  static constexpr uint64_t kMaxChunks = 64;

  // Bytes of the "free" chunk in recordings, so that the samples start at byte 4096.
  static constexpr uint64_t kRecordingFreeBytes = 4016;

  // CAF or WAV with linear PCM (integer samples of 8, 16, 24 or 32 bits); absent for anything
  // else, with the reason in *error.
  static std::optional<PcmBuffer> decode(ByteView bytes, std::string* error = nullptr);
  static std::optional<PcmBuffer> decodeCaf(ByteView bytes, std::string* error = nullptr);
  static std::optional<PcmBuffer> decodeWav(ByteView bytes, std::string* error = nullptr);

  // A CAF file of 16-bit little-endian linear PCM in the recorder's layout.
  static Data cafData(const PcmBuffer& pcm);
  // A plain 44-byte-header WAV file of 16-bit PCM.
  static Data wavData(const PcmBuffer& pcm);
};

}  // namespace platform
