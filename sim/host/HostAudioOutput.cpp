/*
 * Captures the app's audio as a list of sound lengths and reports them with the audio session's
 * route and category. install() makes a fresh sink and hands it to AudioOutput. write() takes the
 * mutex on every call, and state() reads a copy taken under it.
 */
#include "sim/host/HostAudioOutput.h"

#include <deque>
#include <memory>
#include <mutex>

#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"

namespace {

class HostAudioSink : public platform::AudioSink {
 public:
  void write(const void* player, double sampleRate, int32_t channels, std::span<const int16_t> samples) override {
    std::lock_guard lock(mutex_);
    // A new sound starts on the first write or when a different player writes; writes from players
    // A, A, B, A give three sounds. The deque is capped at kMaxSounds by dropping the front.
    if (sounds_.empty() || player != lastPlayer_) {
      sounds_.push_back(0);
      if (sounds_.size() > HostAudioOutput::kMaxSounds) sounds_.pop_front();
      lastPlayer_ = player;
    }
    // Seconds are samples divided by channels and rate: 88200 samples at 2 channels and 44100 Hz
    // add 1.0 s. A write with no rate or channels still starts a sound but adds nothing.
    if (sampleRate > 0 && channels > 0) sounds_.back() += static_cast<double>(samples.size()) / channels / sampleRate;
  }
  std::deque<double> lengths() const {
    std::lock_guard lock(mutex_);
    return sounds_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<double> sounds_;
  const void* lastPlayer_ = nullptr;
};

std::shared_ptr<HostAudioSink>& hostAudioSink() {
  static std::shared_ptr<HostAudioSink> sink;
  return sink;
}

}  // namespace

void HostAudioOutput::install() {
  hostAudioSink() = std::make_shared<HostAudioSink>();
  platform::AudioOutput::setSink(hostAudioSink());
}

platform::Value HostAudioOutput::state() {
  using platform::Value;
  Value out = Value::emptyDictionary();
  Value lengths = Value::emptyArray();
  double last = 0;
  if (auto sink = hostAudioSink()) {
    for (double seconds : sink->lengths()) {
      // Milliseconds are enough to compare against.
      last = static_cast<double>(static_cast<int64_t>(seconds * 1000 + 0.5)) / 1000;
      lengths.push(last);
    }
  }
  out.set("sounds", static_cast<int64_t>(lengths.size()));
  out.set("lengths", lengths);
  out.set("seconds", last);
  auto& session = platform::AudioSession::sharedInstance();
  out.set("route", session.route() == platform::AudioSession::Route::Earpiece ? "earpiece" : "loudspeaker");
  out.set("category", session.category());
  return out;
}
