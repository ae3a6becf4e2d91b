#pragma once
// What the microphone hears: one process-wide source chosen by a test or the host. The recorder
// asks it for mono 16-bit samples at its own rate, by position from the start of a recording.
// Sources: silence (the default), a sine tone, or the sound of a WAV/CAF file (its channels mixed,
// taken at the nearest sample, silence after its end).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/AudioFile.h"

namespace platform {

class AudioInputSource {
 public:
  virtual ~AudioInputSource() = default;
  // Sample `index` of a recording made at `sampleRate`.
  virtual int16_t sample(int64_t index, double sampleRate) = 0;

  static std::shared_ptr<AudioInputSource> silence();
  static std::shared_ptr<AudioInputSource> tone(double frequency, int16_t amplitude);
  // Absent when the bytes are not a playable CAF or WAV file.
  static std::shared_ptr<AudioInputSource> fromFileData(ByteView bytes);
  static std::shared_ptr<AudioInputSource> fromPcm(PcmBuffer pcm);
};

class AudioInput {
 public:
  static std::shared_ptr<AudioInputSource> source();
  static void setSource(std::shared_ptr<AudioInputSource> source);
  static void resetForTesting() { setSource(nullptr); }
};

}  // namespace platform
