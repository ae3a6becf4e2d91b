#pragma once
// A modal choice sliding up from the bottom: an optional title, then the destructive button, the
// other buttons and the cancel button last (button indices in that order unless set otherwise).
// It shows in its own window and takes every touch while it shows. When a person taps a button the
// delegate hears actionSheetClickedButtonAtIndex, then the sheet dismisses itself: will-dismiss at
// once and did-dismiss when its 0.2-second slide ends on the platform clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class ActionSheet;
class Button;
class Label;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int64_t buttonIndex) {
    (void)sheet, (void)buttonIndex;
  }
  virtual void willPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
  virtual void didPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
  virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& sheet, int64_t buttonIndex) {
    (void)sheet, (void)buttonIndex;
  }
  virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int64_t buttonIndex) {
    (void)sheet, (void)buttonIndex;
  }
  virtual void actionSheetCancel(ActionSheet& sheet) { (void)sheet; }
};

class ActionSheet : public View {
 public:
  static constexpr double kDismissDuration = 0.2;

  ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
              std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
              std::vector<std::string> otherButtonTitles = {});

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }

  int64_t addButtonWithTitle(std::string title);
  int64_t numberOfButtons() const { return static_cast<int64_t>(buttonTitles_.size()); }
  std::string buttonTitleAtIndex(int64_t index) const;
  int64_t cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int64_t index) { cancelIndex_ = index; }
  int64_t destructiveButtonIndex() const { return destructiveIndex_; }
  void setDestructiveButtonIndex(int64_t index) { destructiveIndex_ = index; }
  int64_t firstOtherButtonIndex() const;

  // Shows over the view's window.
  void showInView(const std::shared_ptr<View>& view);
  bool isVisible() const { return visible_; }
  void tapButtonAtIndex(int64_t index);
  void dismissWithClickedButtonIndex(int64_t index, bool animated);

  void layoutSubviews() override;
  static std::vector<std::shared_ptr<ActionSheet>> visibleActionSheets();
  static void resetForTesting();

 protected:
  void appendDescription(std::string& line) const override;

 private:
  void rebuild();

  std::optional<std::string> title_;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::vector<std::string> buttonTitles_;
  int64_t cancelIndex_ = -1;
  int64_t destructiveIndex_ = -1;
  bool visible_ = false;
  std::weak_ptr<Window> window_;
  std::shared_ptr<Label> titleLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace platform
