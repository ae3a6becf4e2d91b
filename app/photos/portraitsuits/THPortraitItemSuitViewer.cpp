/*
 * Shows one portrait suit: a boy button on the left, a girl button on the right, and a spinner
 * over each while its picture loads. Two marks sit over whichever portraits match the owner's and
 * the lover's addresses. setPortraitSuit resets the view and asks SLResourceManager once per
 * distinct address. The load and error callbacks use waitingSidesOf to find the sides still
 * waiting for that URL and stop their spinners. Pictures are set only for the owner that asked.
 * Taps report the suit and the side to a weakly held delegate.
 */
#include "app/photos/portraitsuits/THPortraitItemSuitViewer.h"

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

THPortraitItemSuitViewer::THPortraitItemSuitViewer() : platform::View(platform::Rect(0, 0, kWidth, kHeight)) {
  using namespace platform;
  // The buttons are centred vertically and inset 8 points from the left and right edges.
  const double top = (kHeight - kPortraitSide) / 2;
  leftPortraitButton_ = std::make_shared<Button>(Rect(8, top, kPortraitSide, kPortraitSide));
  rightPortraitButton_ = std::make_shared<Button>(Rect(kWidth - 8 - kPortraitSide, top, kPortraitSide, kPortraitSide));
  leftPortraitButton_->setTag(kTagBoyPortrait);
  rightPortraitButton_->setTag(kTagGirlPortrait);
  for (const auto& button : {leftPortraitButton_, rightPortraitButton_}) {
    button->setBackgroundColor(Color::hex(0xF3F3F3));
    addSubview(button);
  }
  // The buttons are owned by this view, so their actions may point back at it.
  leftPortraitButton_->addTarget(
      this, [this](const std::shared_ptr<Control>&) { handleBoyPortraitTapped(); }, ControlEvents::TouchUpInside);
  rightPortraitButton_->addTarget(
      this, [this](const std::shared_ptr<Control>&) { handleGirlPortraitTapped(); }, ControlEvents::TouchUpInside);
  leftIndicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  rightIndicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  leftIndicator_->setCenter(leftPortraitButton_->center());
  rightIndicator_->setCenter(rightPortraitButton_->center());
  addSubview(leftIndicator_);
  addSubview(rightIndicator_);
  selectedIcon_ = std::make_shared<ImageView>(Image::imageNamed(kSelectedImage));
  loverSelectedIcon_ = std::make_shared<ImageView>(Image::imageNamed(kLoverSelectedImage));
  for (const auto& icon : {selectedIcon_, loverSelectedIcon_}) {
    // The marks ignore touches, so taps pass through to the buttons beneath them.
    icon->setUserInteractionEnabled(false);
    icon->setHidden(true);
    addSubview(icon);
  }
}

void THPortraitItemSuitViewer::setPortraitSuit(const std::shared_ptr<THUserPortraitSuit>& suit,
                                               const std::optional<std::string>& ownerUrl,
                                               const std::optional<std::string>& loverUrl) {
  // Both marks are hidden first, so a reused view never keeps a mark from its previous suit.
  selectedIcon_->setHidden(true);
  loverSelectedIcon_->setHidden(true);
  suit_ = suit;
  // Recorded here so that loads finishing after an account or couple change are not drawn.
  owner_ = THRequestOwner::current();
  // A null suit hides the marks but leaves the buttons and spinners as they were, and requests
  // nothing.
  if (!suit) return;
  auto mark = [&](const std::shared_ptr<platform::ImageView>& icon, const std::optional<std::string>& address) {
    if (!address) return;
    // The optionals compare equal only when both hold the same text. The boy side is tested first,
    // so an address matching both portraits marks the left button.
    if (suit->boyPortraitURL() == address) {
      icon->setFrame(leftPortraitButton_->frame());
      icon->setHidden(false);
    } else if (suit->girlPortraitURL() == address) {
      icon->setFrame(rightPortraitButton_->frame());
      icon->setHidden(false);
    }
  };
  mark(selectedIcon_, ownerUrl);
  mark(loverSelectedIcon_, loverUrl);
  for (const auto& button : {leftPortraitButton_, rightPortraitButton_}) button->setHidden(false);
  for (const auto& indicator : {leftIndicator_, rightIndicator_}) {
    indicator->setHidden(false);
    indicator->startAnimating();
  }
  // Both sides are set waiting before the first request, because request can answer synchronously
  // through the error path. A side without an address keeps its spinner running, since request
  // makes no callback for it.
  boyWaiting_ = girlWaiting_ = true;
  request(suit->boyPortraitURL());
  // One address for both portraits is asked for once: its answer fills both sides.
  if (girlWaiting_ && suit->girlPortraitURL() != suit->boyPortraitURL()) request(suit->girlPortraitURL());
}

void THPortraitItemSuitViewer::request(const std::optional<std::string>& url) {
  if (!url) return;
  auto parsed = platform::URL::parse(*url);
  // A URL that does not parse, or is not HTTP, goes straight to the error path and stops the
  // waiting sides without a download.
  if (!parsed || !parsed->isHTTP()) {
    managerResourceIOErrorWithUrl(*SLResourceManager::sharedManager(), *url);
    return;
  }
  // The resource manager is handed a shared_ptr to this viewer, so the viewer must be owned by
  // one.
  SLResourceManager::sharedManager()->requestResourceWithUrl(
      *url, std::static_pointer_cast<THPortraitItemSuitViewer>(shared_from_this()));
}

// Sides are listed boy (true) then girl (false). For example, with both addresses "a" and both
// sides waiting, "a" gives {true, false}. The list is empty without a suit.
std::vector<bool> THPortraitItemSuitViewer::waitingSidesOf(const std::string& url) const {
  std::vector<bool> sides;
  if (!suit_) return sides;
  if (boyWaiting_ && suit_->boyPortraitURL() == url) sides.push_back(true);
  if (girlWaiting_ && suit_->girlPortraitURL() == url) sides.push_back(false);
  return sides;
}

void THPortraitItemSuitViewer::stopWaiting(bool boy) {
  (boy ? boyWaiting_ : girlWaiting_) = false;
  const auto& indicator = boy ? leftIndicator_ : rightIndicator_;
  indicator->stopAnimating();
  indicator->setHidden(true);
}

bool THPortraitItemSuitViewer::managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) {
  if (!res) return false;
  // Both portraits may have one address: every side still waiting for it takes the picture.
  const auto sides = waitingSidesOf(res->url);
  // A URL this view no longer waits for returns false and changes nothing.
  if (sides.empty()) return false;
  for (bool boy : sides) stopWaiting(boy);
  // Asked for an account, couple or store that is gone: not shown to the one of now.
  if (!owner_.isCurrent() || res->data.size() > kMaxPortraitBytes) return true;
  // Data that does not decode also leaves the previous backgrounds.
  if (auto image = platform::Image::imageWithData(res->data)) {
    for (bool boy : sides)
      (boy ? leftPortraitButton_ : rightPortraitButton_)->setBackgroundImage(image, platform::ControlState::Normal);
  }
  return true;
}

bool THPortraitItemSuitViewer::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) {
  const auto sides = waitingSidesOf(url);
  if (sides.empty()) return false;
  // On an error the spinners stop and no picture is set.
  for (bool boy : sides) stopWaiting(boy);
  return true;
}

void THPortraitItemSuitViewer::handleBoyPortraitTapped() {
  // suit_ may be null here. The last argument is true for the boy side.
  if (auto d = delegate_.lock()) d->portraitViewerTappedWithPortraitSuit(*this, suit_, true);
}

void THPortraitItemSuitViewer::handleGirlPortraitTapped() {
  if (auto d = delegate_.lock()) d->portraitViewerTappedWithPortraitSuit(*this, suit_, false);
}
