// The push dispatcher: handler order and the first accepting handler, pushes held before login,
// the sound and vibration settings, the same push delivered once, online pushes reshaped, and an
// online push from the devserver over the long connection reaching its handler.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include "Brio/UniAttribute.h"
#include "Brio/PackUvo.h"
#include "KynSDK/Logic/PushLogic.h"
#include "KynSDK/Protocol/KynPacketHead.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/push/THRemoteNotification.h"
#include "app/shell/push/THRemoteNotificationHandler.h"
#include "app/shell/tests/NotificationCenterTestAccess.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioServices.h"

namespace {

using platform::Value;

// One record per call a RecordingPushHandler receives: the name it was built under, the push type
// read from the notification, the launch flag, and the notification itself, so a test can inspect
// its parsed fields later.
struct PushDelivery {
  std::string handler;
  int32_t type;
  bool fromLaunch;
  std::shared_ptr<THRemoteNotification> notification;
};

// A handler of the table that records what it is given.
class RecordingPushHandler : public THTypeNotificationHandler {
 public:
  // The base class keeps the name and type set that decide which pushes this handler accepts. The
  // log is not owned; the fixture's vector outlives every handler the registry builds for it.
  RecordingPushHandler(std::string name, std::set<int32_t> types, std::vector<PushDelivery>* log)
      : THTypeNotificationHandler(std::move(name), std::move(types)), log_(log) {}
  // Records instead of acting, so a test can see which handler was chosen and with which launch
  // flag.
  void handleNotification(const std::shared_ptr<THRemoteNotification>& n, bool fromLaunch) override {
    log_->push_back({name(), n->type(), fromLaunch, n});
  }

 private:
  std::vector<PushDelivery>* log_;
};

// Pushes enter the dispatcher only through the application delegate (the platform's push
// service) and the long connection's push channel: no other code can hand it one.
template <typename Center>
concept NotificationCenterTakesPayloadsFromAnyone =
    requires(Center& c, const Value& payload) { c.receiveRemoteNotification(payload, false); } ||
    requires(Center& c, const Value& payload) {
      // The concept holds if any one of the three entry points can be called from outside the
      // class, so the negated assertion below needs all three to be out of reach.
      c.receivePush(payload, false, Center::Channel::longConnection);
    } || requires(Center& c, const Value& payload) {
      c.execHandlerWithRemoteNotification(payload, false, Center::Channel::longConnection);
    };
template <typename Center>
concept NotificationCenterTakesBytesFromAnyone = requires(Center& c, const platform::Data& bytes) {
  c.didPushArrived(bytes);
};
// (The check itself sees public members: the login replay is open to all.)
template <typename Center>
concept NotificationCenterReplaysOnLogin = requires(Center& c) { c.handleLogin(); };
// These assertions stop compiling if handleLogin stops being public or if a payload or byte entry
// point becomes public; the tests reach the hidden ones only through
// THNotificationCenterTestAccess.
static_assert(NotificationCenterReplaysOnLogin<THNotificationCenter>);
static_assert(!NotificationCenterTakesPayloadsFromAnyone<THNotificationCenter>);
static_assert(!NotificationCenterTakesBytesFromAnyone<THNotificationCenter>);

// Shaped like a push from the platform service: alert and badge nested under "aps", with "type"
// and "ts" at the top level. Tests give each push its own ts so that duplicate suppression does
// not swallow one.
Value pushPayload(int32_t type, int64_t ts, const char* alert = "hi") {
  Value aps = Value::emptyDictionary();
  aps.set("alert", alert);
  aps.set("badge", 1);
  Value payload = Value::emptyDictionary();
  payload.set("aps", aps);
  payload.set("type", type);
  payload.set("ts", ts);
  return payload;
}

// For each slot of the handler table, registers a factory under the slot's class name that builds
// a RecordingPushHandler with the slot's name and types. The lambda captures copies of the name
// and types, so the factory does not refer to the loop variable after the loop ends.
void registerRecordingPushHandlers(std::vector<PushDelivery>* log) {
  for (const auto& slot : THNotificationCenter::handlerTable()) {
    platform::ClassRegistry::shared().registerClass<THRemoteNotificationHandler>(
        slot.className, [name = std::string(slot.className), types = slot.types, log] {
          return std::make_shared<RecordingPushHandler>(name, types, log);
        });
  }
}

// Removes every slot's recording factory from the registry, so later tests do not build recorders
// that write into a log that no longer exists.
void unregisterRecordingPushHandlers() {
  for (const auto& slot : THNotificationCenter::handlerTable()) {
    platform::ClassRegistry::shared().unregisterClass<THRemoteNotificationHandler>(slot.className);
  }
}

class NotificationCenterTest : public ::testing::Test {
 protected:
  // The recorders are registered before defaultCenter() is called. The account source reads
  // loggedIn through this, so a test can flip the login state after setup. The fixed user id
  // matches the one the loopback server pushes to.
  void SetUp() override {
    registerRecordingPushHandlers(&log);
    loggedIn = true;
    THAccount::setSource({[this] { return loggedIn; }, [] { return std::optional<std::string>("10001"); }});
    center = THNotificationCenter::defaultCenter();
  }
  void TearDown() override { unregisterRecordingPushHandlers(); }

  std::vector<PushDelivery> log;
  bool loggedIn = true;
  std::shared_ptr<THNotificationCenter> center;
};

// Checks three things: the table builds exactly ten handlers in a fixed order, each type goes to
// one handler, and dispatch stops at the first handler that accepts.
TEST_F(NotificationCenterTest, OrderAndTheFirstAcceptingHandlerOnly) {
  const std::vector<std::string> order{
      "THMessageReceiveHandler",           "THAcceptRemoteNotificationHandler",  "THRefuseRemoteNotificationHandler",
      "THDivoceRemoteNotificationHandler", "THAnniversaryRemindHandler",         "THLoveRecordNotificationHandler",
      "THRemoteControlNotificationHandler", "THSystemAlertNotificationHandler",  "THEmotionPromotionNotificationHandler",
      "THGameMsgReceiveHandler"};
  ASSERT_EQ(center->remoteNotificationHandlers().size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // Every entry must be a THTypeNotificationHandler, because the order is read back through its
    // name().
    auto handler = std::dynamic_pointer_cast<THTypeNotificationHandler>(center->remoteNotificationHandlers()[i]);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->name(), order[i]);
  }
  // A second handler for type 10, added after the table, is never asked.
  std::vector<PushDelivery> late;
  // "late" accepts type 10, as THMessageReceiveHandler does, but it comes after it in the list. An
  // empty late log therefore shows that dispatch stops at the first handler that accepts.
  center->addRemoteNotificationHandler(std::make_shared<RecordingPushHandler>("late", std::set<int32_t>{10}, &late));

  // Types 89 and 91 both map to THAnniversaryRemindHandler, so one handler can accept several
  // types.
  const std::vector<std::pair<int32_t, std::string>> cases{
      {10, "THMessageReceiveHandler"},       {20, "THAcceptRemoteNotificationHandler"},
      {22, "THRefuseRemoteNotificationHandler"}, {21, "THDivoceRemoteNotificationHandler"},
      {89, "THAnniversaryRemindHandler"},    {91, "THAnniversaryRemindHandler"},
      {30, "THLoveRecordNotificationHandler"}, {101672956, "THRemoteControlNotificationHandler"},
      {100, "THSystemAlertNotificationHandler"}, {101, "THEmotionPromotionNotificationHandler"},
      {102, "THGameMsgReceiveHandler"}};
  // The pre-increment gives the cases ts values 1001, 1002 and so on, so no case repeats an
  // earlier push.
  int64_t ts = 1000;
  for (const auto& [type, handler] : cases) {
    log.clear();
    THNotificationCenterTestAccess::receive(*center, pushPayload(type, ++ts), false);
    ASSERT_EQ(log.size(), 1u) << type;
    EXPECT_EQ(log[0].handler, handler) << type;
    EXPECT_FALSE(log[0].fromLaunch);
  }
  EXPECT_TRUE(late.empty());
  // Types outside the table, and a payload without "aps": nobody, silently.
  log.clear();
  // An unchanged count at the end shows that payloads nobody handles neither vibrate nor reach a
  // handler.
  const int64_t vibrations = platform::AudioServices::vibrationCount();
  THNotificationCenterTestAccess::receive(*center, pushPayload(0, ++ts), false);
  THNotificationCenterTestAccess::receive(*center, pushPayload(50, ++ts), false);
  Value noAps = Value::emptyDictionary();
  noAps.set("type", 10);
  // Type 10 alone would go to THMessageReceiveHandler. Without "aps", however, the notification
  // reads type 0 (see RemoteNotificationTest), so no handler takes it.
  THNotificationCenterTestAccess::receive(*center, noAps, false);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(platform::AudioServices::vibrationCount(), vibrations);
}

TEST_F(NotificationCenterTest, HeldBeforeLoginOnlyTheLatestThenDeliveredAfterIt) {
  loggedIn = false;
  // While logged out, only the latest push is held. The type 30 push replaces the type 10 one, and
  // with it the launch flag: true becomes false, which is why the replay below reports false.
  THNotificationCenterTestAccess::receive(*center, pushPayload(10, 1), true);
  THNotificationCenterTestAccess::receive(*center, pushPayload(30, 2), false);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(center->remoteNotification()["type"].intValue(), 30);
  loggedIn = true;
  // The replay is driven by the platform's login-success notification. After one delivery the held
  // push is cleared, so a second notification delivers nothing.
  platform::NotificationCenter::defaultCenter().postNotificationName(THNotificationCenter::kLoginSuccNotification);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, 30);
  EXPECT_FALSE(log[0].fromLaunch);
  EXPECT_TRUE(center->remoteNotification().isNull());
  // A later login delivers nothing more.
  platform::NotificationCenter::defaultCenter().postNotificationName(THNotificationCenter::kLoginSuccNotification);
  EXPECT_EQ(log.size(), 1u);

  // The push that started the app keeps its flag.
  loggedIn = false;
  THNotificationCenterTestAccess::receive(*center, pushPayload(20, 3), true);
  loggedIn = true;
  // Calling handleLogin directly replays the held push in the same way. The push was received with
  // true, so it is delivered with fromLaunch true, and the flag is cleared afterwards.
  center->handleLogin();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[1].fromLaunch);
  EXPECT_FALSE(center->isFromAppLaunchOptionFlag());
}

TEST_F(NotificationCenterTest, UntimedEqualPushesAreEachDelivered) {
  // Without a time two equal pushes are two events (the same refusal twice): each is delivered,
  // whether "ts" is missing or 0 (the long connection's stand-in for a missing time).
  Value untimed = pushPayload(22, 0, "拒绝了你的邀请");
  // Two identical payloads with ts 0 both reach the handler, and so does the same payload with no
  // "ts" at all: three deliveries.
  THNotificationCenterTestAccess::receive(*center, untimed, false);
  THNotificationCenterTestAccess::receive(*center, untimed, false);
  untimed.erase(Value("ts"));
  THNotificationCenterTestAccess::receive(*center, untimed, false);
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(NotificationCenterTest, FirstRunDefaultsSoundAndVibration) {
  // The dispatcher writes these first-run defaults: the initialized marker, vibration on, and the
  // sound "Default".
  EXPECT_TRUE(SNSUserDefaultsUtil::boolValueForKey(THNotificationCenter::kSettingsInitializedKey));
  EXPECT_TRUE(SNSUserDefaultsUtil::boolValueForKey(THNotificationCenter::kVibrationKey));
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THNotificationCenter::kSoundKey), "Default");

  THNotificationCenterTestAccess::receive(*center, pushPayload(10, 1), false);
  ASSERT_NE(center->avPlayer(), nullptr);  // "Default" names no file: "dingdong.caf" plays
  EXPECT_TRUE(center->avPlayer()->isPlaying());
  // A delivered push both plays the sound and vibrates once.
  EXPECT_EQ(platform::AudioServices::vibrationCount(), 1);

  // The user's choices survive a new dispatcher; without a sound a push only vibrates.
  SNSUserDefaultsUtil::removeObjectForKey(THNotificationCenter::kSoundKey);
  // A fresh dispatcher finds the initialized marker still set and does not write the defaults
  // again, so the removed sound key stays absent.
  THNotificationCenter::resetForTesting();
  center = THNotificationCenter::defaultCenter();
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey(THNotificationCenter::kSoundKey), std::nullopt);
  THNotificationCenterTestAccess::receive(*center, pushPayload(10, 2), false);
  // With no sound setting, no player is created, but the push still vibrates: the count goes from
  // 1 to 2.
  EXPECT_EQ(center->avPlayer(), nullptr);
  EXPECT_EQ(platform::AudioServices::vibrationCount(), 2);
  // With vibration switched off the count stays at 2, yet the push is still delivered: three log
  // entries in all.
  SNSUserDefaultsUtil::setBoolValue(false, THNotificationCenter::kVibrationKey);
  THNotificationCenterTestAccess::receive(*center, pushPayload(10, 3), false);
  EXPECT_EQ(platform::AudioServices::vibrationCount(), 2);
  EXPECT_EQ(log.size(), 3u);
}

TEST(RemoteNotificationTest, FieldsOfAPayload) {
  // An unset notification reads an empty alert and the sound "none".
  THRemoteNotification fresh;
  EXPECT_EQ(fresh.alertBody(), "");
  EXPECT_EQ(fresh.sound(), "none");

  auto payload = platform::Json::parse(std::string_view(
      R"({"aps":{"badge":3,"sound":"a.caf","data":{"k":1}},"type":91,"ts":1700000000})"));
  THRemoteNotification n;
  n.setSourceData(*payload);
  EXPECT_EQ(n.type(), 91);
  // When "aps" has no "alert", the body is nullopt, unlike the empty string of an unset
  // notification.
  EXPECT_EQ(n.alertBody(), std::nullopt);  // "aps" without "alert"
  EXPECT_EQ(n.badgeNumber(), 3);
  EXPECT_EQ(n.sound(), "a.caf");
  EXPECT_EQ(n.data()["k"].intValue(), 1);
  ASSERT_TRUE(n.receiveDate().has_value());
  // receiveDate comes from "ts" read as whole seconds since 1970.
  EXPECT_EQ(n.receiveDate()->timeIntervalSince1970(), 1700000000);

  THRemoteNotification noAps;
  noAps.setSourceData(platform::Json::parse(std::string_view(R"({"type":10})")).value());
  // The top-level type 10 is ignored when "aps" is missing, so the type reads 0.
  EXPECT_EQ(noAps.type(), 0);
}

// Encodes the name-to-value pairs as a UniAttribute attribute set, the byte form an online push
// carries.
platform::Data onlinePush(const std::map<std::string, Value>& values) {
  UniAttribute attributes;
  for (const auto& [name, value] : values) UniAttribute::setInAttributes(value, attributes, name);
  return attributes.attributeData();
}

TEST(OnlinePushTest, ReshapedLikeAPlatformPush) {
  // Every field of an online push arrives as a string. Badge "4" becomes 4, ts "1700000000123"
  // becomes an int64, and the JSON text in "data" becomes a dictionary under "aps".
  auto payload = THNotificationCenter::payloadWithOnlinePush(onlinePush(
      {{"alert", Value("新消息")}, {"badge", Value("4")}, {"ts", Value("1700000000123")}, {"type", Value("10")},
       {"data", Value(R"({"msgid":"7"})")}}));
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ((*payload)["type"].intValue(), 10);
  EXPECT_EQ((*payload)["ts"].int64Value(), 1700000000123);
  EXPECT_EQ((*payload)["aps"]["alert"].string(), "新消息");
  EXPECT_EQ((*payload)["aps"]["badge"].intValue(), 4);
  EXPECT_EQ((*payload)["aps"]["data"]["msgid"].string(), "7");

  // Data that is not an object, a value of another type, missing values.
  auto odd = THNotificationCenter::payloadWithOnlinePush(
      onlinePush({{"data", Value("[1,2]")}, {"type", Value(int32_t{10})}, {"alert", Value("\xff\xfe")}}));
  ASSERT_TRUE(odd.has_value());
  EXPECT_TRUE((*odd)["aps"]["data"].isDictionary());
  EXPECT_TRUE((*odd)["aps"]["data"].empty());
  EXPECT_EQ((*odd)["type"].intValue(), 0);
  EXPECT_EQ((*odd)["ts"].int64Value(), 0);
  EXPECT_EQ((*odd)["aps"]["alert"].string(), "");

  // Bytes that are no attribute set, and too many bytes, are refused.
  EXPECT_FALSE(THNotificationCenter::payloadWithOnlinePush(platform::dataFromString("garbage")).has_value());
  const std::string big(THNotificationCenter::kMaxOnlinePushBytes, 'x');
  // An alert of exactly kMaxOnlinePushBytes pushes the encoded set past the limit, so the whole
  // push is refused.
  EXPECT_FALSE(THNotificationCenter::payloadWithOnlinePush(onlinePush({{"alert", Value(big)}})).has_value());
}

// The same push comes by both channels (the long connection and the platform's push service) and
// is handled once; its time is whole seconds, so two genuine pushes by one channel (two pokes in
// one second) are equal too, and each is handled, with its sound and vibration.
TEST_F(NotificationCenterTest, TheSamePushByBothChannelsIsHandledOnce) {
  enum By { platformService, longConnection };
  struct Case {
    const char* name;
    std::vector<By> arrivals;
    size_t handled;
  };
  // The cases show what counts as a duplicate. A copy is dropped only when it matches a push
  // already seen by the other channel. In the interleaved case each long-connection copy pairs
  // with one platform copy, giving 2.
  const std::vector<Case> cases{
      {"by both channels", {longConnection, platformService}, 1},
      {"by both channels, the platform's first", {platformService, longConnection}, 1},
      {"twice by the long connection", {longConnection, longConnection}, 2},
      {"twice by the platform's push service", {platformService, platformService}, 2},
      {"twice by both channels, interleaved", {longConnection, platformService, longConnection, platformService}, 2},
      {"twice by both channels, one after the other",
       {platformService, platformService, longConnection, longConnection},
       2},
  };
  SNSUserDefaultsUtil::setBoolValue(true, THNotificationCenter::kVibrationKey);
  int64_t ts = 1700000000;
  for (const auto& c : cases) {
    // Each case gets its own second, so pushes from earlier cases cannot suppress this one.
    ++ts;
    const platform::Data bytes = onlinePush({{"alert", Value("小葵戳了你一下")}, {"badge", Value("1")},
                                             {"type", Value("10")}, {"ts", Value(std::to_string(ts))},
                                             {"data", Value(R"({"from":"10002"})")}});
    // The platform's copy carries its own badge and sound.
    Value platformCopy = THNotificationCenter::payloadWithOnlinePush(bytes).value();
    // The platform copy differs only in badge and sound. It still matches the long-connection
    // push, so neither field takes part in the comparison.
    Value aps = platformCopy["aps"];
    aps.set("badge", 3);
    aps.set("sound", "default");
    platformCopy.set("aps", aps);

    log.clear();
    const int64_t vibrations = platform::AudioServices::vibrationCount();
    for (By by : c.arrivals) {
      if (by == longConnection) {
        // The raw bytes take the same path as a push from the long connection: parsed by
        // payloadWithOnlinePush, then dispatched.
        THNotificationCenterTestAccess::pushArrived(*center, bytes);
      } else {
        THNotificationCenterTestAccess::receive(*center, platformCopy, false);
      }
    }
    EXPECT_EQ(log.size(), c.handled) << c.name;
    // Each handled push vibrates exactly once; suppressed copies do not vibrate.
    EXPECT_EQ(platform::AudioServices::vibrationCount() - vibrations, static_cast<int64_t>(c.handled)) << c.name;
  }
  // A different push of the same type and second goes through.
  log.clear();
  THNotificationCenterTestAccess::receive(*center, pushPayload(10, ts, "hi"), false);
  // Same type and same second, but different alerts, so both are delivered: the alert is part of
  // what makes two pushes equal.
  THNotificationCenterTestAccess::receive(*center, pushPayload(10, ts, "hello"), false);
  EXPECT_EQ(log.size(), 2u);
}

// An online push from the devserver over the logged-in account's long connection.
class NotificationCenterLoopbackTest : public cgitest::CgiLoopbackTest {
 protected:
  // The base fixture is set up first and torn down last. The account source always reports logged
  // in, so pushes are dispatched at once instead of being held.
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    registerRecordingPushHandlers(&log);
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  }
  void TearDown() override {
    unregisterRecordingPushHandlers();
    CgiLoopbackTest::TearDown();
  }
  std::vector<PushDelivery> log;
};

TEST_F(NotificationCenterLoopbackTest, AServerPushReachesItsHandler) {
  auto center = THNotificationCenter::defaultCenter();
  // Registering adds the dispatcher as a receiver on the push channel, which is checked below as a
  // count of one.
  center->registerOnlinePush();
  // One request opens the account's session.
  bool answered = false;
  // The server can push to account 10001 only once this request has opened the account's session.
  // pump runs the loop until the condition holds or it gives up.
  THHomeInfoService::sharedService()->getHomeInfoWithBlock([&](const auto&) { answered = true; });
  ASSERT_TRUE(pump([&] { return answered; }));

  PUSHAPI::Push push;
  push.PushTime = 100;
  PUSHAPI::STMsg message;
  message.MsgTime = 100;
  const platform::Data bytes = onlinePush({{"alert", Value("小葵: 想你")}, {"type", Value("10")},
                                           {"ts", Value("1700000000")}, {"data", Value(R"({"from":"10002"})")}});
  message.Data.assign(bytes.begin(), bytes.end());
  push.MsgList.push_back(message);
  // The attribute-set bytes travel inside one message of a PUSHAPI push. A nonzero result means
  // the server sent it to at least one connection.
  ASSERT_GT(server->push(10001, push), 0u);
  ASSERT_TRUE(pump([&] { return !log.empty(); }));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].handler, "THMessageReceiveHandler");
  // The alert and the "data" dictionary reach the handler unchanged.
  EXPECT_EQ(log[0].notification->alertBody(), "小葵: 想你");
  EXPECT_EQ(log[0].notification->data()["from"].string(), "10002");

  // Unregistered: the push channel no longer holds the dispatcher.
  EXPECT_EQ(PushLogic::sharedInstance()->pushReceivers().size(), 1u);
  center->unRegisterOnlinePush();
  EXPECT_TRUE(PushLogic::sharedInstance()->pushReceivers().empty());
}

TEST_F(NotificationCenterLoopbackTest, PushesOutsideTheAccountsKeyNeverReachTheDispatcher) {
  auto center = THNotificationCenter::defaultCenter();
  center->registerOnlinePush();
  bool answered = false;
  THHomeInfoService::sharedService()->getHomeInfoWithBlock([&](const auto&) { answered = true; });
  ASSERT_TRUE(pump([&] { return answered; }));

  // Packs the push with PackUvo into a buffer with 4096 spare bytes. length goes in as the
  // buffer's capacity and comes back as the number of bytes written, which is then used to trim
  // the Data.
  auto pushOf = [](uint32_t time, const char* alert) {
    PUSHAPI::Push push;
    push.PushTime = time;
    PUSHAPI::STMsg message;
    message.MsgTime = time;
    const platform::Data bytes = onlinePush({{"alert", Value(alert)}, {"type", Value("10")},
                                             {"ts", Value(std::to_string(time))}});
    message.Data.assign(bytes.begin(), bytes.end());
    push.MsgList.push_back(message);
    std::vector<char> buffer(bytes.size() + 4096);
    int32_t length = static_cast<int32_t>(buffer.size());
    EXPECT_EQ(PackUvo(push, buffer.data(), length), 0);
    return platform::Data(buffer.begin(), buffer.begin() + length);
  };
  // Forged: without the account's key, then with the well-known zero key.
  ASSERT_EQ(server->pushRaw(10001, "kyn.push", pushOf(300, "forged"), kKynEncNone), 1u);
  ASSERT_EQ(server->pushRaw(10001, "kyn.push", pushOf(301, "forged"), kKynEncWellKnownZeroKey), 1u);
  // The genuine push behind them on the same connection arrives alone.
  ASSERT_EQ(server->pushRaw(10001, "kyn.push", pushOf(302, "genuine")), 1u);
  ASSERT_TRUE(pump([&] { return !log.empty(); }));
  // Draining after the first delivery lets any later, wrongly accepted push land before the count
  // is checked.
  platform::RunLoop::main()->drain();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].notification->alertBody(), "genuine");
}

}  // namespace
