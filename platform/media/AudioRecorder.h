#pragma once
// Records linear PCM from the audio input into a CAF file ("desc", "free" and "data" chunks in
// that order, the data starting with its 4-byte edit count). Recording follows the platform clock
// on the main run loop: the samples due by now are taken from the input whenever the recorder is
// asked (meters, current time, stop). The file is written when the recording stops; the delegate
// hears of the end on the main queue, also when the maximum duration ends it.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ErrorInfo.h"

namespace platform {

class AudioRecorder;
class Timer;

class AudioRecorderDelegate {
 public:
  virtual ~AudioRecorderDelegate() = default;
  virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) {
    (void)recorder, (void)successfully;
  }
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
 public:
  // Settings keys and the one format recorded.
  static constexpr const char* kFormatIDKey = "AVFormatIDKey";
  static constexpr const char* kSampleRateKey = "AVSampleRateKey";
  static constexpr const char* kNumberOfChannelsKey = "AVNumberOfChannelsKey";
  static constexpr const char* kLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
  static constexpr const char* kLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";
  static constexpr const char* kLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
  static constexpr int64_t kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'
  // Longest recording kept when no duration is given; recording stops there.
  static constexpr double kMaxRecordingSeconds = 600;
  // Power reported for silence.
  static constexpr float kMinPower = -160;

  // Refuses settings other than 16-bit little-endian integer linear PCM at 1..48000 Hz with one or
  // two channels (absent and *error filled). Missing keys take 8000 Hz, one channel, 16 bits.
  static std::shared_ptr<AudioRecorder> create(const std::string& path, const Value& settings,
                                               ErrorInfo* error = nullptr);
  ~AudioRecorder();

  // Creates the file (and its folder); false when it cannot be written.
  bool prepareToRecord();
  bool record();
  bool recordForDuration(double duration);
  void pause();
  void stop();
  bool deleteRecording();
  bool isRecording() const { return recording_; }
  double currentTime();
  const std::string& path() const { return path_; }

  bool isMeteringEnabled() const { return metering_; }
  void setMeteringEnabled(bool on) { metering_ = on; }
  // Measures the samples taken since the last update (at least the last 1/10 s).
  void updateMeters();
  float averagePowerForChannel(int32_t channel) const;
  float peakPowerForChannel(int32_t channel) const;

  std::shared_ptr<AudioRecorderDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AudioRecorderDelegate> d) { delegate_ = std::move(d); }

  AudioRecorder() = default;

 private:
  void catchUp();
  bool start(double limit);
  void finish(bool fromTimer);
  bool writeFile();

  std::string path_;
  double sampleRate_ = 8000;
  int32_t channels_ = 1;
  std::weak_ptr<AudioRecorderDelegate> delegate_;
  bool metering_ = false;
  bool recording_ = false;
  double limitSeconds_ = kMaxRecordingSeconds;
  std::vector<int16_t> samples_;  // mono
  int64_t anchorFrames_ = 0;
  MonoTime anchorTime_{};
  size_t meteredUpTo_ = 0;
  float average_ = kMinPower;
  float peak_ = kMinPower;
  std::shared_ptr<Timer> limitTimer_;
};

}  // namespace platform
