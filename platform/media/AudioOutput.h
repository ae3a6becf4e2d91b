#pragma once
// Where played sound goes: one process-wide sink that receives the players' PCM (volume applied)
// as they play. Tests install a CapturingAudioSink and read what was played; by default sound
// goes nowhere, and a host that wants to hear it installs a sink for its sound device.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Interleaved 16-bit samples from one player, in playing order.
  virtual void write(const void* player, double sampleRate, int32_t channels, std::span<const int16_t> samples) = 0;
};

class CapturingAudioSink : public AudioSink {
 public:
  void write(const void* player, double sampleRate, int32_t channels, std::span<const int16_t> samples) override;
  std::vector<int16_t> samples() const;
  double sampleRate() const;
  int32_t channels() const;

 private:
  mutable std::mutex mutex_;
  std::vector<int16_t> samples_;
  double sampleRate_ = 0;
  int32_t channels_ = 0;
};

class AudioOutput {
 public:
  static std::shared_ptr<AudioSink> sink();
  static void setSink(std::shared_ptr<AudioSink> sink);
  static void resetForTesting() { setSink(nullptr); }
};

}  // namespace platform
