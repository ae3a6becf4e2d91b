#pragma once
// THFavorMessageAudioView: a voice favourite's bubble: a button as wide as the voice is long (60
// points and 6 more per second, at most 180), the sound waves and the length in whole seconds.
// A tap posts kRequestToPlayNotification with the row's index.

#include <memory>
#include <optional>

#include "platform/ui/IndexPath.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

class THFavorMessageAudioView : public platform::View {
 public:
  static constexpr const char* kRequestToPlayNotification = "__THFavorMessageCellRequestToPlayAudio";
  static constexpr double kHeight = 37;
  static constexpr double kMaxWidth = 180;
  static constexpr int64_t kTagVoiceButton = 710;
  static constexpr int64_t kTagDuration = 711;

  THFavorMessageAudioView();
  std::string className() const override { return "THFavorMessageAudioView"; }

  // The bubble's width for a voice of d seconds.
  static double widthForDuration(double seconds);
  // The label's text: the seconds rounded up.
  static std::string durationText(double seconds);

  void setDuration(double seconds);
  void handleVoiceBtnTapped();
  void setIndexPath(const platform::IndexPath& path) { indexPath_ = path; }
  const std::optional<platform::IndexPath>& indexPath() const { return indexPath_; }

  const std::shared_ptr<platform::Label>& durationLabel() const { return durationLabel_; }
  const std::shared_ptr<platform::ImageView>& voiceIcon() const { return voiceIcon_; }
  const std::shared_ptr<platform::Button>& voiceBtn() const { return voiceBtn_; }

 private:
  std::shared_ptr<platform::Label> durationLabel_;
  std::shared_ptr<platform::ImageView> voiceIcon_;
  std::shared_ptr<platform::Button> voiceBtn_;
  std::optional<platform::IndexPath> indexPath_;
};
