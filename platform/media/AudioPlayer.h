#pragma once
// Plays a CAF or WAV file of linear PCM. Playing runs on the main run loop against the platform
// clock: the samples go to the audio output's sink as time passes, and the end of the sound (after
// its loops) is reported to the delegate on the main thread. Bytes that are neither CAF nor WAV
// still give a player, with the error filled, that refuses to prepare and to play.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/media/AudioFile.h"
#include "platform/ui/ErrorInfo.h"

namespace platform {

class AudioPlayer;
class Timer;

class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) { (void)player, (void)successfully; }
  virtual void audioPlayerBeginInterruption(AudioPlayer& player) { (void)player; }
  virtual void audioPlayerEndInterruption(AudioPlayer& player) { (void)player; }
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
 public:
  static constexpr const char* kErrorDomain = "NSOSStatusErrorDomain";
  // The format is not one the player understands ('fmt?').
  static constexpr int64_t kUnsupportedFormatError = 1718449215;
  // How often a playing sound hands samples to the sink.
  static constexpr double kTickSeconds = 0.05;

  static std::shared_ptr<AudioPlayer> createWithData(ByteView data, ErrorInfo* error = nullptr);
  static std::shared_ptr<AudioPlayer> createWithContentsOfFile(const std::string& path, ErrorInfo* error = nullptr);
  ~AudioPlayer();

  bool prepareToPlay();
  bool play();
  void pause();
  void stop();
  bool isPlaying() const { return playing_; }

  // -1 loops for ever; n plays the sound n + 1 times.
  int64_t numberOfLoops() const { return numberOfLoops_; }
  void setNumberOfLoops(int64_t n) { numberOfLoops_ = n; }
  float volume() const { return volume_; }
  void setVolume(float v);
  double duration() const { return pcm_ ? pcm_->duration() : 0; }
  double currentTime();
  void setCurrentTime(double t);
  int32_t numberOfChannels() const { return pcm_ ? pcm_->channels : 0; }
  const Data& data() const { return data_; }
  const std::string& path() const { return path_; }

  std::shared_ptr<AudioPlayerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AudioPlayerDelegate> d) { delegate_ = std::move(d); }

  AudioPlayer() = default;

 private:
  static std::shared_ptr<AudioPlayer> make(Data data, std::string path, ErrorInfo* error);
  int64_t totalFrames() const;  // all loops; -1 for ever
  void catchUp();               // hands the samples due by now to the sink
  void scheduleTick();
  void tick();
  void halt();
  void interruption(bool began);

  Data data_;
  std::string path_;
  std::optional<PcmBuffer> pcm_;
  std::weak_ptr<AudioPlayerDelegate> delegate_;
  int64_t numberOfLoops_ = 0;
  float volume_ = 1;
  bool prepared_ = false;
  bool playing_ = false;
  bool interrupted_ = false;
  int64_t playedFrames_ = 0;  // frames handed out since the start, across loops
  int64_t anchorFrames_ = 0;
  MonoTime anchorTime_{};
  std::shared_ptr<Timer> timer_;
  int interruptionToken_ = 0;
};

}  // namespace platform
