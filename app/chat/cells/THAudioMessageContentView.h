#pragma once
// THAudioMessageContentView: a voice message's content: the voice icon on the bubble's inner side
// and the duration ("%d''", whole seconds rounded up) beside it. Its width grows with the
// duration, 90 at 0 s to kMaxWidth at 20 s and more.

#include <memory>

#include "platform/ui/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class THAudioMessageContentView : public platform::View {
 public:
  static constexpr const char* kInterfaceFile = "THAudioMessageCellFactory";
  static constexpr double kHeight = 33;
  static constexpr double kMaxWidth = 200;
  // The longest duration the label shows, in seconds.
  static constexpr double kMaxLabelSeconds = 1e6;

  THAudioMessageContentView();

  std::shared_ptr<platform::ImageView> voiceIcon;
  std::shared_ptr<platform::Label> durationLabel;

  void setDuration(double seconds);
  // Own message (right side): icon at the right edge, label right-aligned to its left; the
  // partner's: icon at the left edge, label left-aligned after it.
  void setIsOwner(bool owner);
  // The width for a duration.
  static double widthForDuration(double seconds);
};
