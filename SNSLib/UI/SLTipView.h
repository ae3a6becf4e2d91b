#pragma once
// SLTipView: the transient tip every screen shows over its own view: a short text that closes by
// itself, or a spinner (with a text) closed by the caller when its request answers. The tip lays
// itself out from its content, fades out when closed and never closes sooner than minShowTime
// after it appeared.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class SLTipView : public platform::View {
 public:
  // Layouts.
  static constexpr int32_t kModeText = 0;
  static constexpr int32_t kModeLoading = 1;
  static constexpr int32_t kModeLoadingText = 2;
  static constexpr int32_t kModeFinish = 3;

  static constexpr double kMargin = 12;
  static constexpr double kMinInnerWidth = 100;
  static constexpr double kMinInnerHeight = 20;
  static constexpr double kGap = 10;
  static constexpr double kFontSize = 14;
  static constexpr double kFinishFontSize = 20;
  static constexpr double kFinishIconSize = 35;
  static constexpr double kPanelAlpha = 0.8;
  static constexpr double kCornerRadius = 12;
  static constexpr double kFadeDuration = 0.5;
  static constexpr double kDefaultDuration = 2.0;
  static constexpr double kDefaultMinShowTime = 0.5;

  // Every field zero or empty (duration 0, minimum show time 0, mode 0).
  SLTipView();
  // The tip with its defaults (duration 2 s, minimum show time 0.5 s) and the mode chosen from the
  // message and the spinner flag. The parent is not kept alive by the tip.
  static std::shared_ptr<SLTipView> create(std::optional<std::string> message, bool showLoading,
                                           const std::shared_ptr<platform::View>& parentView, bool autoClose);

  // Lays out and adds the tip to its parent; with autoClose, closes itself after `duration`.
  void show();
  // Closes now, or once minShowTime has passed since show(); nothing when not showing. May be
  // called from any thread.
  void close();
  // Takes the tip off its parent and drops its message, subviews and start time.
  void removeFromSuperview() override;

  const std::optional<std::string>& message() const { return message_; }
  // Replaces the text; a label already made shows it at once (no new layout).
  void setMessage(std::optional<std::string> message);
  bool showLoading() const { return showLoading_; }
  void setShowLoading(bool v) { showLoading_ = v; }
  std::shared_ptr<platform::View> parentView() const { return parentView_.lock(); }
  void setParentView(const std::shared_ptr<platform::View>& parent) { parentView_ = parent; }
  bool autoClose() const { return autoClose_; }
  void setAutoClose(bool v) { autoClose_ = v; }
  double duration() const { return duration_; }
  void setDuration(double d) { duration_ = d; }
  double minShowTime() const { return minShowTime_; }
  void setMinShowTime(double t) { minShowTime_ = t; }
  bool needsMask() const { return needsMask_; }
  void setNeedsMask(bool v) { needsMask_ = v; }
  bool customCenter() const { return customCenter_; }
  void setCustomCenter(bool v) { customCenter_ = v; }
  platform::Point centerPoint() const { return centerPoint_; }
  void setCenterPoint(platform::Point p) { centerPoint_ = p; }
  int32_t mode() const { return mode_; }
  void setMode(int32_t m) { mode_ = m; }
  bool showFinish() const { return showFinish_; }
  void setShowFinish(bool v) { showFinish_ = v; }
  bool isFail() const { return isFail_; }
  void setIsFail(bool v) { isFail_ = v; }
  bool isShowing() const { return isShowing_; }
  const std::optional<platform::Date>& showStartedTime() const { return showStartedTime_; }

  const std::shared_ptr<platform::View>& backgroundView() const { return backgroundView_; }
  const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
  const std::shared_ptr<platform::Label>& messageLabel() const { return messageLabel_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
  const std::shared_ptr<platform::ImageView>& finishImageView() const { return finishImageView_; }

 private:
  void autoDetermineMode();
  void createSubviews();
  void doClose();
  std::shared_ptr<SLTipView> self();

  std::optional<std::string> message_;
  bool showLoading_ = false;
  std::weak_ptr<platform::View> parentView_;
  bool autoClose_ = false;
  double duration_ = 0;
  double minShowTime_ = 0;
  bool needsMask_ = false;
  bool customCenter_ = false;
  platform::Point centerPoint_{0, 0};
  int32_t mode_ = kModeText;
  bool showFinish_ = false;
  bool isFail_ = false;
  bool isShowing_ = false;
  std::optional<platform::Date> showStartedTime_;

  std::shared_ptr<platform::View> backgroundView_;
  std::shared_ptr<platform::View> contentView_;
  std::shared_ptr<platform::Label> messageLabel_;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
  std::shared_ptr<platform::ImageView> finishImageView_;
};
