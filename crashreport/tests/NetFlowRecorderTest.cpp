/*
 * Tests the network flow recorder: per-day and per-month totals split into Wi-Fi and other
 * connections, their persistence in user defaults, and the once-a-day overload report with a
 * midnight reset timer. The manual clock fixes the time. The UTC zone set in SetUp keeps the day
 * and month strings the same on every host.
 */
#include <gtest/gtest.h>

#include "crashreport/core/AnalyticsInterface.h"
#include "crashreport/network/AnaNetFlowRecorder.h"
#include "crashreport/tests/CrashReportFixture.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Counts every flow event and keeps the day, request count and upload bytes of the last overload
// report.
struct Listener : AnaCommunicationNetFlowDelegate {
  int events = 0;
  int overloads = 0;
  std::string day;
  int32_t count = 0, up = 0;
  void onNetFlowHappened(const std::string&, const std::string&, int32_t, bool, int32_t, int32_t, double) override {
    events++;
  }
  void onDayNetFlowOverload(const std::string& d, int32_t c, int32_t u, int32_t) override {
    overloads++;
    day = d;
    count = c;
    up = u;
  }
};

class NetFlowRecorderTest : public CrashReportTest {
 protected:
  void SetUp() override {
    CrashReportTest::SetUp();
    platform::Calendar::setDefaultTimeZone("UTC");
    recorder = AnaNetFlowRecorder::sharedInstance();
    recorder->enable(true);
  }
  // Records one finished request with the given upload size and, by default, a download size of
  // 10.
  void event(bool wifi, int32_t up, int32_t down = 10) {
    recorder->onNetFlowHappened("http://x", "FINISH", 1, wifi, up, down, 0);
  }
  std::shared_ptr<AnaNetFlowRecorder> recorder;
};

}  // namespace

TEST_F(NetFlowRecorderTest, CountsByDayMonthAndConnectionKind) {
  platform::ManualClockScope clock(1767268800.0);  // 2026-01-01 12:00 UTC
  event(false, 100);
  event(false, 50);
  event(true, 7);
  auto f = recorder->figures();
  EXPECT_EQ(f.dayStr, "2026-01-01");
  EXPECT_EQ(f.monthStr, "2026-01");
  // The two mobile events sum to 150 over 2 requests. The Wi-Fi event is counted apart and left
  // out of totalFlow.
  EXPECT_EQ(f.toDayFlow, 150);
  EXPECT_EQ(f.todayCount, 2);
  EXPECT_EQ(f.toDayWiFiFlow, 7);
  EXPECT_EQ(f.todayWifiCount, 1);
  EXPECT_EQ(f.totalFlow, 150);
  EXPECT_EQ(f.totalCount, 2);
  EXPECT_EQ(AnalyticsInterface::getToDayUsedNetFlow(), 150);

  // The first event of a new day restarts its own kind's day figures and counts as one request;
  // the other kind's figures stay.
  clock->advanceSeconds(86400);
  event(false, 30);
  f = recorder->figures();
  EXPECT_EQ(f.dayStr, "2026-01-02");
  EXPECT_EQ(f.toDayFlow, 30);
  EXPECT_EQ(f.todayCount, 1);
  EXPECT_EQ(f.toDayWiFiFlow, 7);
  EXPECT_EQ(f.totalFlow, 180);
  EXPECT_EQ(f.totalCount, 3);
  event(false, 1);
  EXPECT_EQ(recorder->figures().todayCount, 2);

  // A new month.
  clock->advanceSeconds(31 * 86400);
  event(false, 5);
  f = recorder->figures();
  EXPECT_EQ(f.monthStr, "2026-02");
  EXPECT_EQ(f.totalFlow, 5);
  EXPECT_EQ(f.totalCount, 1);

  // The figures persist; a fresh process in the same day reads them back.
  AnaNetFlowRecorder::resetForTesting();
  EXPECT_EQ(AnalyticsInterface::getToDayUsedNetFlow(), 5);
  EXPECT_EQ(AnalyticsInterface::getCurrentMonthTotalNetFlow(), 5);
  EXPECT_TRUE(AnalyticsInterface::cleanNetFlowData());
  EXPECT_EQ(AnaNetFlowRecorder::sharedInstance()->figures().toDayFlow, 0);
  EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().objectForKey("AnaNetFlowDayVal").isNull());
  EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().objectForKey("AnaNetFlowMonthKey").isNull());
}

TEST_F(NetFlowRecorderTest, OverloadIsReportedOnceADayForOtherConnections) {
  platform::ManualClockScope clock(1767268800.0);
  auto listener = std::make_shared<Listener>();
  recorder->setMaxDayFlow(1000);
  // The 2000-byte event exceeds the 1000-byte day limit, but with no listener set no overload
  // state is kept.
  event(false, 2000);  // no listener yet: nothing reported
  EXPECT_FALSE(recorder->dayFlowRetained());
  recorder->setOtherNotifier(listener);
  event(true, 5000);  // Wi-Fi never reports an overload
  EXPECT_EQ(listener->overloads, 0);
  // The first mobile event after the listener is set reports the overload with the day's 2
  // requests and 2010 bytes (2000 + 10). The second does not report again, and the Wi-Fi event
  // makes the third counted event.
  event(false, 10);
  event(false, 10);
  EXPECT_EQ(listener->events, 3);
  EXPECT_EQ(listener->overloads, 1);
  EXPECT_EQ(listener->day, "2026-01-01");
  EXPECT_EQ(listener->count, 2);
  EXPECT_EQ(listener->up, 2010);
  EXPECT_TRUE(recorder->dayFlowRetained());
  // The reset timer is set up on the main loop for the next midnight (12 hours on).
  pumpUntil([&] { return platform::RunLoop::main()->timerCount() > 0; });
  // Midnight is 43200 seconds after the noon start, so the retained flag holds at 43199 and clears
  // on the final second.
  clock->advanceSeconds(43199);
  EXPECT_TRUE(recorder->dayFlowRetained());
  clock->advanceSeconds(1);
  EXPECT_FALSE(recorder->dayFlowRetained());

  // Disabled, nothing is recorded.
  recorder->enable(false);
  event(false, 10);
  EXPECT_EQ(listener->events, 3);
}
