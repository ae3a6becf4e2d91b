/*
 * Routes taps and long presses on chat rows to handlers that each accept only one message type and
 * attachment type; a row of another kind gets null, 0 or false from messageWithData and the
 * methods built on it. A long press maps the message's state to edit-menu flags through the
 * virtual menuFlagsForState. A tap on a picture row opens the previewer, and a tap on a poke row
 * opens the poke screen. A tap on a voice row goes to the audio handler, which keeps the message
 * now playing, fetches its clip through its sound data service, plays it on the shared player, and
 * clears that message when the player calls back as its delegate.
 */
#include "app/chat/handlers/THMessageCellHandlers.h"

#include "analytics/EVR.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "app/chat/voice/SNSAmrAudioPlayer.h"
#include "app/chat/voice/THMessageSoundDataService.h"
#include "app/photos/previewer/THPreViewInfoObj.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/ErrorInfo.h"
#include "platform/ui/UIDevice.h"

namespace {

// The attachment's parsed form as T, parsed now (and kept) when it has none of that kind.
template <typename T>
std::shared_ptr<T> messageCellHandlersParsed(THMessage& message) {
  // With no attachment there is nothing to parse, so the caller gets null.
  auto attachment = message.attachment();
  if (!attachment) return nullptr;
  // A parsed form of the same kind is reused. A parsed form of another kind fails the cast and is
  // replaced below.
  if (auto parsed = std::dynamic_pointer_cast<T>(attachment->parsedAttachment)) return parsed;
  auto parsed = std::make_shared<T>(*attachment);
  // Kept on the attachment so that later taps on the same row skip the parse.
  attachment->parsedAttachment = parsed;
  return parsed;
}

// A failure is only logged and playback goes on.
void messageCellHandlersSetCategory(const char* category) {
  platform::ErrorInfo error;
  if (!platform::AudioSession::sharedInstance().setCategory(category, &error)) {
    TWYN_LOG_WARN("set audio session error: {}", error.localizedDescription);
  }
}

}  // namespace

// --- Base

THBaseMessageCellHandler::THBaseMessageCellHandler(int32_t messageType, int32_t attachmentType)
    : messageType_(messageType), attachmentType_(attachmentType) {}

std::shared_ptr<THMessage> THBaseMessageCellHandler::messageWithData(
    const std::shared_ptr<platform::ValueObject>& data) const {
  auto message = std::dynamic_pointer_cast<THMessage>(data);
  // Both numbers must match exactly. The text handler (1, -1) therefore rejects a type-1 message
  // whose attachment type is 0, and the picture handler takes that row instead.
  if (!message || message->type() != messageType_ || message->attachmentType() != attachmentType_) return nullptr;
  return message;
}

std::shared_ptr<THMessage> THBaseMessageCellHandler::messageAt(const platform::IndexPath& indexPath,
                                                               const THListRows& dataSource) const {
  // Reads the row object and passes it through the same kind filter as a long press.
  return messageWithData(THListCellFactory::rowObject(dataSource, indexPath));
}

bool THBaseMessageCellHandler::handleTappedWithIndexPath(const platform::IndexPath& indexPath,
                                                         const THListRows& dataSource, platform::TableView* tableView,
                                                         platform::Point tapPoint,
                                                         platform::Rect messageContentViewFrame) {
  (void)indexPath, (void)dataSource, (void)tableView, (void)tapPoint, (void)messageContentViewFrame;
  // False lets the chat screen offer the tap to the next handler.
  return false;
}

int32_t THBaseMessageCellHandler::handleLongPressedWithData(const std::shared_ptr<platform::ValueObject>& data) const {
  auto message = messageWithData(data);
  // The state is read only after the kind check, so a foreign row never reaches menuFlagsForState.
  return message ? menuFlagsForState(message->state()) : 0;
}

int32_t THBaseMessageCellHandler::menuFlagsForState(int32_t state) const {
  (void)state;
  return 0;
}

// --- Text, quick reply, interact

THTextMessageCellHandler::THTextMessageCellHandler() : THBaseMessageCellHandler(1, -1) {}

int32_t THTextMessageCellHandler::menuFlagsForState(int32_t state) const {
  // State 3 gives 1|4|8 = 13, and any other state gives 1|4 = 5.
  return state == 3 ? kTHMessageMenuCopy | kTHMessageMenuFavorite | kTHMessageMenuResend
                    : kTHMessageMenuCopy | kTHMessageMenuFavorite;
}

THQuickReplyMessageCellHandler::THQuickReplyMessageCellHandler() : THBaseMessageCellHandler(5, -1) {}

int32_t THQuickReplyMessageCellHandler::menuFlagsForState(int32_t state) const {
  // Quick replies offer only resend in state 3, and nothing otherwise.
  return state == 3 ? kTHMessageMenuResend : 0;
}

THInteractMessageCellHandler::THInteractMessageCellHandler() : THBaseMessageCellHandler(2, -1) {}

int32_t THInteractMessageCellHandler::menuFlagsForState(int32_t state) const {
  (void)state;
  // Copy is offered in every state.
  return kTHMessageMenuCopy;
}

// --- Picture

THImageMessageCellHandler::THImageMessageCellHandler() : THBaseMessageCellHandler(1, 0) {}

// Save is offered in every state.
int32_t THImageMessageCellHandler::menuFlagsForState(int32_t state) const {
  // State 2 gives 16|4 = 20, state 3 gives 16|8 = 24, and any other state gives 16.
  if (state == 2) return kTHMessageMenuSave | kTHMessageMenuFavorite;
  if (state == 3) return kTHMessageMenuSave | kTHMessageMenuResend;
  return kTHMessageMenuSave;
}

bool THImageMessageCellHandler::handleTappedWithIndexPath(const platform::IndexPath& indexPath,
                                                          const THListRows& dataSource, platform::TableView* tableView,
                                                          platform::Point tapPoint,
                                                          platform::Rect messageContentViewFrame) {
  (void)tableView, (void)tapPoint, (void)messageContentViewFrame;
  auto message = messageAt(indexPath, dataSource);
  if (!message) return false;
  // A picture that cannot be parsed leaves the tap unconsumed.
  auto picture = messageCellHandlersParsed<THImageAttachment>(*message);
  if (!picture) return false;
  auto info = std::make_shared<THPreViewInfoObj>();
  // The same URL serves as both the full and the small image.
  info->setImgeUrlStr(picture->url);
  info->setSmallImgUrlStr(picture->url);
  // The previewer gets a one-element list opened at index 0 with deletion disabled.
  platform::Value arguments = platform::Value::emptyDictionary();
  platform::Value images = platform::Value::emptyArray();
  images.push(platform::Value(std::shared_ptr<platform::ValueObject>(info)));
  arguments.set("ImgsArray", images);
  arguments.set("CurrentIndex", 0);
  arguments.set("CanDelete", 0);
  // With no navigator nothing opens, but the event is still tracked and the tap counts as
  // consumed.
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier(kPreviewerIdentifier, arguments, true);
  }
  EVR::trackCustomEvent(std::string(kEvent), platform::Value());
  return true;
}

// --- Poke

THPokeMessageCellHandler::THPokeMessageCellHandler() : THBaseMessageCellHandler(4, -1) {}

bool THPokeMessageCellHandler::handleTappedWithIndexPath(const platform::IndexPath& indexPath,
                                                         const THListRows& dataSource, platform::TableView* tableView,
                                                         platform::Point tapPoint,
                                                         platform::Rect messageContentViewFrame) {
  (void)tableView, (void)tapPoint, (void)messageContentViewFrame;
  // The row's content is not read; only its kind matters.
  if (!messageAt(indexPath, dataSource)) return false;
  if (auto navigator = THViewControllerNavigator::sharedNavigator()) {
    navigator->navigateWithIdentifier(kPokerIdentifier, platform::Value(), true);
  }
  EVR::trackCustomEvent(std::string(kEvent), platform::Value());
  return true;
}

// --- Voice

THAudioMessageCellHandler::THAudioMessageCellHandler()
    : THBaseMessageCellHandler(1, 1), soundDataService_(std::make_shared<THMessageSoundDataService>()) {}

// Use this to build the handler; constructing it directly skips the proximity observer. The
// observer holds only a weak pointer, so it does not keep the handler alive, and the token in
// proximity_ lives as long as the handler.
std::shared_ptr<THAudioMessageCellHandler> THAudioMessageCellHandler::create() {
  auto handler = std::make_shared<THAudioMessageCellHandler>();
  std::weak_ptr<THAudioMessageCellHandler> weak = handler;
  handler->proximity_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::UIDevice::kProximityStateDidChangeNotification, platform::Value(),
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->handleProximityStateChanged();
      });
  return handler;
}

int32_t THAudioMessageCellHandler::menuFlagsForState(int32_t state) const {
  if (state == 2) return kTHMessageMenuFavorite;
  if (state == 3) return kTHMessageMenuResend;
  return 0;
}

// The notification is posted even when the flag does not change.
void THAudioMessageCellHandler::setPlaying(const std::shared_ptr<THMessage>& message, bool playing) {
  if (!message) return;
  message->isPlaying = playing;
  platform::NotificationCenter::defaultCenter().postNotificationName(
      kStateChangedNotification, platform::Value(std::shared_ptr<platform::ValueObject>(message)));
}

// The current message is cleared before the notification goes out, so observers already see
// currentPlayingMessage() as empty.
void THAudioMessageCellHandler::endCurrent() {
  auto message = std::move(currentPlayingMessage_);
  currentPlayingMessage_.reset();
  setPlaying(message, false);
}

bool THAudioMessageCellHandler::handleTappedWithIndexPath(const platform::IndexPath& indexPath,
                                                          const THListRows& dataSource, platform::TableView* tableView,
                                                          platform::Point tapPoint,
                                                          platform::Rect messageContentViewFrame) {
  (void)tableView, (void)tapPoint, (void)messageContentViewFrame;
  auto message = messageAt(indexPath, dataSource);
  if (!message) return false;
  auto sound = messageCellHandlersParsed<THSoundAttachment>(*message);
  auto player = SNSAmrAudioPlayer::sharedPlayer();
  // A second tap, while loading or playing, only stops the sound. The player's
  // playerDidStopAllSound then clears the current message, and a pending fetch is later ignored at
  // the check in the callback.
  if (message == currentPlayingMessage_) {
    // The player's stop report ends the playing state.
    player->stopAllSound();
    return true;
  }
  // Stops whatever else is playing. If the player reports the stop, the previous message is ended
  // there, and the check on the next line finds nothing left to end.
  player->stopAllSound();
  // A voice without an identifier stops other sound, starts nothing, and still consumes the tap.
  if (sound && sound->identifier) {
    if (currentPlayingMessage_) endCurrent();
    // Set before the fetch, so a tap during loading counts as a tap on the current message.
    currentPlayingMessage_ = message;
    std::weak_ptr<THAudioMessageCellHandler> weak = weak_from_this();
    std::weak_ptr<THMessage> tapped = message;
    soundDataService_->getAudioDataWithSoundIdentifier(
        *sound->identifier, [weak, tapped](const std::shared_ptr<THMessageSoundDataResponse>& response) {
          auto self = weak.lock();
          auto message = tapped.lock();
          // A late answer is dropped when the handler or message is gone, or when another tap has
          // changed the current message.
          if (!self || !message || message != self->currentPlayingMessage_) return;
          // A failed, missing or empty response clears the current message.
          if (!response || !response->success() || response->data().empty()) {
            // Back to idle: the next tap asks again.
            self->endCurrent();
            return;
          }
          // Activation is attempted before choosing the playback category, and a failure is only
          // logged.
          auto& session = platform::AudioSession::sharedInstance();
          platform::ErrorInfo error;
          if (!session.setActive(true, &error)) TWYN_LOG_WARN("set audio session error: {}", error.localizedDescription);
          messageCellHandlersSetCategory(platform::AudioSession::kCategoryPlayback);
          message->setHasReadFlag(true);
          // Proximity monitoring is turned on only here, after the clip arrives, and is turned off
          // by both player callbacks below.
          platform::UIDevice::currentDevice()->setProximityMonitoringEnabled(true);
          // The handler passes itself as the player's delegate, so the start, finish and stop
          // callbacks come back here.
          SNSAmrAudioPlayer::sharedPlayer()->playSoundWithData(response->data(), false, 1.0f, self);
        });
  }
  return true;
}

void THAudioMessageCellHandler::playerWillStartPlayWithAudioIdentifier(SNSAmrAudioPlayer& player, int32_t identifier,
                                                                       const std::optional<std::string>& url) {
  (void)player, (void)identifier, (void)url;
  // The row is marked playing only when the player reports the start, not when the fetch succeeds.
  setPlaying(currentPlayingMessage_, true);
}

void THAudioMessageCellHandler::playerDidFinishPlayWithAudioIdentifier(SNSAmrAudioPlayer& player, int32_t identifier,
                                                                       const std::optional<std::string>& url) {
  (void)player, (void)identifier, (void)url;
  // Monitoring is turned off even when no message is current.
  platform::UIDevice::currentDevice()->setProximityMonitoringEnabled(false);
  // With no current message the session is left active.
  if (!currentPlayingMessage_) return;
  platform::ErrorInfo error;
  if (!platform::AudioSession::sharedInstance().setActive(false, &error)) {
    TWYN_LOG_WARN("set audio session error: {}", error.localizedDescription);
  }
  endCurrent();
}

void THAudioMessageCellHandler::playerDidStopAllSound(SNSAmrAudioPlayer& player) {
  (void)player;
  // This also runs when a tap stops the sound, which is how a second tap returns to idle.
  platform::UIDevice::currentDevice()->setProximityMonitoringEnabled(false);
  if (currentPlayingMessage_) endCurrent();
}

void THAudioMessageCellHandler::handleProximityStateChanged() {
  // When the sensor reports something near, the category is play-and-record; otherwise it is
  // playback.
  messageCellHandlersSetCategory(platform::UIDevice::currentDevice()->proximityState()
                                     ? platform::AudioSession::kCategoryPlayAndRecord
                                     : platform::AudioSession::kCategoryPlayback);
}
