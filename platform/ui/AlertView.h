#pragma once
// A modal alert: title, message and buttons (the cancel button first, then the others). It shows
// in its own window above everything and takes every touch while it shows. When a person taps a
// button the delegate hears alertViewClickedButtonAtIndex, then the alert dismisses itself:
// will-dismiss at once and did-dismiss when its 0.2-second fade ends on the platform clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class AlertView;
class Button;
class Label;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView& alert, int64_t buttonIndex) { (void)alert, (void)buttonIndex; }
  virtual void willPresentAlertView(AlertView& alert) { (void)alert; }
  virtual void didPresentAlertView(AlertView& alert) { (void)alert; }
  virtual void alertViewWillDismissWithButtonIndex(AlertView& alert, int64_t buttonIndex) {
    (void)alert, (void)buttonIndex;
  }
  virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, int64_t buttonIndex) {
    (void)alert, (void)buttonIndex;
  }
  virtual void alertViewCancel(AlertView& alert) { (void)alert; }
};

class AlertView : public View {
 public:
  static constexpr double kDismissDuration = 0.2;

  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
            std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
  ~AlertView() override;

  const std::string& title() const { return title_; }
  void setTitle(std::string t);
  const std::string& message() const { return message_; }
  void setMessage(std::string m);
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }

  int64_t addButtonWithTitle(std::string title);
  int64_t numberOfButtons() const { return static_cast<int64_t>(buttonTitles_.size()); }
  // Empty for an index out of range.
  std::string buttonTitleAtIndex(int64_t index) const;
  // -1 without a cancel button.
  int64_t cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int64_t index) { cancelIndex_ = index; }
  // The first button that is not the cancel button (-1 when there is none).
  int64_t firstOtherButtonIndex() const;

  void show();
  bool isVisible() const { return visible_; }
  // What tapping the button does: the delegate hears the click, then the alert dismisses.
  // Out-of-range indices are ignored.
  void tapButtonAtIndex(int64_t index);
  // Dismisses without a click (the delegate hears only will/did dismiss).
  void dismissWithClickedButtonIndex(int64_t index, bool animated);

  void layoutSubviews() override;
  // The alerts on screen, oldest first.
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
  static void resetForTesting();

 protected:
  void appendDescription(std::string& line) const override;

 private:
  void rebuild();

  std::string title_;
  std::string message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  std::vector<std::string> buttonTitles_;
  int64_t cancelIndex_ = -1;
  bool visible_ = false;
  std::weak_ptr<Window> window_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Label> messageLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace platform
