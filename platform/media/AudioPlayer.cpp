/*
 * Plays decoded PCM by bookkeeping against the clock. play() anchors a frame count to a clock
 * reading, and catchUp() works out from the elapsed time how many frames are due, hands them to
 * the current sink scaled by volume, and advances playedFrames_. A main-run-loop timer set up by
 * scheduleTick calls tick, which calls catchUp and ends playback once all loops are handed out.
 * Position-dependent operations call catchUp first so that earlier frames are settled.
 */
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"

namespace platform {

std::shared_ptr<AudioPlayer> AudioPlayer::make(Data data, std::string path, ErrorInfo* error) {
  auto player = std::make_shared<AudioPlayer>();
  std::string why;
  player->pcm_ = AudioFile::decode(data, &why);
  if (player->pcm_ && player->pcm_->frameCount() == 0) player->pcm_->samples.clear();
  if (!player->pcm_ && error) *error = ErrorInfo{kErrorDomain, kUnsupportedFormatError, why};
  player->data_ = std::move(data);
  player->path_ = std::move(path);
  std::weak_ptr<AudioPlayer> weak = player;
  // The listener holds only a weak pointer, and the destructor removes the token, so the session
  // neither keeps the player alive nor calls a destroyed one.
  player->interruptionToken_ = AudioSession::sharedInstance().addInterruptionListener([weak](bool began) {
    if (auto p = weak.lock()) p->interruption(began);
  });
  return player;
}

std::shared_ptr<AudioPlayer> AudioPlayer::createWithData(ByteView data, ErrorInfo* error) {
  return make(Data(data.begin(), data.end()), "", error);
}

std::shared_ptr<AudioPlayer> AudioPlayer::createWithContentsOfFile(const std::string& path, ErrorInfo* error) {
  auto attrs = FileManager::attributesOfItem(path);
  if (attrs && attrs->size > AudioFile::kMaxFileBytes) {
    if (error) *error = ErrorInfo{kErrorDomain, kUnsupportedFormatError, "file too large"};
    // This still returns a player with no PCM; passing nullptr stops make from overwriting the
    // error already set.
    return make(Data(), path, nullptr);
  }
  std::string why;
  auto bytes = FileManager::contentsAtPath(path, &why);
  if (!bytes) {
    if (error) *error = ErrorInfo{"NSCocoaErrorDomain", 260, "The file could not be opened: " + why};
    return make(Data(), path, nullptr);
  }
  return make(std::move(*bytes), path, error);
}

AudioPlayer::~AudioPlayer() {
  if (timer_) timer_->invalidate();
  if (interruptionToken_) AudioSession::sharedInstance().removeInterruptionListener(interruptionToken_);
}

bool AudioPlayer::prepareToPlay() {
  prepared_ = pcm_.has_value();
  return prepared_;
}

int64_t AudioPlayer::totalFrames() const {
  if (numberOfLoops_ < 0) return std::numeric_limits<int64_t>::max();
  // Only reached when pcm_ is set. 1000 frames with 2 loops give 3000, and any negative loop count
  // counts as for ever.
  return pcm_->frameCount() * (numberOfLoops_ + 1);
}

bool AudioPlayer::play() {
  if (!prepareToPlay()) return false;
  if (playing_) return true;
  if (playedFrames_ >= totalFrames()) playedFrames_ = 0;
  playing_ = true;
  interrupted_ = false;
  anchorFrames_ = playedFrames_;
  anchorTime_ = Clock::now();
  scheduleTick();
  return true;
}

void AudioPlayer::pause() {
  if (!playing_) return;
  catchUp();
  halt();
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::halt() {
  playing_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void AudioPlayer::setVolume(float v) {
  if (playing_) catchUp();
  volume_ = std::clamp(v, 0.0f, 1.0f);
}

double AudioPlayer::currentTime() {
  if (!pcm_ || pcm_->frameCount() == 0) return 0;
  if (playing_) catchUp();
  const int64_t frames = pcm_->frameCount();
  // Position within the current loop: at 1000 Hz with 1000 frames, 2500 played of 3000 gives 0.5
  // s, and a finished sound reports 0.
  const int64_t within = playedFrames_ >= totalFrames() ? 0 : playedFrames_ % frames;
  return static_cast<double>(within) / pcm_->sampleRate;
}

void AudioPlayer::setCurrentTime(double t) {
  if (!pcm_ || pcm_->frameCount() == 0) return;
  if (playing_) catchUp();
  const int64_t frames = pcm_->frameCount();
  const int64_t loopStart = playedFrames_ >= totalFrames() ? 0 : playedFrames_ - playedFrames_ % frames;
  // Seeks only within the current loop, with the target frame clamped to 0..frames: if 2500 frames
  // have been played, t = 0.2 at 1000 Hz lands at frame 2200.
  const int64_t to = std::clamp<int64_t>(static_cast<int64_t>(std::max(0.0, t) * pcm_->sampleRate), 0, frames);
  playedFrames_ = loopStart + to;
  anchorFrames_ = playedFrames_;
  anchorTime_ = Clock::now();
  if (playing_) scheduleTick();
}

void AudioPlayer::catchUp() {
  const int64_t frames = pcm_->frameCount();
  if (frames == 0) return;
  const double elapsed = toSeconds(Clock::now() - anchorTime_);
  // The 1e-3 margin keeps an elapsed time that falls a hair short of a whole frame from losing
  // that frame; due is capped at the end of the last loop.
  const int64_t due = std::min(totalFrames(), anchorFrames_ + static_cast<int64_t>(elapsed * pcm_->sampleRate + 1e-3));
  if (due <= playedFrames_) return;
  auto sink = AudioOutput::sink();
  const int32_t ch = pcm_->channels;
  std::vector<int16_t> out;
  if (sink) out.reserve(static_cast<size_t>(due - playedFrames_) * static_cast<size_t>(ch));
  while (playedFrames_ < due) {
    const int64_t at = playedFrames_ % frames;
    // Copies only up to the end of the sound before wrapping: with 1000 frames, 900 played and
    // 1300 due, it hands out 100 frames and then 300 from frame 0.
    const int64_t n = std::min(due - playedFrames_, frames - at);
    if (sink) {
      for (int64_t i = at * ch; i < (at + n) * ch; i++)
        out.push_back(static_cast<int16_t>(std::lround(pcm_->samples[static_cast<size_t>(i)] * volume_)));
    }
    // The position advances even with no sink installed, so timing does not depend on a listener.
    playedFrames_ += n;
  }
  if (sink) sink->write(this, pcm_->sampleRate, ch, out);
}

void AudioPlayer::scheduleTick() {
  if (timer_) timer_->invalidate();
  // The next tick comes at the end of the sound when that is sooner than a tick away.
  double next = kTickSeconds;
  if (totalFrames() != std::numeric_limits<int64_t>::max()) {
    // With 30 frames left at 1000 Hz, the next tick comes after 0.03 s instead of 0.05 s.
    const double endAt = static_cast<double>(totalFrames() - anchorFrames_) / pcm_->sampleRate;
    const double now = toSeconds(Clock::now() - anchorTime_);
    // At least one frame ahead, so that rounding can never make a tick that is due at once.
    next = std::clamp(endAt - now, 1 / pcm_->sampleRate, kTickSeconds);
  }
  std::weak_ptr<AudioPlayer> weak = weak_from_this();
  timer_ = Timer::scheduled(seconds(next), false, [weak] {
    if (auto p = weak.lock()) p->tick();
  }, RunLoop::main());
}

void AudioPlayer::tick() {
  if (!playing_) return;
  catchUp();
  if (playedFrames_ < totalFrames()) {
    scheduleTick();
    return;
  }
  halt();
  // Keeps the player alive through the callback, even if the delegate drops the last reference.
  auto self = shared_from_this();
  if (auto d = delegate()) d->audioPlayerDidFinishPlaying(*this, true);
}

void AudioPlayer::interruption(bool began) {
  auto self = shared_from_this();
  if (began) {
    if (!playing_) return;
    pause();
    interrupted_ = true;
    if (auto d = delegate()) d->audioPlayerBeginInterruption(*this);
  } else if (interrupted_) {
    interrupted_ = false;
    if (auto d = delegate()) d->audioPlayerEndInterruption(*this);
  }
}

}  // namespace platform
