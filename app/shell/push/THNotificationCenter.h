#pragma once
// THNotificationCenter: the one entry of every push. Pushes come from exactly two places: the
// platform's push service (the application delegate hands them to receiveRemoteNotification) and
// the network service's push channel over the authenticated long connection (the centre is a
// registered push receiver; that callback is private, so no other code can hand it bytes). Each
// push becomes a THRemoteNotification offered to the handlers in their fixed order; the first one
// that accepts it acts, with the push sound and vibration of the user's settings. A push that
// arrives before login is held (only the latest) and delivered after the next login. The same push
// sent through both channels is delivered once; two equal pushes by one channel are two events and
// are both delivered. Also submits and clears the device token. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KynSDK/Interface/KynDeviceTokenDelegate.h"
#include "KynSDK/Interface/KynPushDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/media/AudioPlayer.h"

class THBaseServiceResponse;
class THLocalNotificationHandler;
class THRemoteNotification;
class THRemoteNotificationHandler;

class THNotificationCenter : private KynPushDelegate,
                             public KynDeviceTokenDelegate,
                             public platform::AudioPlayerDelegate,
                             public std::enable_shared_from_this<THNotificationCenter> {
 public:
  using ResponseBlock = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;

  static constexpr const char* kSettingsInitializedKey = "kTHNotificationSettingSettingHasInitialized";
  static constexpr const char* kVibrationKey = "__THNotificationVeribrationUserDefaultKey";
  static constexpr const char* kSoundKey = "__THNotificationSoundUserDefaultKey";
  static constexpr const char* kDefaultSoundSetting = "Default";
  static constexpr const char* kFallbackSound = "dingdong.caf";
  static constexpr const char* kLoginSuccNotification = "SNSLoginServiceLoginSuccNotification";
  // Online pushes larger than this are refused before they are decoded.
  static constexpr size_t kMaxOnlinePushBytes = 64 * 1024;
  // A push equal to one dispatched by the other channel within this many seconds is not delivered
  // again; at most kRecentPushLimit pushes are remembered.
  static constexpr double kDuplicateWindowSeconds = 600;
  static constexpr size_t kRecentPushLimit = 64;
  // Pushes kept in receivedPushes().
  static constexpr size_t kReceivedPushLimit = 64;

  // The handlers in their order: the class registered under each name with the class registry
  // (as a THRemoteNotificationHandler), or a stand-in taking the same types while the feature
  // is not in the build.
  struct HandlerSlot {
    const char* className;
    std::set<int32_t> types;
  };
  static const std::vector<HandlerSlot>& handlerTable();

  // The two ways a push reaches the centre.
  enum class Channel { platformPushService, longConnection };

  static std::shared_ptr<THNotificationCenter> defaultCenter();
  static void resetForTesting();

  THNotificationCenter();
  ~THNotificationCenter() override;

  const std::vector<std::shared_ptr<THRemoteNotificationHandler>>& remoteNotificationHandlers() const {
    return remoteHandlers_;
  }
  const std::vector<std::shared_ptr<THLocalNotificationHandler>>& localNotificationHandlers() const {
    return localHandlers_;
  }
  const platform::Value& remoteNotification() const { return heldPayload_; }
  // What reached the dispatcher from either channel, held or not: how many pushes in all, and the
  // payloads of the latest (oldest first, at most kReceivedPushLimit).
  uint64_t receivedPushCount() const { return receivedCount_; }
  const std::deque<platform::Value>& receivedPushes() const { return received_; }
  bool isFromAppLaunchOptionFlag() const { return heldFromLaunch_; }
  const std::shared_ptr<platform::AudioPlayer>& avPlayer() const { return avPlayer_; }

  void receiveLocalNotification(const platform::Value& notification, bool isFromAppLaunchOption);
  void handleLogin();

  void registerOnlinePush();
  void unRegisterOnlinePush();

  void submitDeviceToken(const std::optional<platform::Data>& token);
  void dropDeviceToken();
  void dropDeviceTokenWithBlock(ResponseBlock block);

  void addRemoteNotificationHandler(const std::shared_ptr<THRemoteNotificationHandler>& handler);
  void removeRemoteNotificationHandler(const std::shared_ptr<THRemoteNotificationHandler>& handler);
  void addLocalNotificationhandler(const std::shared_ptr<THLocalNotificationHandler>& handler);
  void removeLocalNotificationHandler(const std::shared_ptr<THLocalNotificationHandler>& handler);

  // The payload an online push's bytes make; absent for bytes that are too many or not a set.
  static std::optional<platform::Value> payloadWithOnlinePush(const platform::Data& bytes);

  // KynDeviceTokenDelegate
  void didSetDeviceToken(bool success) override;
  // AudioPlayerDelegate
  void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;

 private:
  // Pushes enter only through the application delegate (the platform's push service) and the
  // push channel below; tests reach them through THNotificationCenterTestAccess.
  friend class THAppDelegate;
  friend class THNotificationCenterTestAccess;
  // A push of the platform's push service: dispatches now when an account is logged in, else
  // holds the payload (replacing a held one).
  void receiveRemoteNotification(const platform::Value& payload, bool isFromAppLaunchOption);
  void receivePush(const platform::Value& payload, bool isFromAppLaunchOption, Channel channel);
  void execHandlerWithRemoteNotification(const platform::Value& payload, bool isFromAppLaunchOption, Channel channel);
  // KynPushDelegate: only the push channel holds the centre under this interface.
  void didPushArrived(const platform::Data& message) override;
  void playPushSound();
  // True when the same push came by the other channel within the window: that one is forgotten, so
  // it absorbs no second repeat. Otherwise remembers this one. A push without a time is never a
  // repeat.
  bool seenRecently(const platform::Value& payload, Channel channel);

  struct RecentPush {
    std::string identity;
    Channel channel;
    platform::MonoTime when;
  };

  std::vector<std::shared_ptr<THRemoteNotificationHandler>> remoteHandlers_;
  std::vector<std::shared_ptr<THLocalNotificationHandler>> localHandlers_;
  platform::Value heldPayload_;
  uint64_t receivedCount_ = 0;
  std::deque<platform::Value> received_;
  bool heldFromLaunch_ = false;
  Channel heldChannel_ = Channel::platformPushService;
  std::shared_ptr<platform::AudioPlayer> avPlayer_;
  std::deque<RecentPush> recentPushes_;
  platform::NotificationCenter::ObserverToken loginObserver_;
};
