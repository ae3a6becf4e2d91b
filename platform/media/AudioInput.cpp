/*
 * Provides three private source kinds behind factory functions, plus one mutex-guarded shared
 * pointer that AudioInput reads and replaces. source() installs a silent source lazily, so after
 * resetForTesting the next call returns silence rather than null.
 */
#include "platform/media/AudioInput.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace platform {

namespace {

class Silence : public AudioInputSource {
 public:
  int16_t sample(int64_t, double) override { return 0; }
};

class Tone : public AudioInputSource {
 public:
  Tone(double f, int16_t a) : frequency_(f), amplitude_(a) {}
  int16_t sample(int64_t index, double rate) override {
    const double t = static_cast<double>(index) / rate;
    return static_cast<int16_t>(std::lround(amplitude_ * std::sin(2 * std::numbers::pi * frequency_ * t)));
  }

 private:
  double frequency_;
  int16_t amplitude_;
};

class FromPcm : public AudioInputSource {
 public:
  explicit FromPcm(PcmBuffer pcm) : pcm_(std::move(pcm)) {}
  int16_t sample(int64_t index, double rate) override {
    // Maps the recording position to the nearest earlier file frame by the ratio of the rates:
    // index 10 at 22050 Hz from a 44100 Hz file reads frame 20.
    const auto frame = static_cast<int64_t>(static_cast<double>(index) * pcm_.sampleRate / rate);
    if (frame < 0 || frame >= pcm_.frameCount()) return 0;
    int32_t sum = 0;
    for (int32_t c = 0; c < pcm_.channels; c++) sum += pcm_.samples[static_cast<size_t>(frame * pcm_.channels + c)];
    // Channels are averaged with truncation toward zero, so stereo 3 and 4 give 3; summing in
    // int32 keeps up to kMaxChannels samples from overflowing.
    return static_cast<int16_t>(sum / pcm_.channels);
  }

 private:
  PcmBuffer pcm_;
};

std::mutex gMutex;
std::shared_ptr<AudioInputSource> gSource;

}  // namespace

std::shared_ptr<AudioInputSource> AudioInputSource::silence() { return std::make_shared<Silence>(); }

std::shared_ptr<AudioInputSource> AudioInputSource::tone(double frequency, int16_t amplitude) {
  return std::make_shared<Tone>(frequency, amplitude);
}

std::shared_ptr<AudioInputSource> AudioInputSource::fromFileData(ByteView bytes) {
  // The decode error text is dropped; callers only see a null source.
  auto pcm = AudioFile::decode(bytes);
  if (!pcm) return nullptr;
  return fromPcm(std::move(*pcm));
}

std::shared_ptr<AudioInputSource> AudioInputSource::fromPcm(PcmBuffer pcm) {
  return std::make_shared<FromPcm>(std::move(pcm));
}

std::shared_ptr<AudioInputSource> AudioInput::source() {
  std::lock_guard lock(gMutex);
  if (!gSource) gSource = AudioInputSource::silence();
  return gSource;
}

void AudioInput::setSource(std::shared_ptr<AudioInputSource> source) {
  std::lock_guard lock(gMutex);
  gSource = std::move(source);
}

}  // namespace platform
