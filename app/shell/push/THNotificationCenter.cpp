/*
 * Dispatches pushes from the platform's push service and from the long connection to an ordered
 * list of handlers, and binds or clears the device token. Both channels meet in receivePush, which
 * records the payload and then either dispatches it, when an account is logged in, or holds it for
 * handleLogin. handleLogin is run by the login-success observer set in the constructor.
 * execHandlerWithRemoteNotification offers a THRemoteNotification to each handler in turn; the
 * first that accepts it is checked by seenRecently against copies from the other channel, then the
 * sound plays, the handler acts and the device vibrates. Long-connection bytes are first rebuilt
 * into the platform's payload shape by payloadWithOnlinePush.
 */
#include "app/shell/push/THNotificationCenter.h"

#include <algorithm>

#include "Brio/BrioError.h"
#include "Brio/UniAttribute.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/shell/THAccount.h"
#include "app/shell/push/THApnDeviceTokenService.h"
#include "app/shell/push/THRemoteNotification.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Utf8.h"
#include "platform/media/AudioServices.h"
#include "platform/media/AudioSession.h"

namespace {

using platform::Value;

platform::Immortal<std::shared_ptr<THNotificationCenter>> gNotificationCenterInstance;

// A text value of the set; "" for a name that is absent or stored under another type.
std::string notificationCenterText(const UniAttribute& attributes, const char* name) {
  // Only a value typed "string" is read, and an exception while reading also gives "", so every
  // field of a malformed set falls back to its empty value.
  if (attributes.typeNameWithName(name) != std::optional<std::string>("string")) return {};
  try {
    return UniAttribute::stringWithName(name, attributes).value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

const std::vector<THNotificationCenter::HandlerSlot>& THNotificationCenter::handlerTable() {
  // The order of this table is the order in which handlers are offered a push; it is built on the
  // first call.
  static const platform::Immortal<std::vector<HandlerSlot>> table(std::vector<HandlerSlot>{
      {"THMessageReceiveHandler", {10}},
      {"THAcceptRemoteNotificationHandler", {20}},
      {"THRefuseRemoteNotificationHandler", {22}},
      {"THDivoceRemoteNotificationHandler", {21}},
      {"THAnniversaryRemindHandler", {89, 90, 91, 92}},
      {"THLoveRecordNotificationHandler", {30}},
      {"THRemoteControlNotificationHandler", {101672956}},
      {"THSystemAlertNotificationHandler", {100}},
      {"THEmotionPromotionNotificationHandler", {101}},
      {"THGameMsgReceiveHandler", {102}},
  });
  return *table;
}

std::shared_ptr<THNotificationCenter> THNotificationCenter::defaultCenter() {
  if (!*gNotificationCenterInstance) *gNotificationCenterInstance = std::make_shared<THNotificationCenter>();
  return *gNotificationCenterInstance;
}

void THNotificationCenter::resetForTesting() { gNotificationCenterInstance->reset(); }

THNotificationCenter::THNotificationCenter() {
  for (const auto& slot : handlerTable()) {
    // A name the registry cannot create gets a THTypeNotificationHandler with the slot's types, so
    // each table row yields exactly one handler and the table order is kept.
    auto handler = platform::ClassRegistry::shared().create<THRemoteNotificationHandler>(slot.className);
    remoteHandlers_.push_back(handler ? handler
                                      : std::make_shared<THTypeNotificationHandler>(slot.className, slot.types));
  }
  // First launch only: the flag is set together with vibration on and the "Default" sound, so
  // settings the user changes later are never overwritten here.
  if (!SNSUserDefaultsUtil::boolValueForKey(kSettingsInitializedKey)) {
    SNSUserDefaultsUtil::setBoolValue(true, kSettingsInitializedKey);
    SNSUserDefaultsUtil::setBoolValue(true, kVibrationKey);
    SNSUserDefaultsUtil::setStringValue(std::string(kDefaultSoundSetting), kSoundKey);
  }
  loginObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kLoginSuccNotification, Value(), [this](const platform::Notification&) { handleLogin(); });
}

THNotificationCenter::~THNotificationCenter() = default;

void THNotificationCenter::receiveRemoteNotification(const Value& payload, bool isFromAppLaunchOption) {
  receivePush(payload, isFromAppLaunchOption, Channel::platformPushService);
}

void THNotificationCenter::receivePush(const Value& payload, bool isFromAppLaunchOption, Channel channel) {
  // The count and history record every push before the login check, including pushes later held or
  // dropped as repeats; the history keeps only the newest kReceivedPushLimit.
  ++receivedCount_;
  received_.push_back(payload);
  while (received_.size() > kReceivedPushLimit) received_.pop_front();
  if (THAccount::isLogin()) {
    execHandlerWithRemoteNotification(payload, isFromAppLaunchOption, channel);
    return;
  }
  // Only one push is held: a second push before login replaces the first, together with its launch
  // flag and channel.
  heldPayload_ = payload;
  heldFromLaunch_ = isFromAppLaunchOption;
  heldChannel_ = channel;
}

void THNotificationCenter::handleLogin() {
  // The held state is cleared before dispatch, so a login notification posted while the handler
  // runs finds nothing held.
  if (!heldPayload_.isNull()) {
    Value payload = heldPayload_;
    bool fromLaunch = heldFromLaunch_;
    heldPayload_ = Value();
    heldFromLaunch_ = false;
    execHandlerWithRemoteNotification(payload, fromLaunch, heldChannel_);
  }
  heldPayload_ = Value();
  heldFromLaunch_ = false;
}

bool THNotificationCenter::seenRecently(const Value& payload, Channel channel) {
  const platform::MonoTime now = platform::Clock::now();
  // Expired entries are dropped from the front; the deque is in arrival order, so the front is
  // always the oldest.
  const auto window = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(kDuplicateWindowSeconds));
  while (!recentPushes_.empty() && now - recentPushes_.front().when > window) recentPushes_.pop_front();
  // Without its time ("ts" missing or 0, as the long connection gives it) two equal pushes may be
  // two real events (the same refusal twice): such a push is never taken for a repeat.
  const Value ts = SNSConvertUtil::numberWithObject(payload["ts"]);
  // A "ts" given as text is converted first, so "1700" and 1700 both count as a time.
  if (!ts.isNumber() || ts.int64Value() <= 0) return false;
  // The push's identity: its type, time, alert and data (the badge and sound may differ between
  // the two channels). The time is whole seconds, so two genuine pushes (two pokes in one second)
  // can be equal: only a push of the other channel is taken for this one's copy, and each copy
  // absorbs one. The long connection's copy always has a data set (an empty one when the push has
  // none), so a platform push without one is compared with an empty set.
  Value identity = Value::emptyDictionary();
  identity.set("type", payload["type"]);
  identity.set("ts", payload["ts"]);
  identity.set("alert", payload["aps"]["alert"]);
  const Value& data = payload["aps"]["data"];
  identity.set("data", data.isDictionary() ? data : Value::emptyDictionary());
  // The identity is written as JSON text so entries compare as strings. Example: a platform push
  // of type 20 with ts 1000 stores a key. Its long-connection copy within 600 seconds matches that
  // key, erases it and is dropped. A third equal push then matches nothing, starts a new entry and
  // is delivered.
  const std::string key = platform::Json::write(identity).value_or("");
  const auto copy = std::find_if(recentPushes_.begin(), recentPushes_.end(), [&](const RecentPush& seen) {
    return seen.channel != channel && seen.identity == key;
  });
  if (copy != recentPushes_.end()) {
    recentPushes_.erase(copy);
    return true;
  }
  // Only a push that matched nothing is remembered; beyond kRecentPushLimit entries the oldest is
  // forgotten, even inside the window.
  recentPushes_.push_back({key, channel, now});
  while (recentPushes_.size() > kRecentPushLimit) recentPushes_.pop_front();
  return false;
}

void THNotificationCenter::execHandlerWithRemoteNotification(const Value& payload, bool isFromAppLaunchOption,
                                                             Channel channel) {
  auto notification = std::make_shared<THRemoteNotification>();
  notification->setSourceData(payload);
  // A copy of the list is walked, so a handler may add or remove handlers while it acts without
  // breaking the loop.
  for (const auto& handler : std::vector(remoteHandlers_)) {
    if (!handler->canHandleNotification(*notification)) continue;
    // The repeat check runs only after a handler accepts, so a push no handler takes is never
    // remembered. A repeat ends dispatch rather than trying the next handler.
    if (seenRecently(payload, channel)) {
      KYN_LOG(2, "push of type {} already delivered", notification->type());
      return;
    }
    playPushSound();
    // The sound plays before the handler acts; vibration follows and depends only on the stored
    // vibration setting.
    handler->handleNotification(notification, isFromAppLaunchOption);
    if (SNSUserDefaultsUtil::boolValueForKey(kVibrationKey)) {
      platform::AudioServices::playSystemSound(platform::kSystemSoundID_Vibrate);
    }
    return;
  }
}

void THNotificationCenter::playPushSound() {
  auto name = SNSUserDefaultsUtil::stringValueForKey(kSoundKey);
  // No stored sound name means silence; a name with no resource falls back to kFallbackSound.
  if (!name) return;
  auto path = platform::Sandbox::pathForResource(*name);
  if (!path) path = platform::Sandbox::pathForResource(kFallbackSound);
  auto bytes = path ? platform::FileManager::contentsAtPath(*path) : std::nullopt;
  platform::ErrorInfo error;
  // The player is held in avPlayer_, which keeps it alive while it plays and releases the previous
  // one. Any missing step leaves it null and only logs.
  avPlayer_ = bytes ? platform::AudioPlayer::createWithData(*bytes, &error) : nullptr;
  if (!avPlayer_) {
    TWYN_LOG_ERROR("error!");
    return;
  }
  avPlayer_->setNumberOfLoops(0);
  avPlayer_->setVolume(1.0f);
  // With the centre as delegate, audioPlayerDidFinishPlaying deactivates the ambient session that
  // is activated just below, once the sound ends.
  avPlayer_->setDelegate(std::static_pointer_cast<platform::AudioPlayerDelegate>(shared_from_this()));
  platform::AudioSession::sharedInstance().setCategory(platform::AudioSession::kCategoryAmbient);
  platform::AudioSession::sharedInstance().setActive(true);
  if (avPlayer_->prepareToPlay()) avPlayer_->play();
}

void THNotificationCenter::audioPlayerDidFinishPlaying(platform::AudioPlayer&, bool) {
  platform::AudioSession::sharedInstance().setCategory(platform::AudioSession::kCategoryAmbient);
  platform::AudioSession::sharedInstance().setActive(false);
}

void THNotificationCenter::receiveLocalNotification(const Value& notification, bool isFromAppLaunchOption) {
  // Unlike remote pushes, local notifications skip the login hold and the repeat check; the first
  // accepting handler in a copy of the list takes each one.
  for (const auto& handler : std::vector(localHandlers_)) {
    if (handler->canHandleNotification(notification)) {
      handler->handleNotification(notification, isFromAppLaunchOption);
      return;
    }
  }
}

std::optional<Value> THNotificationCenter::payloadWithOnlinePush(const platform::Data& bytes) {
  // The size is checked before decoding, so bytes over kMaxOnlinePushBytes are never parsed.
  if (bytes.size() > kMaxOnlinePushBytes) {
    KYN_LOG(0, "online push of {} bytes refused (at most {})", bytes.size(), kMaxOnlinePushBytes);
    return std::nullopt;
  }
  std::shared_ptr<UniAttribute> attributes;
  try {
    attributes = UniAttribute::fromAttributeData(bytes);
  } catch (const std::exception& e) {
    KYN_LOG(0, "online push of {} bytes is not an attribute set: {}", bytes.size(), e.what());
    return std::nullopt;
  }
  if (!attributes) return std::nullopt;
  std::string alert = notificationCenterText(*attributes, "alert");
  // Alert bytes that are not UTF-8 give no alert text.
  if (platform::Utf8::sanitized(alert) != alert) alert.clear();
  // Numbers arrive as text: a badge stored as "3" becomes 3, while a missing or non-string field
  // reads as "".
  const int32_t badge = Value(notificationCenterText(*attributes, "badge")).intValue();
  const int64_t ts = Value(notificationCenterText(*attributes, "ts")).int64Value();
  const int32_t type = Value(notificationCenterText(*attributes, "type")).intValue();
  // Data that is missing, not JSON or not an object (such as "[1]") becomes an empty dictionary,
  // matching the empty set that seenRecently compares against a platform push without data.
  Value data = platform::Json::parse(std::string_view(notificationCenterText(*attributes, "data"))).value_or(Value());
  if (!data.isDictionary()) data = Value::emptyDictionary();
  Value aps = Value::emptyDictionary();
  aps.set("alert", alert);
  aps.set("badge", badge);
  aps.set("data", data);
  Value payload = Value::emptyDictionary();
  payload.set("aps", aps);
  payload.set("type", type);
  payload.set("ts", ts);
  return payload;
}

void THNotificationCenter::didPushArrived(const platform::Data& message) {
  // Bytes that make no payload are dropped without being counted; a long-connection push is never
  // marked as coming from app launch.
  if (auto payload = payloadWithOnlinePush(message)) receivePush(*payload, false, Channel::longConnection);
}

void THNotificationCenter::registerOnlinePush() {
  KYN_LOG(2, "Registering Kyn Online Push...");
  // The aliasing shared_ptr shares ownership of the whole centre while pointing at its private
  // KynPushDelegate base. shared_from_this needs the centre to be owned by a shared_ptr already,
  // as defaultCenter makes it.
  KynSdkHelper::sharedInstance()->registerPushReceiver(
      std::shared_ptr<KynPushDelegate>(shared_from_this(), static_cast<KynPushDelegate*>(this)), false);
}

void THNotificationCenter::unRegisterOnlinePush() {
  KYN_LOG(2, "Unregistering Kyn Online Push...");
  KynSdkHelper::sharedInstance()->registerPushReceiver(
      std::shared_ptr<KynPushDelegate>(shared_from_this(), static_cast<KynPushDelegate*>(this)), true);
}

void THNotificationCenter::submitDeviceToken(const std::optional<platform::Data>& token) {
  const std::string text = THApnDeviceTokenService::tokenText(token);
  // The token is a secret of the device: only its length is written.
  KYN_LOG(2, "Going to submit device token... :: {} bytes", token ? token->size() : 0);
  // The SDK gets the same hex text and only a weak reference to the centre as its delegate, so it
  // never keeps the centre alive.
  KynSdkHelper::sharedInstance()->setDeviceToken(text, true, weak_from_this());
  THApnDeviceTokenService::sharedService()->submitDeviceToken(
      token, [](const std::shared_ptr<THBaseServiceResponse>& response) {
        if (response->success()) {
          KYN_LOG(2, "Submit device token successfull.");
        } else {
          KYN_LOG(2, "Submit device token failed.");
        }
      });
}

void THNotificationCenter::dropDeviceToken() {
  KYN_LOG(2, "Going to clear device token...");
  // The SDK gets an empty token with the flag false, and the server is asked to clear the binding;
  // both results are only logged.
  KynSdkHelper::sharedInstance()->setDeviceToken("", false, weak_from_this());
  THApnDeviceTokenService::sharedService()->clearDeviceTokenWithResponseBlock(
      [](const std::shared_ptr<THBaseServiceResponse>& response) {
        if (response->success()) {
          KYN_LOG(2, "Clear device token successfull.");
        } else {
          KYN_LOG(2, "Clear device token failed.");
        }
      });
}

void THNotificationCenter::dropDeviceTokenWithBlock(ResponseBlock block) {
  KynSdkHelper::sharedInstance()->setDeviceToken("", false, weak_from_this());
  // Same as dropDeviceToken, but the caller's block hears the server's answer, including the
  // immediate failure when no account is logged in.
  THApnDeviceTokenService::sharedService()->clearDeviceTokenWithResponseBlock(std::move(block));
}

void THNotificationCenter::didSetDeviceToken(bool success) {
  if (success) {
    KYN_LOG(2, "Set Kyn Online Push Successfullly.");
  } else {
    KYN_LOG(2, "Set Kyn Online Push Failed.");
  }
}

void THNotificationCenter::addRemoteNotificationHandler(const std::shared_ptr<THRemoteNotificationHandler>& handler) {
  // A null handler or one already listed is ignored, so each handler appears once. New handlers go
  // after the table's, so they are offered only pushes the built-in handlers decline.
  if (handler && std::find(remoteHandlers_.begin(), remoteHandlers_.end(), handler) == remoteHandlers_.end()) {
    remoteHandlers_.push_back(handler);
  }
}

void THNotificationCenter::removeRemoteNotificationHandler(const std::shared_ptr<THRemoteNotificationHandler>& handler) {
  remoteHandlers_.erase(std::remove(remoteHandlers_.begin(), remoteHandlers_.end(), handler), remoteHandlers_.end());
}

void THNotificationCenter::addLocalNotificationhandler(const std::shared_ptr<THLocalNotificationHandler>& handler) {
  if (handler && std::find(localHandlers_.begin(), localHandlers_.end(), handler) == localHandlers_.end()) {
    localHandlers_.push_back(handler);
  }
}

void THNotificationCenter::removeLocalNotificationHandler(const std::shared_ptr<THLocalNotificationHandler>& handler) {
  localHandlers_.erase(std::remove(localHandlers_.begin(), localHandlers_.end(), handler), localHandlers_.end());
}
