#pragma once
// THMessageInputViewController: between the input bar and the chat screen. It owns the bar and
// turns what the bar reports into new chat messages (text, big emoji, quick status reply, voice,
// picture), handing each to its delegate, which sends and shows it. It records voice while the
// record button is held (at most 60 s; under 1 s gives a tip and no message), starts the picture
// flows and opens the poke screen. A plain object made by the chat screen with create(); main
// thread only.

#include <memory>
#include <optional>
#include <string>

#include "app/chat/input/THMessageInputView.h"
#include "app/photos/edit/THImageEditInstance.h"
#include "platform/media/AudioRecorder.h"

class SLTipView;
class THMessage;
namespace platform {
class Image;
class ImageView;
class Timer;
}  // namespace platform

class THMessageInputViewController;

class THMessageInputViewControllerDelegate {
 public:
  virtual ~THMessageInputViewControllerDelegate() = default;
  virtual void inputViewControllerWillChangeToFrame(THMessageInputViewController&, const platform::Rect& frame) {
    (void)frame;
  }
  virtual void inputViewControllerDidSubmitWithMessage(THMessageInputViewController&,
                                                       const std::shared_ptr<THMessage>& message) {
    (void)message;
  }
};

class THMessageInputViewController : public THMessageInputViewDelegate,
                                     public platform::AudioRecorderDelegate,
                                     public THSelectImageDelegate,
                                     public std::enable_shared_from_this<THMessageInputViewController> {
 public:
  static constexpr const char* kRecordFileName = "th_msg_audio_file.caf";
  static constexpr double kMaxRecordSeconds = 60, kMinRecordSeconds = 1, kMeterInterval = 0.1;
  static constexpr const char* kTooShortTip = "录音时间太短";
  static constexpr const char* kNoMicrophoneText = "该设备不支持录音。";
  static constexpr const char* kQuickReplyURIPrefix = "plugin://quickreply/";

  // The controller with its bar and the two recording pictures.
  static std::shared_ptr<THMessageInputViewController> create();
  THMessageInputViewController();
  ~THMessageInputViewController() override;

  std::weak_ptr<THMessageInputViewControllerDelegate> delegate;
  std::shared_ptr<THMessageInputView> msgInputView;
  std::shared_ptr<platform::ImageView> meterImageView, deleteImageView;
  std::shared_ptr<platform::AudioRecorder> recorder;
  bool isRecordSuccess = true;
  bool isRecordFinished = false;
  double recordTimePoint = 0, recordDuration = 0;
  std::shared_ptr<platform::Timer> meterTimer;
  std::shared_ptr<SLTipView> tipView;

  void addToView(const std::shared_ptr<platform::View>& view);
  platform::Rect messageInputViewFrame() const;
  void refresh();
  bool enableKeyboard() const;
  void setEnableKeyboard(bool enable);

  // The picture the photo edit flow returned (null: nothing happens).
  void didSelectImage(const std::shared_ptr<platform::Image>& image);
  // THSelectImageDelegate (a cancel does nothing)
  void didSelectImage(THImageEditInstance& flow, const std::shared_ptr<platform::Image>& image) override;

  // --- THMessageInputViewDelegate
  void messageInputViewWillChangeToFrame(THMessageInputView&, const platform::Rect& frame) override;
  void messageInputViewDidSubmitWithText(THMessageInputView&, const std::string& text) override;
  void messageInputViewDidInvokePluginURI(THMessageInputView&, const std::string& uri) override;
  void messageInputViewDidRecordBtnTouchDown(THMessageInputView&) override;
  void messageInputViewDidRecordBtnTouchUp(THMessageInputView&) override;
  void messageInputViewDidRecordBtnTouchUpOutside(THMessageInputView&) override;
  void messageInputViewDidRecordBtnMoveOut(THMessageInputView&) override;
  void messageInputViewDidRecordBtnMoveIn(THMessageInputView&) override;

  // --- AudioRecorderDelegate
  void audioRecorderDidFinishRecording(platform::AudioRecorder& recorder, bool successfully) override;

  // The level picture for a peak power in dB.
  static std::string meterImageName(float peakPower);

 private:
  std::shared_ptr<THMessage> newOwnMessage(int32_t type);
  void submit(const std::shared_ptr<THMessage>& message);
  void startPictureFlow(bool camera, bool diy, const char* event);
  void updateMeter();
  void makeVoiceMessage(double duration);
  void showTooShortTip();

  // The finger is on the record button; a recording the limit ended meanwhile waits for the lift.
  bool fingerDown_ = false;
  bool limitEnded_ = false;
  double limitedDuration_ = 0;
};
