/*
 * Holds the process-wide sink behind a mutex and implements the capturing sink, which appends
 * every write to one buffer. sink() returns a copy of the pointer, null until a sink is set, so a
 * caller keeps its sink alive even if another thread replaces it.
 */
#include "platform/media/AudioOutput.h"

namespace platform {

namespace {
std::mutex gSinkMutex;
std::shared_ptr<AudioSink> gSink;
}  // namespace

std::shared_ptr<AudioSink> AudioOutput::sink() {
  std::lock_guard lock(gSinkMutex);
  return gSink;
}

void AudioOutput::setSink(std::shared_ptr<AudioSink> sink) {
  std::lock_guard lock(gSinkMutex);
  gSink = std::move(sink);
}

void CapturingAudioSink::write(const void*, double sampleRate, int32_t channels, std::span<const int16_t> samples) {
  std::lock_guard lock(mutex_);
  // Rate and channels reflect only the latest write; the player pointer is ignored.
  sampleRate_ = sampleRate;
  channels_ = channels;
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

std::vector<int16_t> CapturingAudioSink::samples() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

double CapturingAudioSink::sampleRate() const {
  std::lock_guard lock(mutex_);
  return sampleRate_;
}

int32_t CapturingAudioSink::channels() const {
  std::lock_guard lock(mutex_);
  return channels_;
}

}  // namespace platform
