// The anniversary screens' texts and rules that need no server: the list's shown names, the
// detail's countdown and greeting texts, the day's card by kind (with the milestone line), the
// share card's description line, the compose hints and the write-record way without and with the
// love-record screens, and the recommendations.

#include <gtest/gtest.h>

#include "app/anniversary/screens/THAnniversaryDetailViewController.h"
#include "app/anniversary/screens/THAnniversaryEditViewController.h"
#include "app/anniversary/screens/THAnniversaryListViewController.h"
#include "app/anniversary/screens/THAnniversaryRecommendController.h"
#include "app/anniversary/screens/THFestivalsRemindControllerViewController.h"
#include "app/anniversary/screens/THAnniversaryShareViewController.h"
#include "app/anniversary/screens/THAnniversaryWriteRecord.h"
#include "app/anniversary/screens/THAnniversaryHomeCard.h"
#include "app/anniversary/screens/THFireAnniversaryController.h"
#include "app/anniversary/tests/AnniversaryTestSupport.h"
#include "app/shell/THAppDelegate.h"
#include "app/shell/home/THDataCenter.h"
#include "devserver/parley/ParleyStandIn.h"
#include "platform/graphics/Image.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "app/shell/home/THHomeViewController.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using annivtest::day;
using platform::Value;

// Each test starts with an installed store, the wall clock at 2026-06-10 10:00 and home data
// naming the owner 阿远 and the partner 小雨. Those nicknames feed the birthday hints and the share
// title "阿远 & 小雨".
class AnniversaryScreenTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    annivtest::installAnniversaryStore();
    // All case dates are read against this day. For example, a love day of 2023-06-10 is in its
    // third year today.
    clock->setWallTime(day(2026, 6, 10, 10).timeIntervalSince1970());
    auto home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setNickname(std::string("阿远"));
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setNickname(std::string("小雨"));
    // Screens read the nicknames from the data center under the home data model key.
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  }
  static std::shared_ptr<THAnniversaryData> stored(int64_t id, int32_t type, const std::string& name,
                                                   std::optional<platform::Date> date) {
    // Records go straight into the shared store and stay there unless a test removes them. That is
    // why the tests keep running id counters, so that no two records share an id.
    auto a = THAnniversaryDataBase::sharedDataBase()->newAnniversaryData();
    a->setIdentifier(id);
    a->setType(type);
    a->setName(name);
    a->setDate(date);
    return a;
  }
  // The home screen shown through the navigator, after its first half second.
  static std::shared_ptr<THHomeViewController> showHome(platform::UITester& tester) {
    // A plain root goes below the home screen, so the home screen is second on the stack, as it is
    // when pushed.
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    auto home = std::make_shared<THHomeViewController>();
    nav->pushViewController(home, false);
    // Half a second lets the home screen's appearance logic, including the day's-card decision,
    // run.
    tester.pump(0.5);
    return home;
  }
  static void milestone(int32_t days, const std::string& name, std::optional<std::string> desc) {
    // Makes a milestone love-extend record. When `desc` is empty, no description is set at all,
    // and the share card test uses that case.
    auto e = THAnniversaryDataBase::sharedDataBase()->newLoveExtendData();
    e->setType(kTHAnniversaryMilestoneRecord);
    e->setNumDays(days);
    e->setName(name);
    if (desc) e->setDesc(*desc);
  }
  // The card's lines as text, each segment marked with * when highlighted.
  static std::vector<std::string> cardLines(const std::shared_ptr<THAnniversaryData>& a) {
    // `showAnniversaryInfo` returns groups of lines of segments. A segment whose RedColor is 254
    // is highlighted and wrapped in asterisks, so the segments "今天是", pink "七夕" and "！" become
    // "今天是*七夕*！".
    std::vector<std::string> out;
    const Value info = THFireAnniversaryController::showAnniversaryInfo(a);
    for (const Value& group : info.array()) {
      for (const Value& line : group.array()) {
        std::string text;
        for (const Value& s : line.array()) {
          const bool pink = s["RedColor"].int64Value() == 254;
          text += pink ? "*" + s["Info"].string() + "*" : s["Info"].string();
        }
        out.push_back(text);
      }
    }
    return out;
  }

  // Tests move between days by setting this clock's wall time.
  platform::ManualClockScope clock;
};

TEST_F(AnniversaryScreenTextsTest, ListShownNamesCutOnCharacters) {
  struct Case {
    std::string name;
    int32_t type;
    std::string shown;
  };
  // Lengths count UTF-16 units, and a surrogate pair is never split. "一二三四五六七😀" is 9 units, so it
  // is cut to 6 plus "...". "😀😀😀😀" is 8 units, so it keeps three emoji (6 units). Birthdays drop
  // two characters first, so "阿远的生日" shows as "阿远的".
  const Case cases[] = {
      {"一二三四五六七", kTHAnniversaryCustom, "一二三四五六七"},             // 7: whole
      {"一二三四五六七八", kTHAnniversaryCustom, "一二三四五六..."},          // 8: 6 + "..."
      {"一二三四五六七八九十壹贰叁", kTHAnniversaryBirthday, "一二三四五六七八..."},  // 13 - 2 = 11: 8 + "..."
      {"阿远的生日", kTHAnniversaryBirthday, "阿远的"},
      {"一二三四五六七😀", kTHAnniversaryCustom, "一二三四五六..."},
      {"😀😀😀😀", kTHAnniversaryCustom, "😀😀😀..."},  // 8 UTF-16 units: the 4th would be split
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THAnniversaryListViewController::shownName(c.name, c.type), c.shown) << c.name;
  }
}

TEST_F(AnniversaryScreenTextsTest, DetailCountdownAndGreetingTexts) {
  using D = THAnniversaryDetailViewController;
  struct Case {
    int32_t type;
    int32_t years;
    std::string countdown;
    std::string greeting;
  };
  // Countdown: "N周年" for love, wedding and recommended once years > 0. The bare name for year 0,
  // birthdays, custom and milestones. Empty for festivals and the unlisted type 9. Greeting:
  // birthdays get "生日快乐", a year-0 wedding "新婚快乐", a year-0 custom day "记录今天的美好", and the rest
  // "今天N周年啦".
  const Case cases[] = {
      {kTHAnniversaryLove, 3, "3周年", "今天3周年啦"},      {kTHAnniversaryLove, 0, "名字", "今天0周年啦"},
      {kTHAnniversaryFestival, 2, "", "今天2周年啦"},       {kTHAnniversaryCustom, 0, "名字", "记录今天的美好"},
      {kTHAnniversaryBirthday, 5, "名字", "生日快乐"},      {kTHAnniversaryWedding, 0, "名字", "新婚快乐"},
      {kTHAnniversaryWedding, 2, "2周年", "今天2周年啦"},   {kTHAnniversaryRecommended, 1, "1周年", "今天1周年啦"},
      {kTHAnniversaryLoveMilestone, 4, "名字", "今天4周年啦"}, {9, 1, "", "今天1周年啦"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D::getAnnDesStrWithAnnName("名字", c.type, c.years), c.countdown) << c.type << "/" << c.years;
    EXPECT_EQ(D::getTodayDesStrWithAnnName("名字", c.type, c.years, Value()), c.greeting) << c.type << "/" << c.years;
  }
  // A dictionary holding both DaysCount and Desc decides the greeting whatever the name and type.
  // Lacking Desc, it yields "" even for a love day.
  Value dictionary = Value::emptyDictionary();
  dictionary.set("DaysCount", 520);
  dictionary.set("Desc", "我爱你");
  EXPECT_EQ(D::getTodayDesStrWithAnnName("x", kTHAnniversaryLoveMilestone, 1, dictionary), "520代表 “我爱你”");
  Value partial = Value::emptyDictionary();
  partial.set("DaysCount", 520);
  EXPECT_EQ(D::getTodayDesStrWithAnnName("x", kTHAnniversaryLove, 1, partial), "");
}

TEST_F(AnniversaryScreenTextsTest, TodayCardTextsByKind) {
  struct Case {
    const char* name;
    int32_t type;
    std::string annName;
    platform::Date date;
    std::vector<std::string> lines;
  };
  // Every kind except the festival opens with "祝贺你们！". Love days and weddings show a short base
  // name ("结婚纪念日" shows as "结婚"), with "N周年" appended after the first year. Custom names over 6
  // characters are cut to 6 plus "...", while the 6-character one keeps its year count. Birthdays
  // close with a different line.
  const Case cases[] = {
      {"festival", kTHAnniversaryFestival, "七夕", day(2025, 6, 10),
       {"今天是*七夕*！", "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}},
      {"love day, first year", kTHAnniversaryLove, "相恋", day(2026, 6, 10),
       {"祝贺你们！", "今天是你们*相恋*的日子！", "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}},
      {"love day, third year", kTHAnniversaryLove, "相恋", day(2023, 6, 10),
       {"祝贺你们！", "今天是你们*相恋3周年*的日子！", "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}},
      {"birthday", kTHAnniversaryBirthday, "小雨的生日", day(2000, 6, 10),
       {"祝贺你们！", "今天是*小雨的的生日*！", "在这个特别的日子里，", "送去你真挚的祝福吧！"}},
      {"birthday of a long name", kTHAnniversaryBirthday, "一二三四五六七八九十壹贰叁", day(2000, 6, 10),
       {"祝贺你们！", "今天是*一二三四五六七八...的生日*！", "在这个特别的日子里，", "送去你真挚的祝福吧！"}},
      {"custom of 6 characters, two years", kTHAnniversaryCustom, "第一次去海边", day(2024, 6, 10),
       {"祝贺你们！", "今天是你们*第一次去海边2周年*的日子！", "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}},
      {"custom of 7 characters", kTHAnniversaryCustom, "第一次一起看海", day(2026, 6, 10),
       {"祝贺你们！", "今天是你们*第一次一起看...*的日子！", "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}},
      {"wedding, first year", kTHAnniversaryWedding, "结婚纪念日", day(2026, 6, 10),
       {"祝贺你们！", "今天是你们*结婚*的日子！", "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}},
      {"wedding, fifth year", kTHAnniversaryWedding, "结婚纪念日", day(2021, 6, 10),
       {"祝贺你们！", "今天是你们*结婚5周年*的日子！", "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}},
  };
  int64_t id = 10;
  for (const auto& c : cases) {
    auto a = stored(++id, c.type, c.annName, c.date);
    EXPECT_EQ(cardLines(a), c.lines) << c.name;
    // Removing each case's record means no earlier case's record is still in the store when the
    // next case runs.
    THAnniversaryDataBase::sharedDataBase()->removeAnniversary(a);
  }

  // Milestones of the stored love day (its 100th day is June 9th): the line of the record of that
  // very day count, none without one.
  stored(1, kTHAnniversaryLove, "相恋纪念日", day(2026, 3, 2));
  // The stored love day of 2026-03-02 counts as day 1. That gives 30 days in March, 60 after April
  // and 91 after May, so June 9 is day 100 and June 8 day 99. Those two records add a highlighted
  // line from their description. Day 50 (April 20) has no record, so it gets no extra line.
  milestone(99, "相恋99天", std::string("久久"));
  milestone(100, "相恋100天", std::string("百年好合"));
  const Case milestones[] = {
      {"the 100th day", kTHAnniversaryLoveMilestone, "相恋100天", day(2026, 6, 9),
       {"祝贺你们！", "今天是你们*相恋100天*的日子！", "*100*代表*百年好合！*", "在这个特别的日子里，",
        "记录你特有的甜蜜心情吧～"}},
      {"the 99th day", kTHAnniversaryLoveMilestone, "相恋99天", day(2026, 6, 8),
       {"祝贺你们！", "今天是你们*相恋99天*的日子！", "*99*代表*久久！*", "在这个特别的日子里，",
        "记录你特有的甜蜜心情吧～"}},
      {"the 50th day, no record", kTHAnniversaryLoveMilestone, "相恋50天", day(2026, 4, 20),
       {"祝贺你们！", "今天是你们*相恋50天*的日子！", "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}},
  };
  // Ids carry on from the counter used by the first loop, so they stay distinct from the records
  // still stored.
  for (const auto& c : milestones) EXPECT_EQ(cardLines(stored(++id, c.type, c.annName, c.date)), c.lines) << c.name;
}

TEST_F(AnniversaryScreenTextsTest, ShareCardDescriptions) {
  struct Case {
    const char* name;
    int32_t type;
    platform::Date date;
    std::vector<std::pair<int32_t, std::optional<std::string>>> milestones;
    std::string line;
    std::string hint;
  };
  // Counting the love day 2026-03-16 as day 1 gives 16 days in March, 46 after April and 77 after
  // May, so June 10 is day 87. The line names the nearest milestone still ahead, here 100. When no
  // milestone is ahead, or the one ahead has no description, the line falls back to the year
  // greeting.
  const Case cases[] = {
      // 87 days together (the love day is day 1): the 100-day record lies ahead, the 80-day one behind.
      {"love day at 87 days", kTHAnniversaryLove, day(2026, 3, 16), {{80, "八十"}, {100, "百年好合"}},
       "100代表 “百年好合”", "今天是我们的纪念日"},
      {"love day without a milestone left", kTHAnniversaryLove, day(2023, 1, 16), {{100, "百年好合"}}, "今天4周年啦",
       "今天是我们的纪念日"},
      {"milestone without a description", kTHAnniversaryLove, day(2026, 3, 16), {{100, std::nullopt}}, "今天0周年啦",
       "今天是我们的纪念日"},
      {"wedding in its first year", kTHAnniversaryWedding, day(2026, 6, 10), {}, "新婚快乐", "今天是我们的纪念日"},
      {"wedding of two years", kTHAnniversaryWedding, day(2024, 6, 10), {}, "今天2周年啦", "今天是我们的纪念日"},
      {"birthday", kTHAnniversaryBirthday, day(1998, 6, 10), {}, "生日快乐", "分享我们的生日"},
      {"custom of today", kTHAnniversaryCustom, day(2026, 6, 10), {}, "记录今天的美好", "今天是我们的纪念日"},
      {"custom of last winter", kTHAnniversaryCustom, day(2026, 2, 1), {}, "今天1周年啦", "今天是我们的纪念日"},
  };
  int64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Milestones from earlier cases are cleared, so each case sees only its own.
    THAnniversaryDataBase::sharedDataBase()->removeAllExtendAnns();
    for (const auto& [days, desc] : c.milestones) milestone(days, "m", desc);
    auto screen = std::make_shared<THAnniversaryShareViewController>();
    // The record goes in wrapped as a ValueObject, and that is what makes the screen pick the
    // anniversary share type.
    screen->launchWithObject(Value(std::shared_ptr<platform::ValueObject>(stored(++id, c.type, "名字", c.date))));
    EXPECT_EQ(screen->shareType(), THAnniversaryShareViewController::kShareTypeAnniversary);
    EXPECT_EQ(screen->anniversaryDescriptionLabel()->text(), c.line);
    EXPECT_EQ(screen->hint(), c.hint);
    EXPECT_EQ(screen->anniversaryTitleLabel()->text(), "阿远 & 小雨");
    // Only love days get a day-description text.
    EXPECT_EQ(screen->dayDescText() != nullptr, c.type == kTHAnniversaryLove);
    // One case is also compared pixel by pixel against a stored picture.
    if (std::string(c.name) == "love day at 87 days") {
      auto picture = screen->cardPicture();
      ASSERT_NE(picture, nullptr);
      platform::testing::expectMatchesGolden(
          *picture, platform::testing::sourceDir() / "app/anniversary/tests/goldens/share_card.png");
    }
  }
  // Anything but an anniversary or a score dictionary draws nothing.
  auto screen = std::make_shared<THAnniversaryShareViewController>();
  // A plain string is neither an anniversary nor a score dictionary, so the share type stays 0.
  screen->launchWithObject(Value("x"));
  EXPECT_EQ(screen->shareType(), 0);
}

TEST_F(AnniversaryScreenTextsTest, GameScoreLinkAndCardBySex) {
  struct Case {
    int32_t sex;
    std::string sexValue;
    std::string theme;
  };
  // Sex 2 maps to "F" with the girl theme, and 1 to "M" with the boy theme. Sex 0 puts "M" in the
  // link but uses the girl theme.
  const Case cases[] = {{2, "F", "img_share_moatkeep_girl.png"},
                        {1, "M", "img_share_moatkeep_boy.png"},
                        {0, "M", "img_share_moatkeep_girl.png"}};
  for (const auto& c : cases) {
    THDataCenter::defaultDataCenter()->ownerInfo()->setSex(c.sex);
    auto screen = std::make_shared<THAnniversaryShareViewController>();
    Value score = Value::emptyDictionary();
    score.set("score", 88);
    score.set("rank", 2);
    screen->launchWithObject(score);
    EXPECT_EQ(screen->shareType(), THAnniversaryShareViewController::kShareTypeGameScore);
    EXPECT_EQ(screen->themeImageName(), c.theme);
    EXPECT_EQ(screen->hint(), "向朋友炫耀一下");
    EXPECT_EQ(screen->navBarTitle()->text(), "LumoMoatkeep");
    EXPECT_EQ(THAnniversaryShareViewController::gameShareUrl(c.sex, 88, 2),
              "http://static.twynhome.com/appimg/twyn/mobile/parley/moatkeep.html?sex=" + c.sexValue +
                  "&num=88&rank=2");
  }
  // The host is a static setting that outlives the screen. It is reset at the end so later tests
  // see the default host.
  THAnniversaryShareViewController::setGameShareHost("127.0.0.1:8080");
  EXPECT_EQ(THAnniversaryShareViewController::gameShareUrl(2, 1, 1),
            "http://127.0.0.1:8080/appimg/twyn/mobile/parley/moatkeep.html?sex=F&num=1&rank=1");
  THAnniversaryShareViewController::resetSettingsForTesting();
}

// A compose screen as the love-record screens will register it: made with its add type, its add
// delegate and its hint.
class WriteRecordComposeStandIn : public platform::ViewController {
 public:
  // Keeps the three constructor arguments so the test can check what `open` built the compose
  // screen with.
  WriteRecordComposeStandIn(int32_t type, std::shared_ptr<platform::ViewController> delegate, std::string hint)
      : addType(type), addDelegate(std::move(delegate)), hintText(std::move(hint)) {}
  // Returns the registered compose class name, which is the name `open` looks up.
  std::string className() const override { return THAnniversaryWriteRecord::kComposeClass; }
  int32_t addType;
  std::shared_ptr<platform::ViewController> addDelegate;
  std::string hintText;
};

TEST_F(AnniversaryScreenTextsTest, WriteRecordHintsAndScreensByClassName) {
  struct Case {
    int32_t type;
    std::string name;
    std::string hint;
  };
  // Love days and milestones share a hint. A birthday name longer than the owner's nickname 阿远
  // ("阿远的生日") gets the own-birthday hint. The partner's name, and the bare nickname itself, get
  // the "TA" hint.
  const Case cases[] = {
      {kTHAnniversaryLove, "相恋", "相恋的特殊日子，记录此刻的甜蜜心情..."},
      {kTHAnniversaryLoveMilestone, "相恋100天", "相恋的特殊日子，记录此刻的甜蜜心情..."},
      {kTHAnniversaryBirthday, "阿远的生日", "生日到啦，写点什么记录一下..."},
      {kTHAnniversaryBirthday, "小雨的生日", "TA的生日到啦，写点祝福的话吧..."},
      {kTHAnniversaryBirthday, "阿远", "TA的生日到啦，写点祝福的话吧..."},  // not longer than the nickname
      {kTHAnniversaryWedding, "结婚", "结婚的特殊纪念日，记录此刻的甜蜜心情..."},
      {kTHAnniversaryCustom, "海边", "这特殊的日子，记录此刻的甜蜜心情..."},
      {kTHAnniversaryFestival, "七夕", "这特殊的日子，记录此刻的甜蜜心情..."},
  };
  for (const auto& c : cases) EXPECT_EQ(THAnniversaryWriteRecord::hintForAnniversary(c.type, c.name), c.hint) << c.name;

  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  THViewControllerNavigator::initWithNavigationViewController(nav);
  // Without the love-record screens nothing is pushed.
  EXPECT_FALSE(THAnniversaryWriteRecord::open("hint"));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  auto& registry = platform::ClassRegistry::shared();
  registry.registerClass<platform::ViewController>(THAnniversaryWriteRecord::kTimelineClass,
                                                   [] { return std::make_shared<platform::ViewController>("timeline"); });
  EXPECT_FALSE(THAnniversaryWriteRecord::open("hint"));  // a timeline alone is not enough
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // The compose class is registered with a factory taking the add type, the delegate and the hint,
  // matching the constructor above.
  registry.registerClass<platform::ViewController, int32_t, std::shared_ptr<platform::ViewController>, std::string>(
      THAnniversaryWriteRecord::kComposeClass,
      [](int32_t type, std::shared_ptr<platform::ViewController> delegate, std::string hint) {
        return std::make_shared<WriteRecordComposeStandIn>(type, std::move(delegate), std::move(hint));
      });
  EXPECT_TRUE(THAnniversaryWriteRecord::open("生日到啦，写点什么记录一下..."));
  // Draining lets deferred pushes run. The stack then holds the root, the timeline and the compose
  // screen, whose delegate is the timeline at index 1 and whose add type is 1.
  platform::RunLoop::main()->drain();
  ASSERT_EQ(nav->viewControllers().size(), 3u);
  auto compose = std::dynamic_pointer_cast<WriteRecordComposeStandIn>(nav->viewControllers()[2]);
  ASSERT_NE(compose, nullptr);
  EXPECT_EQ(compose->addType, 1);
  EXPECT_EQ(compose->addDelegate, nav->viewControllers()[1]);
  EXPECT_EQ(compose->hintText, "生日到啦，写点什么记录一下...");
  // Both registrations are removed because the registry is shared with later tests.
  registry.unregisterClass<platform::ViewController>(THAnniversaryWriteRecord::kTimelineClass);
  registry.unregisterClass<platform::ViewController, int32_t, std::shared_ptr<platform::ViewController>, std::string>(
      THAnniversaryWriteRecord::kComposeClass);
}

TEST_F(AnniversaryScreenTextsTest, RecommendationRules) {
  platform::UITester tester;
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  auto navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
  tester.setRootViewController(nav);
  auto screen = std::make_shared<THAnniversaryRecommendController>();
  nav->pushViewController(screen, false);
  tester.pump(0.5);
  // An empty store: the fixed first entry and the closing row.
  ASSERT_EQ(screen->recommendAnArray().size(), 1u);
  EXPECT_EQ(screen->recommendAnArray()[0]->recommendTitleStr, "设置爱情纪念日");
  EXPECT_EQ(screen->infoTable()->numberOfRowsInSection(0), 2);
  EXPECT_EQ(screen->firstAddImageName(), "anniversaryAddBlueBtn.png");
  // The first add button's image follows festivalRemindEnable, re-read when the screen appears.
  THDataCenter::defaultDataCenter()->homeInfo()->festivalRemindEnable = true;
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->firstAddImageName(), "anniversarySettingGoBtn.png");

  // A dateless birthday of the couple; server recommendations, one of which the couple holds.
  stored(2, kTHAnniversaryBirthday, "小雨的生日", std::nullopt);
  // The couple holds the wedding with id 4, so the server recommendation with id "4" is not
  // offered again. The dateless birthday is still offered, as a "设置…" entry.
  stored(4, kTHAnniversaryWedding, "结婚纪念日", day(2020, 5, 1));
  auto db = THAnniversaryDataBase::sharedDataBase();
  for (const auto& [name, type, id] : std::vector<std::tuple<std::string, int32_t, std::string>>{
           {"结婚纪念日", kTHAnniversaryWedding, "4"}, {"第一次旅行", kTHAnniversaryRecommended, "301"}}) {
    auto r = db->newLoveExtendData();
    r->setName(name);
    r->setType(type);
    r->setRecommendID(id);
  }
  screen->getServerRecommendAnniversary();
  std::vector<std::string> titles;
  for (const auto& e : screen->recommendAnArray()) titles.push_back(e->recommendTitleStr);
  EXPECT_EQ(titles, (std::vector<std::string>{"设置爱情纪念日", "设置小雨的生日", "设置第一次旅行"}));

  // The held birthday opens the edit screen on it; the server's suggestion a new one.
  auto openedEdit = [&](int64_t row) {
    screen->tableViewDidSelectRowAtIndexPath(*screen->infoTable(), platform::IndexPath{0, row});
    tester.pump(1.0);
    auto edit = std::dynamic_pointer_cast<THAnniversaryEditViewController>(nav->topViewController());
    auto record = edit ? edit->mAnniversary() : nullptr;
    nav->popToViewController(screen, false);
    tester.pump(0.5);
    return record;
  };
  // Row 1 opens the held birthday itself. Row 2 opens a new record whose id is parsed from the
  // recommendation's "301" and whose type is recommended.
  auto held = openedEdit(1);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->identifier(), 2);
  EXPECT_EQ(held->name(), std::optional<std::string>("小雨的生日"));
  auto made = openedEdit(2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->identifier(), 301);
  EXPECT_EQ(made->type(), kTHAnniversaryRecommended);
  EXPECT_EQ(made->name(), std::optional<std::string>("第一次旅行"));
  // The fixed first row opens the festival remind screen instead of an edit screen.
  screen->tableViewDidSelectRowAtIndexPath(*screen->infoTable(), platform::IndexPath{0, 0});
  tester.pump(1.0);
  EXPECT_NE(std::dynamic_pointer_cast<THFestivalsRemindControllerViewController>(nav->topViewController()), nullptr);
}

TEST_F(AnniversaryScreenTextsTest, ParleyGetsTheScoreLinkAndTheAnniversaryPicture) {
  ParleyStandIn parley;
  THDataCenter::defaultDataCenter()->ownerInfo()->setSex(2);
  auto game = std::make_shared<THAnniversaryShareViewController>();
  Value score = Value::emptyDictionary();
  score.set("score", 120);
  score.set("rank", 3);
  // With sex 2 the link's sex is "F". The title is built from the score and the rank.
  game->launchWithObject(score);
  game->handleParleyBtnTapped();
  // The send is deferred, so the main loop is drained before the received links are read.
  platform::RunLoop::main()->drain();
  ASSERT_EQ(parley.received().size(), 1u);
  const auto& link = parley.received()[0];
  EXPECT_EQ(link.action, "sendreq");
  EXPECT_EQ(link.appId, THAppDelegate::kShareAppId);
  EXPECT_EQ(link.record["objectType"], Value("5"));
  EXPECT_EQ(link.record["mediaUrl"],
            Value("http://static.twynhome.com/appimg/twyn/mobile/parley/moatkeep.html?sex=F&num=120&rank=3"));
  const std::string brag = "我赶跑了120个狐狸精，好友排名第3！你也快来守卫爱情吧！";
  EXPECT_EQ(link.record["title"], Value(brag));
  EXPECT_EQ(link.record["description"], Value("赶走狐狸精和色狼，情侣们都爱玩的小游戏，你也来下载吧！"));
  EXPECT_EQ(link.record["scene"], Value("1"));
  // The brag stays the screen's title from now on.
  EXPECT_EQ(game->shareTitle(), brag);

  auto card = std::make_shared<THAnniversaryShareViewController>();
  // An anniversary card is sent as an image (objectType "2"). The payload must decode to a picture
  // the size of `cardPicture`, and a thumbnail must be included.
  card->launchWithObject(Value(std::shared_ptr<platform::ValueObject>(
      stored(1, kTHAnniversaryWedding, "结婚纪念日", day(2024, 6, 10)))));
  card->handleParleyBtnTapped();
  platform::RunLoop::main()->drain();
  ASSERT_EQ(parley.received().size(), 2u);
  const auto& image = parley.received()[1];
  EXPECT_EQ(image.record["objectType"], Value("2"));
  EXPECT_EQ(image.record["title"], Value("Twynhome纪念日"));
  auto sent = platform::Image::imageWithData(image.filePayload);
  ASSERT_NE(sent, nullptr);
  auto drawn = card->cardPicture();
  EXPECT_EQ(sent->pixelWidth(), drawn->pixelWidth());
  EXPECT_EQ(sent->pixelHeight(), drawn->pixelHeight());
  EXPECT_TRUE(drawn->isOpaque());
  EXPECT_FALSE(image.record["thumbData"].data().empty());
}

TEST_F(AnniversaryScreenTextsTest, TheDaysCardComesOnceADayPerCouple) {
  auto center = THDataCenter::defaultDataCenter();
  center->ownerInfo()->setUin(std::string("10001"));
  center->loverInfo()->setUin(std::string("10002"));
  // The once-a-day key joins the owner's uin and the lover's uin, so each couple has its own
  // record of the day a card was shown.
  EXPECT_EQ(THAnniversaryHomeCard::pushDateKey(), "FireCtrlPushDate1000110002");
  // The custom day of 2025-06-10 falls due today, in its first year.
  auto trip = stored(1, kTHAnniversaryCustom, "第一次旅行", day(2025, 6, 10));
  THAnniversaryDataBase::sharedDataBase()->save();
  platform::UITester tester;
  auto home = showHome(tester);
  auto card = std::dynamic_pointer_cast<THFireAnniversaryController>(home->fireCtrl());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->view()->superview(), home->view());
  EXPECT_FALSE(home->anniversaryBadge()->isHidden());
  // Showing the card stores today's date under the couple's key.
  EXPECT_EQ(SNSUserDefaultsUtil::stringValueForKey("FireCtrlPushDate1000110002"), std::optional<std::string>("2026-06-10"));
  EXPECT_EQ(card->lines(), (std::vector<std::string>{"祝贺你们！", "今天是你们第一次旅行1周年的日子！",
                                                     "在这个特别的日子里，", "记录你特有的甜蜜心情吧～"}));
  EXPECT_EQ(card->backgroundImageName(), "anniversaryFireBgNormal.png");
  auto picture = platform::ViewRenderer::imageOfView(*card->view(), 1);
  ASSERT_NE(picture, nullptr);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "app/anniversary/tests/goldens/today_card.png");

  // Writing a record without the love-record screens keeps the card up.
  card->goWriteLoveRecord();
  EXPECT_EQ(home->fireCtrl(), card);
  // Closed: the home shows no second card the same day, however often it appears.
  card->goReturn();
  EXPECT_EQ(home->fireCtrl(), nullptr);
  EXPECT_EQ(card->view()->superview(), nullptr);
  home->viewWillAppear(false);
  platform::NotificationCenter::defaultCenter().postNotificationName(platform::Application::kDidBecomeActiveNotification);
  EXPECT_EQ(home->fireCtrl(), nullptr);
  EXPECT_FALSE(home->anniversaryBadge()->isHidden());

  // The next day nothing is due: no card, no icon; an anniversary due that day brings it again.
  clock->setWallTime(day(2026, 6, 11, 10).timeIntervalSince1970());
  home->viewWillAppear(false);
  EXPECT_EQ(home->fireCtrl(), nullptr);
  EXPECT_TRUE(home->anniversaryBadge()->isHidden());
  trip->setDate(day(2025, 6, 11));
  home->viewWillAppear(false);
  card = std::dynamic_pointer_cast<THFireAnniversaryController>(home->fireCtrl());
  ASSERT_NE(card, nullptr);

  // Sharing from the card opens the share screen; the home keeps the card and brings no other.
  card->gotoShared();
  tester.pump(1.0);
  EXPECT_EQ(card->view()->superview(), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<THAnniversaryShareViewController>(home->navigationController()->topViewController()), nullptr);
  EXPECT_EQ(home->fireCtrl(), card);
  SNSUserDefaultsUtil::removeObjectForKey("FireCtrlPushDate1000110002");
  home->viewWillAppear(false);
  EXPECT_EQ(home->fireCtrl(), card);
  EXPECT_TRUE(home->anniversaryBadge()->isHidden());
}

TEST_F(AnniversaryScreenTextsTest, TheDaysCardNamesALunarDayListedAfterTheLoveDay) {
  auto center = THDataCenter::defaultDataCenter();
  center->ownerInfo()->setUin(std::string("10001"));
  center->loverInfo()->setUin(std::string("10002"));
  // The key is removed so that a card may appear today.
  SNSUserDefaultsUtil::removeObjectForKey("FireCtrlPushDate1000110002");
  // The server lists the love day first; the lunar day, set this lunar year, comes second and
  // falls due today.
  clock->setWallTime(day(2026, 6, 29, 10).timeIntervalSince1970());
  auto love = stored(1, kTHAnniversaryLove, "在一起", day(2024, 2, 14));
  love->setIndex(0);
  // The love day has index 0 and is not due. The lunar trip has index 1 and falls due today, so
  // the card must pick the due record rather than the first-listed one.
  auto trip = stored(2, kTHAnniversaryCustom, "第一次旅行", day(2026, 6, 29));
  trip->setLunarDateFlag(true);
  trip->setIndex(1);
  THAnniversaryDataBase::sharedDataBase()->save();
  // These two asserts pin the premise: only the trip is due today.
  ASSERT_EQ(trip->numDaysToFire(), 0);
  ASSERT_NE(love->numDaysToFire(), 0);
  platform::UITester tester;
  auto home = showHome(tester);
  auto card = std::dynamic_pointer_cast<THFireAnniversaryController>(home->fireCtrl());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->ann(), trip);
  EXPECT_FALSE(home->anniversaryBadge()->isHidden());
}

}  // namespace
