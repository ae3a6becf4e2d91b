// The anniversary list, festival reminder and detail screens against the devserver on loopback,
// driven through the UI tester: the list's modes, rows, titles and banner, a failed fetch; the
// festival reminders' save, switch and answers; the detail's rows for a love day with its next
// milestone, a birthday on its day and a custom anniversary ahead; reviewed pictures.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include <algorithm>
#include <mutex>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Request/SNSRequestServicePlugin.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/UI/SLTipView.h"
#include "app/anniversary/screens/THAnniversaryDetailViewController.h"
#include "app/anniversary/screens/THAnniversaryListViewController.h"
#include "app/anniversary/screens/THAnniversaryRecommendController.h"
#include "app/anniversary/screens/THFestivalsRemindControllerViewController.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/tests/AnniversaryTestSupport.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "app/anniversary/views/THAnniversaryTip.h"
#include "app/anniversary/views/THRemindTimeCell.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

// Counts the answers the request service has handed to their screens, by CGI name: a step that
// needs a screen's answer waits for it to be handed over, not for the server to have seen the
// request (its answer may still be on the way on a busy machine).
class AnniversaryAnswersSeen : public SNSRequestServicePlugin {
 public:
  // Keeps the URL of every response handed back by the request service. A response without a URL
  // is never recorded, so it never counts.
  void serviceDidCompleteWithProtocol(SNSRequestService&, const std::shared_ptr<SNSResponseProtocol>& response,
                                      const std::shared_ptr<SNSRequestItem>&) override {
    if (response && response->url()) urls_.push_back(*response->url());
  }
  // Counts recorded URLs that contain the name anywhere. A CGI name that appears inside another
  // CGI's URL counts those answers too.
  size_t count(const std::string& cgi) const {
    return static_cast<size_t>(std::count_if(
        urls_.begin(), urls_.end(), [&](const std::string& url) { return url.find(cgi) != std::string::npos; }));
  }

 private:
  std::vector<std::string> urls_;  // main thread only
};

using platform::Value;

// Gives each test a fixed clock and an account of 10001 paired with 10002, with home info saved in
// the data center. The couple's world starts with festival reminders off and no memorial days. The
// navigation controller, with its bar hidden, is the tester's root, and screens are pushed through
// the navigator that wraps it.
class AnniversaryScreensTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    // The same day for every run: the app, the devserver in this process and their clocks.
    ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
    tester.clock().setWallTime(annivtest::day(2026, 6, 10, 10).timeIntervalSince1970());
    CgiLoopbackTest::SetUp();
    annivtest::installAnniversaryStore();
    // Resets the tip state so that THAnniversaryTip::lastText, checked in the festival test, only
    // reflects tips shown during the current test.
    THAnniversaryTip::resetForTesting();
    // The account is always logged in as 10001, the same couple whose world is edited below and in
    // every test.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    // The screens take names and uins from the home model saved under the data center's home key,
    // so both partners are filled in before any screen opens.
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setUin(std::string("10001"));
    home->userInfo->setNickname(std::string("阿远"));
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setUin(std::string("10002"));
    home->pairInfo->setNickname(std::string("小雨"));
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    // Every test starts from an empty list with festival reminders off; each test adds only the
    // days it needs.
    backend->withWorld([](CgiCoupleWorld& w) {
      w.coupleOf(10001)->festivalRemind = false;
      w.coupleOf(10001)->memorialDays.clear();
      return 0;
    });
    // A plain root screen sits under everything pushed, so a test can pop back to it or compare
    // the top against it, as the festival test does with root.
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true);
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    // Pumps once so the root is laid out before the first step.
    tester.pump();
  }

  // Navigates by identifier without animation, then waits up to 15 seconds until the top screen
  // has the requested type. It pumps a further 0.2 seconds so the screen's first layout runs. On
  // timeout the failure names the identifier and the result is null.
  template <typename T>
  std::shared_ptr<T> open(const std::string& identifier, const Value& object = Value()) {
    navigator->navigateWithIdentifier(identifier, object, false);
    std::shared_ptr<T> screen;
    EXPECT_TRUE(waitFor([&] { return (screen = std::dynamic_pointer_cast<T>(nav->topViewController())) != nullptr; }))
        << identifier;
    tester.pump(0.2);
    return screen;
  }
  bool waitFor(const std::function<bool()>& condition) {
    return tester.waitUntil(condition, std::chrono::seconds(15));
  }
  // Succeeds when any tip view currently in the window shows exactly this text.
  bool waitForTip(const std::string& text) {
    return waitFor([&] {
      for (const auto& tip : tester.findAllByType<SLTipView>()) {
        if (tip->message() == text) return true;
      }
      return false;
    });
  }
  // Pumps half a second so animations and pending answers settle. It then renders the whole window
  // at scale 1 and compares it with the stored picture of that name in the goldens folder.
  void expectGolden(const char* name) {
    tester.pump(0.5);
    auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
    ASSERT_TRUE(picture);
    platform::testing::expectMatchesGolden(*picture,
                                           platform::testing::sourceDir() / "app/anniversary/tests/goldens" / name);
  }
  // A day counted from the server's today, as the server writes it.
  static platform::Date fromToday(int32_t days, int32_t years = 0) {
    // Days are added before years. For example, fromToday(12, -3) is twelve days ahead of today,
    // moved back three years: a day whose third anniversary is twelve days away.
    platform::Date d = SLDateUtil::dateWithDistance(days, SLDateUtil::kUnitDay, THAnniversaryData::today());
    return SLDateUtil::dateWithDistance(years, SLDateUtil::kUnitYear, d);
  }
  // Written as yyyy-MM-dd, the form the devserver keeps in MemorialDay::date.
  static std::string serverDay(platform::Date d) { return SLDateUtil::convertToStringFromDate(d, std::string("yyyy-MM-dd")); }
  // Builds a world entry created by 10001, the signed-in user.
  static CgiCoupleWorld::MemorialDay memorial(uint64_t id, int32_t type, const std::string& name, platform::Date d) {
    CgiCoupleWorld::MemorialDay m;
    m.id = id;
    m.type = type;
    m.name = name;
    m.date = serverDay(d);
    m.creator = 10001;
    return m;
  }
  // Anniversary rows start at row 1, so rows 1 to anniversaries().size() map to the anniversaries
  // in order. Each row becomes "title|text|today", with the last part empty while the today label
  // is hidden.
  std::vector<std::string> titles(const std::shared_ptr<THAnniversaryListViewController>& list) {
    std::vector<std::string> out;
    for (int32_t row = 1; row <= static_cast<int32_t>(list->anniversaries().size()); ++row) {
      auto cell = std::dynamic_pointer_cast<THAnniversaryCell>(list->initialCell(row));
      out.push_back(cell->titleLabel()->text() + "|" + THAnniversaryTextRuns::textOf(cell->textView()) + "|" +
                    (cell->todayLabel()->isHidden() ? "" : "today"));
    }
    return out;
  }

  platform::UITester tester;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
};

// With no memorial days and festival reminders off, the list holds three rows, and row 1 is the
// festival setting row.
TEST_F(AnniversaryScreensTest, AnEmptyListLeadsToTheFestivalsOrTheRecommendations) {
  auto list = open<THAnniversaryListViewController>("anniversaryList");
  // The list view is unhidden only once the fetch has been answered. Waiting on it also means the
  // loading indicator checked next has had its chance to hide.
  ASSERT_TRUE(waitFor([&] { return !list->listView()->isHidden(); }));
  EXPECT_TRUE(list->loadingIndicator()->isHidden());
  EXPECT_EQ(list->listView()->numberOfRowsInSection(0), 3);
  EXPECT_EQ(list->initialCell(1), list->festivalSetCell());
  // IndexPath is section then row: section 0, row 1, the festival setting row.
  list->tableViewDidSelectRowAtIndexPath(*list->listView(), platform::IndexPath{0, 1});
  auto festival = std::dynamic_pointer_cast<THFestivalsRemindControllerViewController>(nav->topViewController());
  ASSERT_NE(festival, nullptr);
  nav->popViewControllerAnimated(false);
  tester.pump(0.2);

  // Festival reminders on: the recommendation row; a change while the list is on top refetches.
  backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->festivalRemind = true; });
  // The count before the notification, so the wait below needs a new fetch and not the first one.
  const size_t fetches = backend->requestCount(THAnniversaryService::kListCgi);
  platform::NotificationCenter::defaultCenter().postNotificationName(THAnniversaryService::kUpdateNotification);
  ASSERT_TRUE(waitFor([&] {
    return backend->requestCount(THAnniversaryService::kListCgi) > fetches && !list->listView()->isHidden();
  }));
  EXPECT_EQ(list->listView()->numberOfRowsInSection(0), 3);
  // With festival reminders on, row 1 becomes the recommendation row instead.
  EXPECT_EQ(list->initialCell(1), list->recommendCell());
  list->tableViewDidSelectRowAtIndexPath(*list->listView(), platform::IndexPath{0, 1});
  EXPECT_NE(std::dynamic_pointer_cast<THAnniversaryRecommendController>(nav->topViewController()), nullptr);
}

TEST_F(AnniversaryScreensTest, ListRowsTitlesBannerAndAFailedFetch) {
  backend->withWorld([](CgiCoupleWorld& w) {
    auto& days = w.coupleOf(10001)->memorialDays;
    // Today, one year back: it falls on today and is shown as its first anniversary.
    days.push_back(memorial(100, 3, "第一次旅行", fromToday(0, -1)));
    // Twelve days ahead, three years back: its third anniversary, twelve days away.
    days.push_back(memorial(101, 3, "第一次牵手", fromToday(12, -3)));
    // Forty-five days ahead, three years back: shown as days already passed, after the others.
    days.push_back(memorial(102, 3, "第一次看电影啦", fromToday(45, -3)));
    // Three days ahead in this year: a countdown of 3, with its long name cut short in the title.
    days.push_back(memorial(103, 3, "第一次一起去海边", fromToday(3)));
    // Type 1 with id 2 is read as a birthday, so the title, cut short, ends with the birthday
    // suffix.
    days.push_back(memorial(2, 1, "一二三四五六七八九十壹贰叁", fromToday(20, -20)));
    days.push_back(memorial(201, 2, "情人节快乐的节日", fromToday(30)));
    return 0;
  });
  auto list = open<THAnniversaryListViewController>("anniversaryList");
  // Waits for all six anniversaries and not only for the view to show, so every row below exists.
  ASSERT_TRUE(waitFor([&] { return !list->listView()->isHidden() && list->anniversaries().size() == 6; }));
  EXPECT_EQ(list->listView()->numberOfRowsInSection(0), 9);
  // The first falls on today: the taller row, its banner; the others 55 high.
  EXPECT_EQ(list->getCellHeight(1), 75);
  EXPECT_EQ(list->getCellHeight(2), 55);
  EXPECT_EQ(list->getCellHeight(8), 75);
  const auto rows = titles(list);
  ASSERT_EQ(rows.size(), 6u);
  // The server gives them nearest first.
  const int32_t pastOfMovie = list->anniversaries()[5]->numDaysPast();
  EXPECT_EQ(rows[0], "第一次旅行1周年||today");
  EXPECT_EQ(rows[1], "第一次一起去...|还有3天|");
  EXPECT_EQ(rows[2], "第一次牵手3周年|还有12天|");
  EXPECT_EQ(rows[3], "一二三四五六七八...生日|还有20天|");
  EXPECT_EQ(rows[4], "情人节快乐的节日|还有30天|");
  EXPECT_EQ(rows[5], "第一次看电影啦|已经" + std::to_string(pastOfMovie) + "天|");
  EXPECT_FALSE(list->firstCellBgView()->isHidden());
  EXPECT_EQ(list->bannerImageName(), "anniversaryListFirstBannerNormal.png");
  EXPECT_EQ(list->tvFirstCell()->backgroundImageName(), "anniversary_cellTop.png");
  EXPECT_EQ(list->tvSecondCell()->backgroundImageName(), "anniversary_cell1.png");
  expectGolden("anniversary_list.png");

  // A festival row opens the festival settings, a dated one its detail.
  list->tableViewDidSelectRowAtIndexPath(*list->listView(), platform::IndexPath{0, 5});
  EXPECT_NE(std::dynamic_pointer_cast<THFestivalsRemindControllerViewController>(nav->topViewController()), nullptr);
  nav->popViewControllerAnimated(false);
  // Row 3 is the third anniversary, the one twelve days away, which has id 101.
  list->tableViewDidSelectRowAtIndexPath(*list->listView(), platform::IndexPath{0, 3});
  tester.pump(0.2);
  auto detail = std::dynamic_pointer_cast<THAnniversaryDetailViewController>(nav->topViewController());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->anniversaryData()->identifier(), 101);

  // A change while the detail is on top waits for the list to show again.
  const size_t fetches = backend->requestCount(THAnniversaryService::kListCgi);
  platform::NotificationCenter::defaultCenter().postNotificationName(THAnniversaryService::kUpdateNotification);
  // A fixed pump instead of a wait, because the point is that nothing is fetched while the detail
  // is on top. The list only marks itself as needing a refresh.
  tester.pump(0.3);
  EXPECT_TRUE(list->needRefreshUI());
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kListCgi), fetches);

  // Back on the list, the refetch is refused: the list stays hidden and the tip says so.
  backend->setHandler(THAnniversaryService::kListCgi,
                      [](const CgiRequest&, CgiCoupleWorld&) { return CgiReply::error(-1, "busy"); });
  // Popping shows the list again, which runs the deferred refetch against the failing handler set
  // just above.
  nav->popViewControllerAnimated(false);
  ASSERT_TRUE(waitForTip(THAnniversaryListViewController::kFetchFailedText));
  // After the refused fetch, the list neither shows its old rows nor spins forever.
  EXPECT_TRUE(list->listView()->isHidden());
  EXPECT_TRUE(list->loadingIndicator()->isHidden());
}

TEST_F(AnniversaryScreensTest, FestivalRemindersSaveTheirTimesAndSwitchOff) {
  // The handler may run off the test's thread while the test later reads sent, so both sides lock.
  std::mutex mutex;
  std::map<std::string, std::string> sent;
  backend->setHandler("twyn_reminder_set", [&](const CgiRequest& r, CgiCoupleWorld& w) {
    std::lock_guard lock(mutex);
    sent = r.params;
    // Besides answering, the handler turns reminders on in the world with the days 0 and 3. The
    // second open of the screen later reads these back as two times.
    w.coupleOf(r.uin)->festivalRemind = true;
    w.coupleOf(r.uin)->festivalRemindDays = {0, 3};
    return CgiReply::ok();
  });
  // Delete is always answered with the screen's nothing-to-delete code. The test expects the
  // screen to close anyway.
  backend->setHandler("twyn_reminder_delete", [](const CgiRequest&, CgiCoupleWorld&) {
    return CgiReply::error(THFestivalsRemindControllerViewController::kNothingToDeleteCode, "nothing to delete");
  });
  // The plugin is added before the screen opens, so its first detail answer is counted.
  auto answers = std::make_shared<AnniversaryAnswersSeen>();
  SNSRequestService::sharedService()->addPlugin(answers);
  // The screen under the festival screen. Reaching it again means a save closed the screen.
  auto root = nav->topViewController();
  auto screen = open<THFestivalsRemindControllerViewController>("anniversaryFestival");
  // The screen's detail answer is in before anything is changed (a late one would empty the times).
  ASSERT_TRUE(waitFor([&] { return answers->count(THAnniversaryService::kDetailCgi) == 1; }));
  // Gives the screen time to apply the answer after it is handed over.
  tester.pump(0.3);
  EXPECT_FALSE(screen->mRemindSwitch()->isOn());
  // While off, section 0 holds only the switch row and section 1 one row per festival, nine in
  // all.
  ASSERT_EQ(screen->mFestivalsList().size(), 9u);
  EXPECT_EQ(screen->mTableView()->numberOfRowsInSection(0), 1);
  EXPECT_EQ(screen->mTableView()->numberOfRowsInSection(1), 9);
  auto firstFestival = std::dynamic_pointer_cast<THRemindTimeCell>(
      screen->tableViewCellForRowAtIndexPath(*screen->mTableView(), platform::IndexPath{1, 0}));
  EXPECT_EQ(firstFestival->infoText(), "元旦");
  EXPECT_EQ(firstFestival->backgroundImageName(), THRemindTimeCell::backgroundImageNameForMode(1));

  // On without a time: the tip, nothing sent.
  screen->mRemindSwitch()->setOn(true);
  // Setting the switch does not run its action here, so switchRemind is called as the switch
  // would. Section 0 then gains the reminder time row.
  screen->switchRemind();
  EXPECT_EQ(screen->mTableView()->numberOfRowsInSection(0), 2);
  // Saving with the switch on and no time only shows the no-time tip: no request reaches the
  // server.
  screen->saveFestivalSetting();
  EXPECT_EQ(THAnniversaryTip::lastText(), std::optional<std::string>(THFestivalsRemindControllerViewController::kNoTimeText));
  EXPECT_EQ(backend->requestCount("twyn_reminder_set"), 0u);

  // On the day and three days before: "0_3".
  screen->tableViewDidSelectRowAtIndexPath(*screen->mTableView(), platform::IndexPath{0, 1});
  ASSERT_TRUE(waitFor([&] { return nav->topViewController() == screen->remindSetting(); }));
  // Offsets are seconds before the day. Here 0 and -259200 (3 × 86400) are the day itself and
  // three days before, sent as "0_3".
  screen->remindSettingChanged(*screen->remindSetting(), {0, -259200});
  nav->popViewControllerAnimated(false);
  tester.pump(0.2);
  EXPECT_TRUE(screen->mRemindSwitch()->isOn());
  EXPECT_EQ(screen->mRemindLabel()->text(), "已设置2个提醒");
  int updates = 0;
  // Counts update notifications for the rest of the test; the token keeps the observer registered.
  auto observer = platform::NotificationCenter::defaultCenter().addObserverForName(
      THAnniversaryService::kUpdateNotification, Value(), [&](const platform::Notification&) { ++updates; });
  screen->saveFestivalSetting();
  // A successful save pops back to the root.
  ASSERT_TRUE(waitFor([&] { return nav->topViewController() == root; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(sent["remind"], "0_3");
    EXPECT_EQ(sent["reminder"], "1");
    EXPECT_EQ(sent["type"], "2");
  }
  // The save also sets the home model's festival flag and posts one update.
  EXPECT_TRUE(THDataCenter::defaultDataCenter()->homeInfo()->festivalRemindEnable);
  EXPECT_EQ(updates, 1);

  // Switching off empties the times at once; the server's "nothing to delete" still closes.
  screen = open<THFestivalsRemindControllerViewController>("anniversaryFestival");
  // Waits until the detail answer has filled in the two times the set handler stored in the world.
  ASSERT_TRUE(waitFor([&] { return screen->mRemindArray().size() == 2; }));
  EXPECT_TRUE(screen->mRemindSwitch()->isOn());
  screen->mRemindSwitch()->setOn(false);
  screen->switchRemind();
  // Switching off clears the times at once, before any request is made.
  EXPECT_TRUE(screen->mRemindArray().empty());
  screen->saveFestivalSetting();
  ASSERT_TRUE(waitFor([&] { return nav->topViewController() == root; }));
  // The nothing-to-delete refusal still closes the screen, clears the home flag and posts a second
  // update.
  EXPECT_EQ(backend->requestCount("twyn_reminder_delete"), 1u);
  EXPECT_FALSE(THDataCenter::defaultDataCenter()->homeInfo()->festivalRemindEnable);
  EXPECT_EQ(updates, 2);
}

class AnniversaryDetailScreenTest : public AnniversaryScreensTest {
 protected:
  // Creates an anniversary in the shared store, with one reminder per offset in seconds, and saves
  // the store.
  static std::shared_ptr<THAnniversaryData> stored(int64_t id, int32_t type, const std::string& name, platform::Date d,
                                                   std::vector<double> offsets = {}) {
    auto db = THAnniversaryDataBase::sharedDataBase();
    auto a = db->newAnniversaryData();
    a->setIdentifier(id);
    a->setType(type);
    a->setName(name);
    a->setDate(d);
    for (double o : offsets) {
      auto r = db->newRemindData();
      r->setOffsetTimeInterval(o);
      a->addRemindersObject(r);
    }
    db->save();
    return a;
  }
  // Waits until the screen has its data and shows its edit button. A screen whose edit button
  // stays hidden cannot be opened through this helper.
  std::shared_ptr<THAnniversaryDetailViewController> openDetail(const std::shared_ptr<THAnniversaryData>& a) {
    auto detail = open<THAnniversaryDetailViewController>("anniversaryDetail",
                                                          Value(std::shared_ptr<platform::ValueObject>(a)));
    EXPECT_TRUE(waitFor([&] { return detail->anniversaryData() != nullptr && !detail->editBtn()->isHidden(); }));
    tester.pump(0.2);
    return detail;
  }
  // Names each cell by comparing it with the screen's row accessors. Any other cell shows as "?".
  static std::vector<std::string> rowKinds(const std::shared_ptr<THAnniversaryDetailViewController>& d) {
    std::vector<std::string> out;
    for (const auto& c : d->cells()) {
      out.push_back(c == d->topCell()         ? "top"
                    : c == d->titleCell()     ? "title"
                    : c == d->countDownCell() ? "countdown"
                    : c == d->todayCell()     ? "today"
                    : c == d->remindCell()    ? "remind"
                    : c == d->extendLoveCell() ? "extend"
                    : c == d->finalCell()     ? "final"
                                              : "?");
    }
    return out;
  }
};

TEST_F(AnniversaryDetailScreenTest, ALoveDayCountsDownToItsNextMilestone) {
  auto db = THAnniversaryDataBase::sharedDataBase();
  // A milestone record of 520 days. The save inside stored() below stores it together with the
  // love day.
  auto m = db->newLoveExtendData();
  m->setType(kTHAnniversaryMilestoneRecord);
  m->setNumDays(520);
  m->setName("相恋520天");
  m->setDesc("我爱你");
  auto love = stored(1, kTHAnniversaryLove, "相恋纪念日", fromToday(-100), {0});
  auto detail = openDetail(love);
  EXPECT_EQ(rowKinds(detail), (std::vector<std::string>{"top", "title", "countdown", "remind", "extend", "final"}));
  // A love day 100 days ago reads 101 days, so the day itself counts as day one.
  EXPECT_EQ(THAnniversaryTextRuns::textOf(detail->titleCell()->dateTextView()), " 已经101天");
  EXPECT_TRUE(detail->titleCell()->todayLabel()->isHidden());
  EXPECT_EQ(THAnniversaryTextRuns::textOf(detail->countDownCell()->textView()), "相恋520天");
  // Days left to the 520-day milestone: 520 − 101 = 419.
  EXPECT_EQ(detail->countDownCell()->countDownLabel()->text(), "419");
  EXPECT_FALSE(detail->countDownCell()->ifFirstDetailCell());
  // The greeting data carries the milestone's day count and description.
  EXPECT_EQ(detail->greetingDictionary()["DaysCount"].int64Value(), 520);
  EXPECT_EQ(detail->greetingDictionary()["Desc"].string(), "我爱你");
  expectGolden("anniversary_detail_love.png");
}

TEST_F(AnniversaryDetailScreenTest, RowsByKindAndDay) {
  struct Case {
    const char* name;
    int32_t type;
    std::string annName;
    platform::Date date;
    std::vector<double> reminders;
    std::vector<std::string> rows;
    std::string greeting;
  };
  // A day that falls today gets the title and today rows; a day still ahead gets a countdown in
  // place of the title. Only the love day adds the extend row.
  const Case cases[] = {
      {"birthday today", kTHAnniversaryBirthday, "小雨的生日", fromToday(0, -25), {},
       {"top", "title", "today", "remind", "final"}, "生日快乐"},
      {"birthday ahead", kTHAnniversaryBirthday, "小雨的生日", fromToday(5, -25), {},
       {"top", "countdown", "remind", "final"}, "生日快乐"},
      {"custom ten days ahead", kTHAnniversaryCustom, "第一次旅行", fromToday(10), {-604800, 0},
       {"top", "countdown", "remind", "final"}, "记录今天的美好"},
      {"custom today", kTHAnniversaryCustom, "第一次旅行", fromToday(0), {},
       {"top", "title", "today", "remind", "final"}, "记录今天的美好"},
      {"love day on its third anniversary", kTHAnniversaryLove, "相恋", fromToday(0, -3), {0},
       {"top", "title", "today", "remind", "extend", "final"}, "今天3周年啦"},
  };
  // Ids run from 301 upward, one per case, so no two cases share an anniversary.
  int64_t id = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto detail = openDetail(stored(++id, c.type, c.annName, c.date, c.reminders));
    EXPECT_EQ(rowKinds(detail), c.rows);
    EXPECT_EQ(detail->greeting(), c.greeting);
    // The per-case checks below apply only to the named cases.
    if (std::string(c.name) == "custom ten days ahead") {
      EXPECT_TRUE(detail->countDownCell()->ifFirstDetailCell());
      EXPECT_FALSE(detail->countDownCell()->dateLabel()->isHidden());
      EXPECT_EQ(detail->countDownCell()->backgroundImageName(), "anniversaryRecommendLove.png");
      EXPECT_EQ(detail->countDownCell()->countDownLabel()->text(), "10");
      // The same-day reminder is listed first, although the reminders were stored week-first.
      EXPECT_EQ(detail->remindCell()->lines(), (std::vector<std::string>{"当天(早上9:00)", "一星期前(早上9:00)"}));
    }
    if (std::string(c.name) == "birthday today") {
      EXPECT_FALSE(detail->titleCell()->todayLabel()->isHidden());
      EXPECT_EQ(THAnniversaryTextRuns::textOf(detail->todayCell()->textView()), "生日快乐");
      expectGolden("anniversary_detail_birthday.png");
    }
    // Each detail is popped before the next case, so open() finds the new screen on top.
    nav->popViewControllerAnimated(false);
    tester.pump(0.2);
  }
}

TEST_F(AnniversaryDetailScreenTest, AMilestoneWithoutALoveDayOffersNoEdit) {
  auto milestone = stored(7, kTHAnniversaryLoveMilestone, "相恋100天", fromToday(3));
  // Opened directly and not through openDetail, whose wait needs a visible edit button.
  auto detail = open<THAnniversaryDetailViewController>("anniversaryDetail",
                                                        Value(std::shared_ptr<platform::ValueObject>(milestone)));
  ASSERT_TRUE(waitFor([&] { return detail->isGetRemind(); }));
  tester.pump(0.2);
  EXPECT_EQ(detail->anniversaryData(), milestone);
  EXPECT_TRUE(detail->editBtn()->isHidden());
  // With the edit button hidden, handleEdit pushes nothing and the detail stays on top.
  detail->handleEdit();
  tester.pump(0.2);
  EXPECT_EQ(nav->topViewController(), detail);
  // With a love day stored, the milestone is shown through it and edits it.
  auto love = stored(1, kTHAnniversaryLove, "相恋纪念日", fromToday(-96), {0});
  auto again = std::make_shared<THAnniversaryDetailViewController>();
  nav->pushViewController(again, false);
  tester.pump(0.2);
  // Launched with the milestone, the screen shows the stored love day and keeps the milestone as
  // its origin data.
  again->launchWithObject(Value(std::shared_ptr<platform::ValueObject>(milestone)));
  EXPECT_EQ(again->anniversaryData(), love);
  EXPECT_EQ(again->anniversaryOriginData(), milestone);
  EXPECT_EQ(again->countDownCell()->countDownLabel()->text(), "3");
  EXPECT_FALSE(again->editBtn()->isHidden());
}

}  // namespace
