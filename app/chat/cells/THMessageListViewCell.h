#pragma once
// THMessageListViewCell: the bubble cell of one chat message, the partner's on the left (this
// class) or the user's own on the right (THMessageListViewCellForRightSide, which differs only in
// the bubble's geometry). The cell holds the sender's portrait (a placeholder until the portrait
// manager answers), the bubble (a button whose background is the stretched bubble picture and
// whose tap posts kSelectedNotification), the failed mark (a button that posts
// kResendNotification), the sending spinner, the unread mark of voice messages, and the content
// view that a cell factory puts into the bubble.
//
// Bubble pictures are decoded and made stretchable once per name for the whole process. The cell
// claims no edit-menu action for itself, so the screen, as first responder, gets them. Main
// thread only.

#include <memory>
#include <optional>
#include <string>

#include "app/chat/cells/THMessageCell.h"
#include "app/photos/portrait/THUserPortraitManager.h"
#include "platform/ui/TableViewCell.h"

namespace platform {
class ActivityIndicatorView;
class Button;
class Image;
class ImageView;
}  // namespace platform

class THMessageListViewCell : public platform::TableViewCell,
                              public THMessageCell,
                              public THUserPortraitManagerDelegate {
 public:
  static constexpr const char* kClassName = "THMessageListViewCell";
  static constexpr const char* kSelectedNotification = "__THMessageCellSelectedNotification";
  static constexpr const char* kResendNotification = "__THMessageCellRequestToResend";
  // The bubble's and the failed mark's tags (for the host and the tester).
  static constexpr int64_t kTagBubble = 920, kTagFailedMark = 921;
  static constexpr double kCellWidth = 320;
  static constexpr double kPortraitSide = 39;
  static constexpr double kMargin = 6;
  static constexpr double kBubbleMinWidth = 60, kBubbleMinHeight = 38;
  static constexpr double kStateIconSide = 22;
  static constexpr int kBubbleCap = 30;
  static constexpr const char* kMalePlaceholder = "avatar_male.png";
  static constexpr const char* kFemalePlaceholder = "avatar_female.png";
  static constexpr const char* kFailedMarkImage = "message_failed.png";
  static constexpr const char* kUnreadMarkImage = "message_unread.png";

  // The cell as its interface file lays it out, under the reuse identifier.
  explicit THMessageListViewCell(const std::string& reuseIdentifier = kClassName);
  ~THMessageListViewCell() override;

  // Outlets.
  std::shared_ptr<platform::ImageView> portraitImgView;
  std::shared_ptr<platform::ImageView> defaultPortraitView;
  std::shared_ptr<platform::Button> messageBackgroundBtn;
  std::shared_ptr<platform::Button> stateIcon;
  std::shared_ptr<platform::ActivityIndicatorView> sendingIndicator;
  std::shared_ptr<platform::ImageView> unreadIcon;
  // Set by code.
  std::shared_ptr<platform::View> msgContentView;
  std::optional<std::string> backgroundImageName;

  // Places a content view in the bubble and lays the bubble out around it.
  virtual void setMessageContentView(const std::shared_ptr<platform::View>& view);
  void removeMessageContentView();
  platform::Rect messageContentViewFrame() const override;
  // The bubble picture; nil (or a picture that cannot be found) leaves the bubble without one.
  void setCellBackgroundImageName(const std::optional<std::string>& name);
  // sex 1 male, any other value female; own: the user's own portrait, else the partner's.
  void setSex(int32_t sex, bool isOwner);
  // 1 sending (spinner), 3 failed (failed mark), anything else neither.
  void setMessageState(int32_t state);
  void handleSelectedBtnTapped();
  void handleResendBtnTapped();
  // The chat menu's actions are the screen's, never the cell's.
  bool canPerformAction(const std::string& action) const {
    (void)action;
    return false;
  }

  // THUserPortraitManagerDelegate
  void managerDidLoadedWithPortraitImage(THUserPortraitManager& manager,
                                         const std::shared_ptr<platform::Image>& image) override;

  // The process-wide bubble pictures, by name (tests read it).
  static std::shared_ptr<platform::Image> bubbleImageNamed(const std::string& name);
  static size_t bubbleImageCacheSize();

 protected:
  // The side's bubble rule: its frame for a content of this size, and where the content goes.
  virtual platform::Rect bubbleFrameForContentSize(platform::Size size) const;
  virtual platform::Point contentOriginInBubble(const platform::Rect& bubble) const;
  virtual double stateIconXForBubble(const platform::Rect& bubble) const;
  void layoutForSide(bool rightSide);

 private:
  void wireActions();
};

class THMessageListViewCellForRightSide : public THMessageListViewCell {
 public:
  static constexpr const char* kClassName = "THMessageListViewCellForRightSide";
  explicit THMessageListViewCellForRightSide(const std::string& reuseIdentifier = kClassName);

 protected:
  platform::Rect bubbleFrameForContentSize(platform::Size size) const override;
  platform::Point contentOriginInBubble(const platform::Rect& bubble) const override;
  double stateIconXForBubble(const platform::Rect& bubble) const override;
};
