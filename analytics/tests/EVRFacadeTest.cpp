/*
 * Drives the EVR facade end to end and reads every reported event back from the fixture's store.
 * The calls cover starting with an app key, sessions, page and custom-event timing, errors, crash
 * reports, account and game-user events, and app lifecycle notifications. SetUp fixes report
 * strategy 6 and a load limit of 1000. idle() waits for the facade's asynchronous work, so the
 * store reflects every call made before it. Most tests hold the clock in a ManualClockScope, so
 * durations, the 30-second session timeout and the midnight rollover can be stepped exactly.
 * crashReporter counts how often the facade enables capture and purges reports.
 */
#include <stdexcept>

#include "EVRTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace {

using evrtest::EVRTest;
using platform::Value;
using Types = std::vector<int64_t>;

// Everything reported is kept in the store, where the tests read it back.
class EVRFacadeTest : public EVRTest {
 protected:
  void SetUp() override {
    EVRTest::SetUp();
    EVRConfig& config = EVRConfig::getInstance();
    config.setReportStrategy(6);
    config.setMaxLoadEventCount(1000);
  }
  static void post(const char* name) { platform::NotificationCenter::defaultCenter().postNotificationName(name); }
  // Filters the stored events by et, keeping store order.
  static std::vector<Value> ofType(int64_t type) {
    std::vector<Value> out;
    for (const Value& e : storedEvents()) {
      if (e["et"].int64Value() == type) out.push_back(e);
    }
    return out;
  }
  static Value args(std::initializer_list<Value> values) { return Value(Value::Array(values)); }
};

TEST_F(EVRFacadeTest, VersionCheckRefusesANewerExpectedSdk) {
  // Both are newer than the SDK's 1.2.1; the second is newer because parts compare as numbers, and
  // 10 > 2.
  for (const char* newer : {"1.2.2", "1.10"}) {
    EVRConfig::getInstance().setStatEnable(true);
    EXPECT_FALSE(EVR::startWithAppkeyCheckedSdkVersion(std::string("key"), newer)) << newer;
    // A refused check also switches statistics off and creates no facade.
    EXPECT_FALSE(EVRConfig::getInstance().statEnable());
    EXPECT_FALSE(EVR::hasInstance());
  }
  EVRConfig::getInstance().setStatEnable(true);
  // Equal or older expected versions pass.
  EXPECT_TRUE(EVR::startWithAppkeyCheckedSdkVersion(std::string("key"), "1.2"));
  EXPECT_TRUE(EVR::startWithAppkeyCheckedSdkVersion(std::string("key"), "1.2.1"));
  EXPECT_TRUE(EVR::hasInstance());
  // Started twice with the same key: that key, "|" and the key again (and again).
  EXPECT_EQ(EVRConfig::getInstance().appkey(), "key|key");
}

TEST_F(EVRFacadeTest, StartWithoutAKeyIsRefused) {
  evrtest::LogCapture log;
  // The version check passes even with an empty key, but the start itself is refused and logged,
  // as is the start without any key.
  EXPECT_TRUE(EVR::startWithAppkeyCheckedSdkVersion(std::string(""), "1.2.1"));
  EVR::startWithAppkey(std::nullopt);
  EXPECT_EQ(log.count("[ERROR]Failed to star evr sdk with nil/empty appkey."), 2u);
  EXPECT_FALSE(EVR::hasInstance());
}

TEST_F(EVRFacadeTest, StartOpensASessionAndHandsOffNoCrashReport) {
  EVRConfig::getInstance().setAppkey("held");
  EVR::startWithAppkey(std::string("app"));
  ASSERT_TRUE(idle());
  // A key already held is kept, and the new one is appended after "|".
  EXPECT_EQ(EVRConfig::getInstance().appkey(), "held|app");
  auto events = storedEvents();
  ASSERT_EQ(events.size(), 1u);  // the session environment (no account number set)
  EXPECT_EQ(events[0]["et"].int64Value(), 2);
  // The session event carries a non-zero session id.
  EXPECT_NE(events[0]["si"].int64Value(), 0);
  EXPECT_EQ(events[0]["ky"].string(), "held|app");
  // With nothing pending, capture is enabled once and nothing is purged.
  EXPECT_EQ(crashReporter->enabled, 1);
  EXPECT_EQ(crashReporter->purged, 0);
}

TEST_F(EVRFacadeTest, PendingCrashReportBecomesAnErrorEventBeforeCaptureIsEnabled) {
  // A pending report is read at start and becomes an error event with ea 1 and the "crash log: "
  // prefix; the report is then purged.
  crashReporter->pending = platform::dataFromString("boom");
  EVR::startWithAppkey(std::string("app"));
  ASSERT_TRUE(idle());
  auto errors = ofType(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["er"].string(), "crash log: boom");
  EXPECT_EQ(errors[0]["ea"].int64Value(), 1);
  EXPECT_EQ(crashReporter->purged, 1);
  EXPECT_EQ(crashReporter->enabled, 1);
}

TEST_F(EVRFacadeTest, UnreadableCrashReportIsPurgedWithoutAnEvent) {
  evrtest::LogCapture log;
  crashReporter->pending = platform::dataFromString("garbage");
  // An unreadable report is still purged, but no error event is made from it.
  crashReporter->parses = false;
  EVR::startWithAppkey(std::string("app"));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(log.contains("Could not parse crash report"));
  EXPECT_TRUE(ofType(3).empty());
  EXPECT_EQ(crashReporter->purged, 1);
}

TEST_F(EVRFacadeTest, FirstCheckWithoutTimeoutOpensTheSessionBeforeTheEvent) {
  EVR::startWithAppkey(std::string("app"));
  ASSERT_TRUE(idle());
  // resetForTesting acts like a new process over the same store, so the strategy and the crash
  // reporter are set again, as SetUp did.
  EVR::resetForTesting();
  EVRConfig::getInstance().setReportStrategy(6);
  EVRCrashReporter::setSharedReporter(crashReporter);
  // getInstance creates the facade without starting it; the first tracked event then checks the
  // session and opens one before itself.
  EVR::getInstance();
  EVR::trackCustomEvent(std::string("tap"), Value());
  ASSERT_TRUE(idle());
  // The earlier process's session event, then this one's session and the custom event.
  EXPECT_EQ(storedTypes(), (Types{2, 2, 1000}));
  auto events = storedEvents();
  // The custom event shares the id of the session opened for it.
  EXPECT_EQ(events[1]["si"], events[2]["si"]);
}

TEST_F(EVRFacadeTest, EventsBeforeTheFacadeWaitInABoundedList) {
  evrtest::LogCapture log;
  // Before start, events wait in a list, and each one that does not fit logs an error.
  for (int i = 0; i < 130; ++i) EVR::trackCustomEvent(std::string("early"), args({Value(i)}));
  // The first call also opened a session: 131 events for 128 places.
  EXPECT_EQ(log.count("[ERROR]Too many cached sending events befor EVR started."), 3u);
  EXPECT_TRUE(log.contains("[WARN]EVR's init method is NOT invoked."));
  EVR::startWithAppkey(std::string("app"));
  EVR::trackCustomEvent(std::string("late"), Value());
  ASSERT_TRUE(idle());
  auto events = storedEvents();
  // The 128 places hold the session and arguments 0 to 126, so 127 to 129 were dropped; the late
  // event makes 129, and start opens no second session.
  ASSERT_EQ(events.size(), 129u);
  EXPECT_EQ(events[0]["et"].int64Value(), 2);
  EXPECT_EQ(events[1]["ar"].at(0).int64Value(), 0);
  EXPECT_EQ(events[127]["ar"].at(0).int64Value(), 126);
  EXPECT_EQ(events[128]["ei"].string(), "late");
  // The header is written when the event is stored, after the key was set.
  EXPECT_EQ(events[1]["ky"].string(), "app");
}

TEST_F(EVRFacadeTest, PageViewsAreTimedWithTheirReferrer) {
  platform::ManualClockScope clock;
  evrtest::LogCapture log;
  EVR::startWithAppkey(std::string("app"));
  EVR::trackPageViewBegin("home");
  EXPECT_EQ(EVR::getInstance()->currentPage(), "home");
  EVR::trackPageViewEnd("home");  // the same second
  // Ending the page clears the current page.
  EXPECT_FALSE(EVR::getInstance()->currentPage());
  EVR::trackPageViewBegin("chat");
  clock->advanceSeconds(7);
  EVR::trackPageViewBegin("chat");  // a duplicate keeps the first start
  clock->advanceSeconds(3);
  EVR::trackPageViewEnd("chat");
  // Ending a page that was never begun logs an error and records nothing.
  EVR::trackPageViewEnd("never");
  // An empty page name is refused.
  EVR::trackPageViewBegin("");
  ASSERT_TRUE(idle());

  auto views = ofType(1);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0]["pi"].string(), "home");
  // A view begun and ended in the same second reports 1.
  EXPECT_EQ(views[0]["du"].int64Value(), 1);
  EXPECT_FALSE(views[0].contains("rf"));
  EXPECT_EQ(views[1]["pi"].string(), "chat");
  // The referrer is the page viewed before it.
  EXPECT_EQ(views[1]["rf"].string(), "home");
  // chat's duration runs from its first begin: 7 + 3 = 10 seconds.
  EXPECT_EQ(views[1]["du"].int64Value(), 10);
  EXPECT_TRUE(log.contains("[ERROR]Duplicate entry page chat"));
  EXPECT_TRUE(log.contains("[ERROR]NULL entry for page:never"));
  EXPECT_TRUE(log.contains("[ERROR]Failed to trace nil/empty page."));
}

TEST_F(EVRFacadeTest, TimedCustomEventsMatchByTheirTimingKey) {
  platform::ManualClockScope clock;
  evrtest::LogCapture log;
  EVR::startWithAppkey(std::string("app"));
  EVR::trackCustomEventBegin(std::string("play"), args({Value("a"), Value("b")}));
  // A second begin with the same key is refused as a duplicate, and the first start is kept.
  EVR::trackCustomEventBegin(std::string("play"), args({Value("a"), Value("b")}));
  clock->advanceSeconds(4);
  // The timing key is the id and the arguments' texts without separators: "ab" ends "a", "b".
  EVR::trackCustomEventEnd(std::string("play"), args({Value("ab")}));
  // The first end used up the entry, so this one finds none and logs a NULL key.
  EVR::trackCustomEventEnd(std::string("play"), args({Value("ab")}));
  Value props = Value::emptyDictionary();
  props.set("level", 3);
  props.set("mode", "duo");
  EVR::trackCustomKeyValueEventBegin(std::string("round"), props);
  // Key-value timing keys on the dictionary, and a begin and end in the same second give du 1.
  EVR::trackCustomKeyValueEventEnd(std::string("round"), props);
  EVR::trackCustomEvent(std::string("tap"), Value());
  // An empty event id is refused.
  EVR::trackCustomKeyValueEvent(std::string(""), props);
  ASSERT_TRUE(idle());

  auto custom = ofType(1000);
  ASSERT_EQ(custom.size(), 3u);
  EXPECT_EQ(custom[0]["ei"].string(), "play");
  EXPECT_EQ(custom[0]["du"].int64Value(), 4);
  EXPECT_EQ(custom[0]["ar"].at(0).string(), "ab");
  EXPECT_EQ(custom[1]["ei"].string(), "round");
  EXPECT_EQ(custom[1]["du"].int64Value(), 1);
  EXPECT_EQ(custom[1]["kv"]["mode"].string(), "duo");
  // The plain tap event carries no duration.
  EXPECT_FALSE(custom[2].contains("du"));
  EXPECT_TRUE(log.contains("[ERROR]Duplicate key play[ab for event_id:play"));
  EXPECT_TRUE(log.contains("[ERROR]NULL key play[ab for event_id:play"));
  EXPECT_TRUE(log.contains("[ERROR]Failed to trace nil/empty event_id."));
}

// Nested arrays and dictionaries key on their whole text: [[1]] does not end [[2]].
TEST_F(EVRFacadeTest, TimingKeysHoldNestedValuesWhole) {
  platform::ManualClockScope clock;
  evrtest::LogCapture log;
  EVR::startWithAppkey(std::string("app"));
  EVR::trackCustomEventBegin(std::string("nest"), args({args({Value(1)})}));
  // The inner array enters the key as its whole text, so [[2]] makes the key nest[(2), which
  // matches nothing.
  EVR::trackCustomEventEnd(std::string("nest"), args({args({Value(2)})}));
  Value inner1 = Value::emptyDictionary();
  inner1.set("k", 1);
  Value inner2 = Value::emptyDictionary();
  inner2.set("k", 2);
  Value begin = Value::emptyDictionary();
  begin.set("d", inner1);
  Value end = Value::emptyDictionary();
  end.set("d", inner2);
  EVR::trackCustomKeyValueEventBegin(std::string("deep"), begin);
  // The nested dictionaries differ, so this end finds no entry either.
  EVR::trackCustomKeyValueEventEnd(std::string("deep"), end);
  clock->advanceSeconds(3);
  // The matching ends, 3 seconds after the begins, give du 3 for both.
  EVR::trackCustomEventEnd(std::string("nest"), args({args({Value(1)})}));
  EVR::trackCustomKeyValueEventEnd(std::string("deep"), begin);
  ASSERT_TRUE(idle());

  auto custom = ofType(1000);
  ASSERT_EQ(custom.size(), 2u);
  EXPECT_EQ(custom[0]["ei"].string(), "nest");
  EXPECT_EQ(custom[0]["du"].int64Value(), 3);
  EXPECT_EQ(custom[1]["ei"].string(), "deep");
  EXPECT_EQ(custom[1]["du"].int64Value(), 3);
  EXPECT_TRUE(log.contains("[ERROR]NULL key nest[(2) for event_id:nest"));
}

TEST_F(EVRFacadeTest, ReturningAfterTheTimeoutOpensANewSessionAndPagesFollowTheApp) {
  platform::ManualClockScope clock;
  EVR::startWithAppkey(std::string("app"));
  EVR::trackPageViewBegin("home");
  // Walks the app through resign, background, foreground and active, with the given time away.
  auto leave = [&](double seconds) {
    post(platform::Application::kWillResignActiveNotification);
    post(platform::Application::kDidEnterBackgroundNotification);
    clock->advanceSeconds(seconds);
    post(platform::Application::kWillEnterForegroundNotification);
    post(platform::Application::kDidBecomeActiveNotification);
  };
  clock->advanceSeconds(5);
  // 29 seconds away keeps the session.
  leave(29);
  ASSERT_TRUE(idle());
  EXPECT_EQ(ofType(2).size(), 1u);  // the same session
  clock->advanceSeconds(2);
  // 30 seconds away opens a new session, so the timeout is reached at exactly 30.
  leave(30);
  ASSERT_TRUE(idle());
  auto sessions = ofType(2);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_NE(sessions[0]["si"], sessions[1]["si"]);

  // One page view per active stretch, each in the session it ended in.
  auto views = ofType(1);
  ASSERT_EQ(views.size(), 2u);
  // Time away is not counted: 5 seconds of viewing before the first leave, then 2 before the
  // second.
  EXPECT_EQ(views[0]["du"].int64Value(), 5);
  EXPECT_EQ(views[1]["du"].int64Value(), 2);
  EXPECT_EQ(views[0]["si"], sessions[0]["si"]);
  // Coming back reopens the page, so it is current again.
  EXPECT_EQ(EVR::getInstance()->currentPage(), "home");
}

TEST_F(EVRFacadeTest, StopSessionMakesTheNextTimedCheckOpenOne) {
  platform::ManualClockScope clock;
  EVR::startWithAppkey(std::string("app"));
  clock->advanceSeconds(1);
  // One second later the session is still open, so no new one is made.
  EVR::startNewSession();
  ASSERT_TRUE(idle());
  EXPECT_EQ(ofType(2).size(), 1u);
  // After stopSession, the next check opens a session whatever the time.
  EVR::stopSession();
  EVR::startNewSession();
  ASSERT_TRUE(idle());
  EXPECT_EQ(ofType(2).size(), 2u);
}

TEST_F(EVRFacadeTest, MidnightOpensANewSession) {
  platform::ManualClockScope clock(1767225600 + 86400 - 10);  // 23:59:50 UTC
  EVR::startWithAppkey(std::string("app"));
  EVR::trackCustomEvent(std::string("before"), Value());
  clock->advanceSeconds(10);
  // Crossing midnight opens a new session before the event.
  EVR::trackCustomEvent(std::string("after"), Value());
  ASSERT_TRUE(idle());
  EXPECT_EQ(storedTypes(), (Types{2, 1000, 2, 1000}));
}

TEST_F(EVRFacadeTest, SessionQuotaDropsTheRestOfASession) {
  platform::ManualClockScope clock;
  EVRConfig::getInstance().setMaxSessionStatReportCount(5);
  EVR::startWithAppkey(std::string("app"));  // the session event is the first of five
  for (int i = 0; i < 6; ++i) EVR::trackCustomEvent(std::string("e"), Value());
  ASSERT_TRUE(idle());
  // The session event and four of the six custom events fill the quota; the rest of the session is
  // dropped.
  EXPECT_EQ(stored(), 5u);
  // Past the timeout, startNewSession opens a session whose quota starts over, so five more are
  // stored.
  clock->advanceSeconds(31);
  EVR::startNewSession();
  for (int i = 0; i < 6; ++i) EVR::trackCustomEvent(std::string("e"), Value());
  ASSERT_TRUE(idle());
  EXPECT_EQ(stored(), 10u);
}

TEST_F(EVRFacadeTest, AccountEventAtEachSessionAndAtOnceOnReportLumo) {
  platform::ManualClockScope clock;
  EVR::startWithAppkey(std::string("app"));
  // reportLumo stores an account event at once.
  EVR::reportLumo("10001");
  EVR::trackCustomEvent(std::string("tap"), Value());  // unforced: already reported
  clock->advanceSeconds(40);
  EVR::startNewSession();
  ASSERT_TRUE(idle());
  // Each new session stores the account event again.
  EXPECT_EQ(storedTypes(), (Types{2, 1001, 1000, 2, 1001}));
  EXPECT_EQ(ofType(1001)[0]["lumo"].string(), "10001");
}

TEST_F(EVRFacadeTest, ErrorsExceptionsMonitorStatsAndGameUsers) {
  evrtest::LogCapture log;
  EVR::startWithAppkey(std::string("app"));
  EVR::trackError(std::string("disk full"));
  // An empty error is refused.
  EVR::trackError(std::string(""));
  try {
    throw std::runtime_error("bad state");
  } catch (...) {
    // The exception's what() text is stored with a trailing newline and ea 1, whereas plain errors
    // get ea 0.
    EVR::trackException(std::current_exception());
  }
  EVR::trackException(nullptr);
  auto stat = std::make_shared<EVRAppMonitorStat>();
  stat->setInterface("twynapp.upload.action");
  EVR::reportAppMonitorStat(stat);
  // A stat without an interface is refused and logged.
  EVR::reportAppMonitorStat(std::make_shared<EVRAppMonitorStat>());
  EVR::trackGameUser(std::string("g"), std::string("w"), std::nullopt);
  // A null uid refuses the game-user event, while the other fields may be null.
  EVR::trackGameUser(std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(idle());

  auto errors = ofType(3);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]["er"].string(), "disk full");
  EXPECT_EQ(errors[0]["ea"].int64Value(), 0);
  EXPECT_EQ(errors[1]["er"].string(), "bad state\n");
  EXPECT_EQ(errors[1]["ea"].int64Value(), 1);
  EXPECT_EQ(ofType(1002).size(), 1u);
  EXPECT_EQ(ofType(1003).size(), 1u);
  EXPECT_TRUE(log.contains("[ERROR]Failed to trace nil/empty error."));
  EXPECT_TRUE(log.contains("[ERROR]Failed to trace nil exception."));
  EXPECT_TRUE(log.contains("[ERROR]Invalid arguments for reportAppMonitorStat:"));
  EXPECT_TRUE(log.contains("[ERROR]Invalid arguments for trackGameUser: null uid."));
}

TEST_F(EVRFacadeTest, StatisticsOffMakesEveryOperationInert) {
  EVRConfig::getInstance().setStatEnable(false);
  // With statistics off, start creates no facade and stores no key, and the tracking calls store
  // nothing.
  EVR::startWithAppkey(std::string("app"));
  EVR::trackPageViewBegin("home");
  EVR::trackCustomEvent(std::string("tap"), Value());
  EVR::trackError(std::string("x"));
  ASSERT_TRUE(idle());
  EXPECT_FALSE(EVR::hasInstance());
  EXPECT_FALSE(EVRConfig::getInstance().appkey());
}

TEST_F(EVRFacadeTest, TerminationClosesTheStoreWhichReopensOnUse) {
  EVR::startWithAppkey(std::string("app"));
  ASSERT_TRUE(idle());
  // Termination closes the store, and the next event reopens it, so that event is still stored.
  post(platform::Application::kWillTerminateNotification);
  EVR::trackCustomEvent(std::string("after"), Value());
  ASSERT_TRUE(idle());
  EXPECT_EQ(storedTypes(), (Types{2, 1000}));
}

}  // namespace
