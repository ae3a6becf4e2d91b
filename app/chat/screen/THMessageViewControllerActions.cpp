// The chat screen's actions on one message: bubble taps, the edit menu, the failed message's sheet,
// saving a picture, the favourites and the envelope that answers them.

#include <algorithm>

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "SNSLib/UI/SLTipView.h"
#include "analytics/EVR.h"
#include "app/chat/cells/THMessageCell.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/favorites/THFavoriteMessageService.h"
#include "app/chat/handlers/THMessageCellHandlers.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/model/THMessageTimePoint.h"
#include "app/chat/parser/THPictureBounds.h"
#include "app/chat/screen/THMessageViewController.h"
#include "app/chat/service/THMessageSendService.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/MenuController.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::Value;

// Hands the resource cache's answers to the screen without keeping the screen alive.
class THMessageSaveDelegate : public SLResourceManagerDelegate {
 public:
  explicit THMessageSaveDelegate(std::weak_ptr<THMessageViewController> screen) : screen_(std::move(screen)) {}
  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& resource) override {
    if (auto screen = screen_.lock()) screen->handleResourceLoaded(resource);
    return true;
  }

 private:
  std::weak_ptr<THMessageViewController> screen_;
};

bool messageActionsIsTimePoint(const std::shared_ptr<platform::ValueObject>& row) {
  return std::dynamic_pointer_cast<THMessageTimePoint>(row) != nullptr;
}

}  // namespace

void THMessageViewController::setUpMessageActions() {
  if (cellHandlers_.empty()) {
    cellHandlers_ = {
        std::make_shared<THTextMessageCellHandler>(),     THAudioMessageCellHandler::create(),
        std::make_shared<THImageMessageCellHandler>(),    std::make_shared<THQuickReplyMessageCellHandler>(),
        std::make_shared<THInteractMessageCellHandler>(), std::make_shared<THPokeMessageCellHandler>()};
  }
  auto me = std::static_pointer_cast<THMessageViewController>(shared_from_this());
  std::weak_ptr<THMessageViewController> weak = me;
  resourceDelegate_ = std::make_shared<THMessageSaveDelegate>(weak);
  lpGestureRecognizer_ = std::make_shared<platform::LongPressGestureRecognizer>();
  lpGestureRecognizer_->setDelegate(std::static_pointer_cast<platform::GestureRecognizerDelegate>(me));
  listView_->addGestureRecognizer(lpGestureRecognizer_);

  auto& center = platform::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserverForName(THMessageListViewCell::kSelectedNotification, Value(),
                                                 [weak](const platform::Notification& n) {
                                                   if (auto s = weak.lock())
                                                     s->handleCellTapped(n.object.objectAs<platform::TableViewCell>());
                                                 }));
  observers_.push_back(center.addObserverForName(
      THMessageListViewCell::kResendNotification, Value(), [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->handleCellRequestResendOrDelete(n.object.objectAs<platform::TableViewCell>());
      }));
  observers_.push_back(center.addObserverForName(platform::MenuController::kDidHideMenuNotification, Value(),
                                                 [weak](const platform::Notification&) {
                                                   if (auto s = weak.lock()) s->handleMenuControllerHide();
                                                 }));
}

Rect THMessageViewController::contentFrameOfCell(const platform::TableViewCell* cell) const {
  const auto* messageCell = dynamic_cast<const THMessageCell*>(cell);
  return messageCell ? messageCell->messageContentViewFrame() : Rect();
}

std::shared_ptr<THMessage> THMessageViewController::rowMessageOfCell(
    const std::shared_ptr<platform::TableViewCell>& cell, platform::IndexPath* path) const {
  if (!cell || !listView_ || !messages_) return nullptr;
  auto found = listView_->indexPathForCell(*cell);
  if (!found || found->row < 0 || static_cast<size_t>(found->row) >= messages_->size()) return nullptr;
  *path = *found;
  return std::dynamic_pointer_cast<THMessage>((*messages_)[static_cast<size_t>(found->row)]);
}

void THMessageViewController::handleCellTapped(const std::shared_ptr<platform::TableViewCell>& cell) {
  platform::IndexPath path;
  if (!cell || !listView_ || !messages_) return;
  auto found = listView_->indexPathForCell(*cell);
  if (!found) return;
  path = *found;
  const Rect content = contentFrameOfCell(cell.get());
  for (const auto& handler : cellHandlers_) {
    if (handler->handleTappedWithIndexPath(path, *messages_, listView_.get(), cell->frame().origin, content)) break;
  }
}

bool THMessageViewController::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
  if (&recognizer != lpGestureRecognizer_.get()) return true;
  if (!listView_ || !messages_) return false;
  auto path = listView_->indexPathForRowAtPoint(recognizer.locationInView(listView_.get()));
  if (!path || path->row < 0 || static_cast<size_t>(path->row) >= messages_->size()) return false;
  startPoint_ = recognizer.locationInView(view().get());
  auto cell = listView_->cellForRowAtIndexPath(*path);
  const Rect content = contentFrameOfCell(cell.get());
  const auto& row = (*messages_)[static_cast<size_t>(path->row)];
  int32_t flags = 0;
  for (const auto& handler : cellHandlers_) {
    flags = handler->handleLongPressedWithData(row);
    if (flags > 0) break;
  }
  if (flags <= 0) return true;
  becomeFirstResponder();
  selectedMessage_ = std::dynamic_pointer_cast<THMessage>(row);
  std::weak_ptr<THMessageViewController> weak = std::static_pointer_cast<THMessageViewController>(shared_from_this());
  auto item = [weak](const char* title, void (THMessageViewController::*action)()) {
    return platform::MenuItem{title, [weak, action] {
                                if (auto s = weak.lock()) (s.get()->*action)();
                              }};
  };
  std::vector<platform::MenuItem> items;
  if (flags & kTHMessageMenuResend)
    items.push_back(item(kMenuResend, &THMessageViewController::handleCellRequestResend));
  if (flags & kTHMessageMenuCopy) items.push_back(item(kMenuCopy, &THMessageViewController::handleCellRequestCopy));
  if (flags & kTHMessageMenuSave) items.push_back(item(kMenuSave, &THMessageViewController::handleCellRequestSave));
  if (flags & kTHMessageMenuFavorite)
    items.push_back(item(kMenuFavorite, &THMessageViewController::handleCellRequestFavorite));
  auto menu = platform::MenuController::sharedMenuController();
  menu->setMenuItems(std::move(items));
  const double cellY = cell ? cell->frame().origin.y : listView_->rectForRowAtIndexPath(*path).origin.y;
  menu->setTargetRect(Rect(content.origin.x, cellY, content.size.width, content.size.height), listView_);
  menu->setMenuVisible(true, true);
  return true;
}

void THMessageViewController::handleMenuControllerHide() {
  platform::MenuController::sharedMenuController()->setMenuItems({});
}

void THMessageViewController::handleCellRequestCopy() {
  if (selectedMessage_) platform::Pasteboard::generalPasteboard()->setString(selectedMessage_->content().value_or(""));
  selectedMessage_.reset();
}

void THMessageViewController::resendSelected(bool report) {
  if (!selectedMessage_) return;
  auto message = std::move(selectedMessage_);
  selectedMessage_.reset();
  THMessageSendService::sharedService()->resendMessage(message);
  platform::NotificationCenter::defaultCenter().postNotificationName(
      THMessageSendService::kStateChangedNotification, Value(std::static_pointer_cast<platform::ValueObject>(message)));
  if (report) EVR::trackCustomKeyValueEvent(std::string("twynwords.retry"), Value());
}

void THMessageViewController::handleCellRequestResend() {
  resendSelected(true);
}

void THMessageViewController::handleCellRequestSave() {
  auto message = selectedMessage_;
  if (!message || message->attachmentType() != kTHAttachmentPicture || !message->attachment()) return;
  const std::string url = message->attachment()->url().value_or("") + kLargePictureSuffix;
  loadingImageUrls_.push_back(url);
  // The cache may answer at once.
  SLResourceManager::sharedManager()->requestResourceWithUrl(url, resourceDelegate_);
}

void THMessageViewController::showTip(const std::string& text) {
  if (!sharedTipView_) sharedTipView_ = SLTipView::create(std::string(), false, view(), true);
  sharedTipView_->setMessage(text);
  sharedTipView_->show();
}

void THMessageViewController::handleResourceLoaded(const std::shared_ptr<SLResource>& resource) {
  if (!resource) return;
  auto it = std::find(loadingImageUrls_.begin(), loadingImageUrls_.end(), resource->url);
  if (it == loadingImageUrls_.end()) return;
  loadingImageUrls_.erase(it);
  auto image = THPictureBounds::imageWithData(resource->data);
  if (!image) {
    showTip(kSaveFailed);
    return;
  }
  std::weak_ptr<THMessageViewController> weak = std::static_pointer_cast<THMessageViewController>(shared_from_this());
  // Success is told once the library has the picture.
  platform::PhotoLibrary::writeImageToSavedPhotosAlbum(
      *image, [weak](const std::string& url, const platform::ErrorInfo* error) {
        if (auto s = weak.lock()) s->showTip(!url.empty() && !error ? kSaveSucceeded : kSaveFailed);
      });
}

void THMessageViewController::handleCellRequestFavorite() {
  if (!favoriteMsgService_) favoriteMsgService_ = std::make_shared<THFavoriteMessageService>();
  if (!sharedTipView_) sharedTipView_ = SLTipView::create(std::string(), false, view(), true);
  auto message = std::move(selectedMessage_);
  selectedMessage_.reset();
  if (!message) return;
  std::weak_ptr<THMessageViewController> weak = std::static_pointer_cast<THMessageViewController>(shared_from_this());
  favoriteMsgService_->addMessageToFavoriteWithBlock(
      message, [weak](const std::shared_ptr<THFavorMessageServiceResponse>& response) {
        auto s = weak.lock();
        if (!s || !response) return;
        if (response->code() == 0) {
          s->playAnimation();
        } else if (!response->cancelled()) {
          s->showTip(response->message().value_or(""));
        }
      });
  EVR::trackCustomEvent(std::string("twynwords.collection.add"), Value());
}

void THMessageViewController::playAnimation() {
  if (!view() || !favorBtn_) return;
  if (!favoriteAnimationImageView_) {
    auto image = platform::Image::imageNamed(kEnvelopeImage);
    favoriteAnimationImageView_ = std::make_shared<platform::ImageView>(
        Rect(0, 0, image ? image->size().width : 30, image ? image->size().height : 20));
    favoriteAnimationImageView_->setImage(image);
  }
  auto envelope = favoriteAnimationImageView_;
  envelope->setAlpha(0.8);
  envelope->setTransform(platform::AffineTransform::scale(0.8, 0.8));
  view()->addSubview(envelope);
  const Point end = favorBtn_->superview()
                        ? favorBtn_->superview()->convertPointToView(favorBtn_->center(), view().get())
                        : favorBtn_->center();
  platform::Path path;
  path.moveToPoint(startPoint_);
  path.addCurveToPoint(Point{startPoint_.x - 90, startPoint_.y - 50}, Point{end.x - 90, end.y + 10}, end);
  auto animation = platform::KeyframeAnimation::animationWithKeyPath("position");
  animation->setPath(path);
  animation->setDuration(kEnvelopeDuration);
  animation->setTimingFunction(platform::Animation::TimingFunction::EaseInEaseOut);
  animation->setDelegate(std::static_pointer_cast<platform::AnimationDelegate>(
      std::static_pointer_cast<THMessageViewController>(shared_from_this())));
  envelope->layer()->addAnimation(animation, kEnvelopeAnimationKey);
  envelope->setCenter(end);
  ++envelopeAnimations_;
}

void THMessageViewController::animationDidStop(const std::shared_ptr<platform::Animation>&, bool) {
  std::weak_ptr<THMessageViewController> weak = std::static_pointer_cast<THMessageViewController>(shared_from_this());
  platform::View::animateWithDuration(
      kFavorGrowDuration,
      [weak] {
        if (auto s = weak.lock()) s->favorBtn_->setTransform(platform::AffineTransform::scale(1.2, 1.2));
      },
      [weak](bool) {
        platform::View::animateWithDuration(
            kFavorShrinkDuration,
            [weak] {
              auto s = weak.lock();
              if (!s) return;
              s->favorBtn_->setTransform(platform::AffineTransform());
              if (s->favoriteAnimationImageView_) s->favoriteAnimationImageView_->setAlpha(0);
            },
            [weak](bool) {
              auto s = weak.lock();
              if (s && s->favoriteAnimationImageView_) s->favoriteAnimationImageView_->removeFromSuperview();
            });
      });
}

void THMessageViewController::handleCellRequestResendOrDelete(const std::shared_ptr<platform::TableViewCell>& cell) {
  platform::IndexPath path;
  auto message = rowMessageOfCell(cell, &path);
  if (!message) return;
  selectedMessage_ = message;
  auto sheet = std::make_shared<platform::ActionSheet>(
      std::string(kSheetTitle),
      std::static_pointer_cast<platform::ActionSheetDelegate>(
          std::static_pointer_cast<THMessageViewController>(shared_from_this())),
      std::string(kSheetCancel), std::string(kSheetDelete), std::vector<std::string>{kSheetResend});
  sheet->showInView(view());
}

void THMessageViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int64_t buttonIndex) {
  const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
  if (selectedMessage_) {
    if (title == kSheetDelete) {
      deleteSelected();
    } else if (title == kSheetResend) {
      resendSelected(false);
    }
  }
  selectedMessage_.reset();
}

std::vector<size_t> THMessageViewController::rowsToDeleteForMessage(const THListRows& rows,
                                                                    const std::shared_ptr<THMessage>& message) {
  const auto it = std::find(rows.begin(), rows.end(), std::static_pointer_cast<platform::ValueObject>(message));
  if (!message || it == rows.end()) return {};
  const size_t index = static_cast<size_t>(it - rows.begin());
  const bool pointAbove = index > 0 && messageActionsIsTimePoint(rows[index - 1]);
  const bool aloneBelow = index + 1 == rows.size() || messageActionsIsTimePoint(rows[index + 1]);
  if (pointAbove && aloneBelow) return {index - 1, index};
  return {index};
}

void THMessageViewController::deleteSelected() {
  auto message = selectedMessage_;
  if (!message) return;
  if (messages_) {
    const auto doomed = rowsToDeleteForMessage(*messages_, message);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
      messages_->erase(messages_->begin() + static_cast<std::ptrdiff_t>(*it));
    reloadList();
  }
  auto store = THMessageDataBase::sharedDataBase();
  store->deleteMessage(message);
  // Written now: a deletion left for a later save would come back if the app ended first.
  store->save();
}
