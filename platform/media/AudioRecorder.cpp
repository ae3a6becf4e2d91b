/*
 * Records mono 16-bit samples pulled on demand from the audio input, timed by the clock instead of
 * a capture thread. create checks the settings. start stores an anchor frame count and time and
 * schedules a one-shot timer on the main run loop for the limit. catchUp pulls every sample due
 * since the anchor whenever pause, finish, currentTime or updateMeters asks. finish writes the
 * file through writeFile and tells the delegate; anchorFrames_ also marks state, zero meaning the
 * next start begins a fresh recording and non-zero meaning a paused one resumes.
 */
#include "platform/media/AudioRecorder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioInput.h"

namespace platform {

namespace {

// Every settings refusal from create is reported through this one error, with the reason as its
// message.
ErrorInfo formatError(const std::string& why) { return ErrorInfo{"NSOSStatusErrorDomain", 1718449215, why}; }

// Turns an RMS or peak sample magnitude into decibels against full 16-bit scale, floored at
// kMinPower. For example 3276.7 gives 20*log10(0.1) = -20 dB, and 0 returns kMinPower at once
// because log10 of zero is undefined.
float powerDb(double level) {
  if (level <= 0) return AudioRecorder::kMinPower;
  return std::max(AudioRecorder::kMinPower, static_cast<float>(20 * std::log10(level / 32767.0)));
}

}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::create(const std::string& path, const Value& settings,
                                                     ErrorInfo* error) {
  // Fills *error only when the caller passed one, and returns null so that create yields no
  // recorder.
  auto refuse = [&](const std::string& why) -> std::shared_ptr<AudioRecorder> {
    if (error) *error = formatError(why);
    return nullptr;
  };
  // A missing key, a null value or settings that are not a dictionary all count as absent, leaving
  // the member defaults in place.
  auto setting = [&](const char* key) -> const Value* {
    if (!settings.isDictionary()) return nullptr;
    const Value& v = settings[key];
    return v.isNull() ? nullptr : &v;
  };
  auto recorder = std::make_shared<AudioRecorder>();
  recorder->path_ = path;
  if (auto v = setting(kFormatIDKey); v && v->int64Value() != kAudioFormatLinearPCM)
    return refuse("only linear PCM is recorded");
  if (auto v = setting(kSampleRateKey)) recorder->sampleRate_ = v->doubleValue();
  if (auto v = setting(kNumberOfChannelsKey)) recorder->channels_ = static_cast<int32_t>(v->int64Value());
  if (auto v = setting(kLinearPCMBitDepthKey); v && v->int64Value() != 16) return refuse("only 16-bit samples");
  if (auto v = setting(kLinearPCMIsBigEndianKey); v && v->boolValue()) return refuse("only little-endian samples");
  if (auto v = setting(kLinearPCMIsFloatKey); v && v->boolValue()) return refuse("only integer samples");
  // Written as a negated range so that a NaN sample rate, which fails both comparisons, is refused
  // too.
  if (!(recorder->sampleRate_ >= 1 && recorder->sampleRate_ <= 48000)) return refuse("unsupported sample rate");
  if (recorder->channels_ < 1 || recorder->channels_ > 2) return refuse("unsupported channel count");
  return recorder;
}

AudioRecorder::~AudioRecorder() {
  if (limitTimer_) limitTimer_->invalidate();
}

bool AudioRecorder::writeFile() {
  PcmBuffer pcm;
  pcm.sampleRate = sampleRate_;
  pcm.channels = channels_;
  // samples_ holds one value per frame and the file stores it once per channel, so a stereo
  // recording has identical left and right samples.
  pcm.samples.reserve(samples_.size() * static_cast<size_t>(channels_));
  for (int16_t s : samples_)
    for (int32_t c = 0; c < channels_; c++) pcm.samples.push_back(s);
  const auto folder = std::filesystem::path(path_).parent_path().string();
  // Creates the parent folder when it is missing; a bare file name has an empty parent and skips
  // this step.
  if (!folder.empty() && !FileManager::fileExists(folder)) FileManager::createDirectory(folder);
  return FileManager::writeAtomically(path_, AudioFile::cafData(pcm));
}

bool AudioRecorder::prepareToRecord() {
  // While recording, the file already exists and samples_ must not be cleared.
  if (recording_) return true;
  samples_.clear();
  return writeFile();
}

bool AudioRecorder::record() { return start(kMaxRecordingSeconds); }

bool AudioRecorder::recordForDuration(double duration) {
  if (!(duration > 0)) return false;
  // Rejects zero, negative and NaN durations; longer ones are clamped to kMaxRecordingSeconds.
  return start(std::min(duration, kMaxRecordingSeconds));
}

bool AudioRecorder::start(double limit) {
  if (recording_) return true;
  // A paused recording goes on; a finished one starts over.
  if (anchorFrames_ == 0 && !prepareToRecord()) return false;
  recording_ = true;
  limitSeconds_ = limit;
  // catchUp counts due frames from this anchor; after a pause it is the number of frames already
  // kept.
  anchorFrames_ = static_cast<int64_t>(samples_.size());
  anchorTime_ = Clock::now();
  // The timer covers only what is left of the limit: a 10 s limit with 16000 frames kept at 8000
  // Hz leaves 8 s.
  const double left = limit - static_cast<double>(anchorFrames_) / sampleRate_;
  // The timer holds only a weak reference, so a scheduled timer does not keep a discarded recorder
  // alive.
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  limitTimer_ = Timer::scheduled(seconds(std::max(0.0, left)), false, [weak] {
    if (auto r = weak.lock()) r->finish(true);
  }, RunLoop::main());
  return true;
}

void AudioRecorder::catchUp() {
  if (!recording_) return;
  const double elapsed = toSeconds(Clock::now() - anchorTime_);
  // The 1e-3 offset keeps products such as 0.3 * 8000, which can land a hair below a whole number,
  // from losing a frame when truncated.
  const auto limitFrames = static_cast<int64_t>(limitSeconds_ * sampleRate_ + 1e-3);
  // Due frames never pass the limit, so a late timer cannot record beyond it; a 2 s limit at 8000
  // Hz caps at 16000 frames.
  const int64_t due = std::min(limitFrames, anchorFrames_ + static_cast<int64_t>(elapsed * sampleRate_ + 1e-3));
  auto source = AudioInput::source();
  // Samples are asked of the input by absolute frame index, so a resumed recording continues from
  // the next index.
  for (auto i = static_cast<int64_t>(samples_.size()); i < due; i++) samples_.push_back(source->sample(i, sampleRate_));
}

void AudioRecorder::pause() {
  if (!recording_) return;
  catchUp();
  recording_ = false;
  if (limitTimer_) limitTimer_->invalidate();
  // Keeps anchorFrames_ non-zero so that record() goes on.
  anchorFrames_ = std::max<int64_t>(1, static_cast<int64_t>(samples_.size()));
}

void AudioRecorder::stop() {
  // Returns early only when neither recording nor paused; a paused recorder still finishes and
  // writes its file.
  if (!recording_ && anchorFrames_ == 0) return;
  finish(false);
}

void AudioRecorder::finish(bool fromTimer) {
  catchUp();
  recording_ = false;
  // Resetting the anchor makes the next record() start over with an empty file.
  anchorFrames_ = 0;
  if (limitTimer_) limitTimer_->invalidate();
  limitTimer_.reset();
  const bool ok = writeFile();
  // The captured pointer keeps the recorder alive until the delegate has been told, even if the
  // caller drops it.
  auto self = shared_from_this();
  auto tell = [self, ok] {
    if (auto d = self->delegate()) d->audioRecorderDidFinishRecording(*self, ok);
  };
  // The end comes to the delegate after the caller of stop() has finished what it was doing.
  if (fromTimer) {
    // The timer callback runs on the main run loop outside any caller's work, so the delegate is
    // told at once.
    tell();
  } else {
    DispatchQueue::main()->async(tell);
  }
}

bool AudioRecorder::deleteRecording() {
  if (recording_) return false;
  return FileManager::removeItem(path_);
}

double AudioRecorder::currentTime() {
  // Reports 0 when paused or stopped, not the length kept.
  if (!recording_) return 0;
  catchUp();
  return static_cast<double>(samples_.size()) / sampleRate_;
}

void AudioRecorder::updateMeters() {
  if (!metering_) return;
  catchUp();
  // A tenth of a second of frames, for example 800 at 8000 Hz.
  const auto window = static_cast<size_t>(sampleRate_ / 10);
  size_t from = std::min(meteredUpTo_, samples_.size());
  // When fewer than a window of new samples arrived, the start moves back to cover the last
  // window, or every sample when there are fewer. With 300 new of 5000 at 8000 Hz, samples 4200 to
  // 4999 are measured.
  if (samples_.size() - from < window) from = samples_.size() > window ? samples_.size() - window : 0;
  double sumSquares = 0;
  int peak = 0;
  for (size_t i = from; i < samples_.size(); i++) {
    const int s = samples_[i];
    sumSquares += static_cast<double>(s) * s;
    peak = std::max(peak, std::abs(s));
  }
  const size_t n = samples_.size() - from;
  // With no samples at all the average is kMinPower, avoiding a division by zero.
  average_ = n ? powerDb(std::sqrt(sumSquares / static_cast<double>(n))) : kMinPower;
  peak_ = powerDb(peak);
  // The next update starts here, so each update measures only fresh samples beyond the minimum
  // window.
  meteredUpTo_ = samples_.size();
}

float AudioRecorder::averagePowerForChannel(int32_t channel) const {
  // Every valid channel reports the same mono level; a channel out of range, or metering off,
  // gives kMinPower.
  return channel >= 0 && channel < channels_ && metering_ ? average_ : kMinPower;
}

float AudioRecorder::peakPowerForChannel(int32_t channel) const {
  return channel >= 0 && channel < channels_ && metering_ ? peak_ : kMinPower;
}

}  // namespace platform
