/*
 * Lays out and drives one chat message bubble row. The constructor builds the portrait, bubble
 * button, failed mark, sending spinner and unread mark with left-side geometry, and the right-side
 * subclass lays them out again with its own rules. setMessageContentView then sizes the bubble
 * around the content view and moves the marks to follow it, through three virtual rules that each
 * side supplies. Bubble pictures come from a process-wide cache, portraits arrive later through
 * the portrait manager's delegate call, and taps become notifications.
 */
#include "app/chat/cells/THMessageListViewCell.h"

#include <algorithm>
#include <map>

#include "app/chat/cells/THSpinnerView.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace {

std::map<std::string, std::shared_ptr<platform::Image>>& messageListViewCellBubbles() {
  // Never destroyed, so cached pictures last for the whole process.
  static platform::Immortal<std::map<std::string, std::shared_ptr<platform::Image>>> bubbles;
  return *bubbles;
}

}  // namespace

THMessageListViewCell::THMessageListViewCell(const std::string& reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
  using platform::Rect;
  setFrame(Rect(0, 0, kCellWidth, 60));
  setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  setBackgroundColor(platform::Color::clear());
  contentView()->setBackgroundColor(platform::Color::clear());
  defaultPortraitView = std::make_shared<platform::ImageView>(Rect(0, 0, kPortraitSide, kPortraitSide));
  portraitImgView = std::make_shared<platform::ImageView>(Rect(0, 0, kPortraitSide, kPortraitSide));
  messageBackgroundBtn = std::make_shared<platform::Button>(Rect(0, 0, kBubbleMinWidth, kBubbleMinHeight));
  stateIcon = std::make_shared<platform::Button>(Rect(0, 0, kStateIconSide, kStateIconSide));
  messageBackgroundBtn->setTag(kTagBubble);
  stateIcon->setTag(kTagFailedMark);
  stateIcon->setImage(platform::Image::imageNamed(kFailedMarkImage), platform::ControlState::Normal);
  stateIcon->setHidden(true);
  sendingIndicator = std::make_shared<THSpinnerView>(Rect(0, 0, 20, 20));
  sendingIndicator->setHidden(true);
  unreadIcon = std::make_shared<platform::ImageView>(Rect(0, 0, kStateIconSide, kStateIconSide));
  unreadIcon->setImage(platform::Image::imageNamed(kUnreadMarkImage));
  unreadIcon->setHidden(true);
  for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
           defaultPortraitView, portraitImgView, messageBackgroundBtn, stateIcon, unreadIcon, sendingIndicator}) {
    contentView()->addSubview(view);
  }
  // Virtual calls inside a base constructor use this class's versions, so this always lays out the
  // left side; a right-side cell repeats the layout in its own constructor. Left example: portrait
  // x 6, bubble x 6+39+5 = 50, failed mark x 50+60+5 = 115.
  layoutForSide(false);
  wireActions();
}

THMessageListViewCell::~THMessageListViewCell() = default;

void THMessageListViewCell::layoutForSide(bool rightSide) {
  using platform::Rect;
  const double portraitX = rightSide ? kCellWidth - kMargin - kPortraitSide : kMargin;
  portraitImgView->setFrame(Rect(portraitX, kMargin, kPortraitSide, kPortraitSide));
  defaultPortraitView->setFrame(portraitImgView->frame());
  const double bubbleX = rightSide ? portraitX - 5 - kBubbleMinWidth : portraitX + kPortraitSide + 5;
  messageBackgroundBtn->setFrame(Rect(bubbleX, kMargin, kBubbleMinWidth, kBubbleMinHeight));
  const Rect bubble = messageBackgroundBtn->frame();
  // The failed mark's y stays at margin+8 from here on; content changes move only its x.
  stateIcon->setFrame(Rect(stateIconXForBubble(bubble), kMargin + 8, kStateIconSide, kStateIconSide));
  Rect unread = stateIcon->frame();
  unread.origin.y += 4;
  unreadIcon->setFrame(unread);
  const Rect icon = stateIcon->frame();
  sendingIndicator->setCenter(platform::Point{icon.midX(), icon.midY()});
}

void THMessageListViewCell::wireActions() {
  // The buttons belong to the cell, so their actions never outlive it.
  auto* self = this;
  messageBackgroundBtn->addTarget(
      this, [self](const std::shared_ptr<platform::Control>&) { self->handleSelectedBtnTapped(); },
      platform::ControlEvents::TouchUpInside);
  stateIcon->addTarget(
      this, [self](const std::shared_ptr<platform::Control>&) { self->handleResendBtnTapped(); },
      platform::ControlEvents::TouchUpInside);
}

platform::Rect THMessageListViewCell::bubbleFrameForContentSize(platform::Size size) const {
  platform::Rect bubble = messageBackgroundBtn->frame();
  // The left bubble keeps its x and grows to the right: content 100×20 gives a bubble 109 wide and
  // 38 high, since 23 is under the minimum height.
  bubble.size.width = std::max(size.width + 9, kBubbleMinWidth);
  bubble.size.height = std::max(size.height + 3, kBubbleMinHeight);
  return bubble;
}

platform::Point THMessageListViewCell::contentOriginInBubble(const platform::Rect& bubble) const {
  return {bubble.origin.x + 8, bubble.origin.y};
}

double THMessageListViewCell::stateIconXForBubble(const platform::Rect& bubble) const {
  return bubble.origin.x + bubble.size.width + 5;
}

void THMessageListViewCell::setMessageContentView(const std::shared_ptr<platform::View>& view) {
  // The earlier content view always comes out first, so a reused cell never shows two; a null view
  // leaves the bubble at its last frame with no content.
  removeMessageContentView();
  if (!view) return;
  // The content takes no touches of its own, so taps are left to the bubble button that posts the
  // selection.
  view->setUserInteractionEnabled(false);
  const platform::Rect bubble = bubbleFrameForContentSize(view->frame().size);
  messageBackgroundBtn->setFrame(bubble);
  view->setFrame(platform::Rect(contentOriginInBubble(bubble), view->frame().size));
  platform::Rect icon = stateIcon->frame();
  icon.origin.x = stateIconXForBubble(bubble);
  stateIcon->setFrame(icon);
  // The unread mark sits 4 points below the failed mark and the spinner on its centre, as in
  // layoutForSide.
  platform::Rect unread = icon;
  unread.origin.y += 4;
  unreadIcon->setFrame(unread);
  sendingIndicator->setCenter(platform::Point{icon.midX(), icon.midY()});
  msgContentView = view;
  contentView()->addSubview(view);
}

void THMessageListViewCell::removeMessageContentView() {
  if (msgContentView) msgContentView->removeFromSuperview();
  msgContentView.reset();
}

platform::Rect THMessageListViewCell::messageContentViewFrame() const {
  return msgContentView ? msgContentView->frame() : platform::Rect();
}

std::shared_ptr<platform::Image> THMessageListViewCell::bubbleImageNamed(const std::string& name) {
  auto& bubbles = messageListViewCellBubbles();
  auto it = bubbles.find(name);
  if (it != bubbles.end()) return it->second;
  // A name with no picture returns null and adds no entry, so it is looked up again on each call.
  auto picture = platform::Image::imageNamed(name);
  if (!picture) return nullptr;
  // The stretched form, with kBubbleCap as both caps, is what is stored and returned, not the raw
  // picture.
  auto stretched = picture->stretchableImage(kBubbleCap, kBubbleCap);
  bubbles.emplace(name, stretched);
  return stretched;
}

size_t THMessageListViewCell::bubbleImageCacheSize() { return messageListViewCellBubbles().size(); }

void THMessageListViewCell::setCellBackgroundImageName(const std::optional<std::string>& name) {
  // An unchanged name, including two nulls, skips setting the button's background again.
  if (name == backgroundImageName) return;
  backgroundImageName = name;
  messageBackgroundBtn->setBackgroundImage(name ? bubbleImageNamed(*name) : nullptr, platform::ControlState::Normal);
}

void THMessageListViewCell::setSex(int32_t sex, bool isOwner) {
  // The placeholder shows until the manager answers; a null answer keeps it.
  portraitImgView->setImage(platform::Image::imageNamed(sex == 1 ? kMalePlaceholder : kFemalePlaceholder));
  auto manager = THUserPortraitManager::sharedManager();
  // Taken off the manager's delegates first, then registered again below for the side chosen.
  manager->removeDelegate(this);
  auto self = std::dynamic_pointer_cast<THMessageListViewCell>(weak_from_this().lock());
  // A cell not owned by a shared pointer has no shared self to hand over, so it keeps the
  // placeholder.
  if (!self) return;
  if (isOwner) {
    manager->getPortraitOfOwnerWithDelegate(self);
  } else {
    manager->getPortraitOfLoverWithDelegate(self);
  }
}

void THMessageListViewCell::setMessageState(int32_t state) {
  // Both marks are reset first, so a reused cell never carries the previous message's mark.
  stateIcon->setHidden(true);
  sendingIndicator->setHidden(true);
  sendingIndicator->stopAnimating();
  if (state == 1) {
    sendingIndicator->setHidden(false);
    sendingIndicator->startAnimating();
  } else if (state == 3) {
    stateIcon->setHidden(false);
  }
}

void THMessageListViewCell::handleSelectedBtnTapped() {
  platform::NotificationCenter::defaultCenter().postNotificationName(kSelectedNotification, asValue());
}

void THMessageListViewCell::handleResendBtnTapped() {
  platform::NotificationCenter::defaultCenter().postNotificationName(kResendNotification, asValue());
}

void THMessageListViewCell::managerDidLoadedWithPortraitImage(THUserPortraitManager& manager,
                                                              const std::shared_ptr<platform::Image>& image) {
  (void)manager;
  if (image) portraitImgView->setImage(image);
}

THMessageListViewCellForRightSide::THMessageListViewCellForRightSide(const std::string& reuseIdentifier)
    : THMessageListViewCell(reuseIdentifier) {
  // Lays the row out again now that the right-side overrides apply: portrait x 320-6-39 = 275,
  // bubble x 275-5-60 = 210, failed mark x 210-5-22 = 183.
  layoutForSide(true);
}

platform::Rect THMessageListViewCellForRightSide::bubbleFrameForContentSize(platform::Size size) const {
  platform::Rect bubble = messageBackgroundBtn->frame();
  bubble.size.width = std::max(size.width + 10, kBubbleMinWidth);
  bubble.size.height = std::max(size.height + 3, kBubbleMinHeight);
  // The right bubble grows to the left with its right edge held 5 points from the portrait:
  // content 100×50 gives width 110, height 53, x 275-110-5 = 160.
  bubble.origin.x = portraitImgView->frame().origin.x - bubble.size.width - 5;
  return bubble;
}

platform::Point THMessageListViewCellForRightSide::contentOriginInBubble(const platform::Rect& bubble) const {
  return {bubble.origin.x + 2, bubble.origin.y};
}

double THMessageListViewCellForRightSide::stateIconXForBubble(const platform::Rect& bubble) const {
  // The mark sits 5 points left of the bubble, so it moves left whenever the bubble widens.
  return bubble.origin.x - 5 - stateIcon->frame().size.width;
}
