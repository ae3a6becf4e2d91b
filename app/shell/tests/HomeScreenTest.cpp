// The home screen: the couple's nicknames, the unread badges, the days-together line, the heart
// beats, the cover menu through the picture service, and refreshes only while it is on top.

#include <gtest/gtest.h>

#include <algorithm>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "analytics/EVR.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponent.h"
#include "app/shell/home/THBadgeView.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomeInfoService.h"
#include "app/shell/home/THHomePictures.h"
#include "app/shell/home/THHomeViewController.h"
#include "app/shell/tests/ShellBundlePictures.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"

namespace {

// The beat of the heart is its transform: scaled while an animation of a beat runs.
class BeatCounter {
 public:
  // Holds a reference only: the controller must outlive the counter.
  explicit BeatCounter(THHomeViewController& home) : home_(home) {}
  // Counts the beats seen over the given seconds, looking every 50 ms.
  int beatsOver(platform::UITester& tester, double seconds) {
    int beats = 0;
    bool scaled = false;
    // One sample every 50 ms through the tester, so 1.5 s is 30 samples. A beat counts once when
    // the button's transform first leaves identity. Because scaled starts false on every call, a
    // beat still running at the start of a call is counted by that call too.
    for (double t = 0; t < seconds; t += 0.05) {
      tester.pump(0.05);
      const bool now = !home_.missuBtn()->transform().isIdentity();
      if (now && !scaled) ++beats;
      scaled = now;
    }
    return beats;
  }

 private:
  THHomeViewController& home_;
};

// Records each request as text, such as "camera:0", "album:<type>", "delete" or "kestrel". It
// keeps a weak pointer to the last delegate so the test can answer for the service later without
// keeping the delegate alive.
class FakePictures : public THHomePictures {
 public:
  void addPicture(const std::shared_ptr<Delegate>& delegate, bool useCamera, int32_t type) override {
    calls.push_back(std::string(useCamera ? "camera" : "album") + ":" + std::to_string(type));
    last = delegate;
  }
  void deleteCover(const std::shared_ptr<Delegate>& delegate) override {
    calls.push_back("delete");
    last = delegate;
  }
  void useKestrelPortrait(const std::shared_ptr<Delegate>&) override { calls.push_back("kestrel"); }
  void removePortraitCache() override {}
  std::optional<std::string> uploadedUrl() const override { return std::nullopt; }
  std::vector<std::string> calls;
  std::weak_ptr<Delegate> last;
};

// The date is whatever the test assigns; pushing the recommend view does nothing.
class LoveDay : public THHomeViewController::AnniversaryCard {
 public:
  void pushAnniversaryRecommendView(THHomeViewController&) override {}
  std::optional<platform::Date> loveAnniversaryDate() override { return date; }
  std::optional<platform::Date> date;
};

// Joins the text of the string components of the love-day view in order. Other component kinds are
// skipped, and a missing view gives an empty text.
std::string lineText(const THHomeViewController& home) {
  std::string text;
  if (!home.loveDayTextView()) return text;
  for (const auto& c : home.loveDayTextView()->components()) {
    if (auto s = std::dynamic_pointer_cast<SNSStringComponent>(c)) text += s->text();
  }
  return text;
}

class HomeScreenTest : public ::testing::Test {
 protected:
  ShellBundlePictures bundlePictures;
  // The guide key is set so the guide stays away in every test but the guide test, which removes
  // it.
  void SetUp() override {
    SNSUserDefaultsUtil::setBoolValue(true, THHomeViewController::kGuideKey);
    info = std::make_shared<THHomeInfo>();
    info->userInfo = std::make_shared<THUserInfo>();
    info->userInfo->setNickname("阿远");
    info->pairInfo = std::make_shared<THUserInfo>();
    info->pairInfo->setNickname("小葵和她的猫咪们");
    // The same info object the screen reads is kept by the fixture. Tests change its fields in
    // place and then post a notification to make the screen refresh.
    THDataCenter::defaultDataCenter()->saveDataModel(info, THDataCenter::kHomeDataModelKey);
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true);  // as the app shows its screens
    // The navigator wraps the navigation controller the tester shows, so the entries test can read
    // its path log.
    THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    // Created but not pushed: show() pushes it, so a test can set state before the screen first
    // appears.
    home = std::make_shared<THHomeViewController>();
  }
  // Undoes each shared setting the tests change: anniversary card, picture service, data center,
  // navigator and guide key.
  void TearDown() override {
    THHomeViewController::setAnniversaryCard(nullptr);
    THHomePictures::install(nullptr);
    THDataCenter::resetForTesting();
    THViewControllerNavigator::resetForTesting();
    SNSUserDefaultsUtil::removeObjectForKey(THHomeViewController::kGuideKey);
    // The screen reports its events on the analytics worker: let it finish before the next test.
    EVR::resetForTesting();
  }
  void show() {
    nav->pushViewController(home, false);
    tester.pump();
  }
  // "-" stands for a hidden badge; otherwise the badge label's text.
  static std::string badge(const std::shared_ptr<THBadgeView>& b) { return b->isHidden() ? "-" : b->label()->text(); }

  platform::UITester tester;
  std::shared_ptr<THHomeInfo> info;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THHomeViewController> home;
};

// shownNickname keeps the first six characters as a reader sees them and adds "..." only when more
// follow, so seven characters give six plus "...". Combining marks stay with their letter.
TEST(HomeScreenNames, NicknamesAreCutAtSixCharacters) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"阿远", "阿远"},
      {"一二三四五六", "一二三四五六"},
      {"一二三四五六七", "一二三四五六..."},
      {"abcdefg", "abcdef..."},
      // A composed character is never split: a surrogate pair or an emoji sequence counts as one.
      {"一二三四五\U0001F600", "一二三四五\U0001F600"},
      {"一二三四五\U0001F600七", "一二三四五\U0001F600..."},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467abcdef", "\U0001F468\u200D\U0001F469\u200D\U0001F467abcde..."},
      {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
  };
  for (const auto& [nickname, shown] : rows) EXPECT_EQ(THHomeViewController::shownNickname(nickname), shown);
}

TEST_F(HomeScreenTest, ShowsTheCoupleAndTheirBadges) {
  show();
  EXPECT_EQ(home->leftNicknameLabel()->text(), "阿远");
  // The partner's eight-character nickname shows its first six characters plus "...".
  EXPECT_EQ(home->rightNicknameLabel()->text(), "小葵和她的猫...");
  // On a refresh 100 and more show "N"; on a counter change the number as it is.
  struct Row {
    int64_t messages, feeds, games;
    std::string refreshed[3], changed[3];
  };
  // Zero and negative counts hide the badge. A nonzero game count shows a space, not a number. For
  // 100 and more the refresh shows "N" while the change notification shows the full number.
  const std::vector<Row> rows{
      {0, -3, 0, {"-", "-", "-"}, {"-", "-", "-"}},
      {99, 1, 2, {"99", "1", " "}, {"99", "1", " "}},
      {100, 250, 0, {"N", "N", "-"}, {"100", "250", "-"}},
  };
  for (const auto& row : rows) {
    info->unreadMessageNum = row.messages;
    info->unreadSharedFeedsNum = row.feeds;
    info->unreadGameMsgNum = row.games;
    // The update notification is the refresh path; the unread-changed notification that follows is
    // the counter-change path. Both read the same info.
    platform::NotificationCenter::defaultCenter().postNotificationName(THHomeInfoService::kUpdateNotification);
    EXPECT_EQ(badge(home->messageBadgeView()), row.refreshed[0]) << row.messages;
    EXPECT_EQ(badge(home->noteBadgetView()), row.refreshed[1]) << row.feeds;
    EXPECT_EQ(badge(home->gameBadgetView()), row.refreshed[2]) << row.games;
    platform::NotificationCenter::defaultCenter().postNotificationName(
        THHomeViewController::kUnreadChangedNotification);
    EXPECT_EQ(badge(home->messageBadgeView()), row.changed[0]) << row.messages;
    EXPECT_EQ(badge(home->noteBadgetView()), row.changed[1]) << row.feeds;
    EXPECT_EQ(badge(home->gameBadgetView()), row.changed[2]) << row.games;
  }
}

// After the reset there is no home info. The names are empty, the badges hidden, the line shows
// the prompt to set a love day, and the cover's loading indicator is hidden.
TEST_F(HomeScreenTest, WithoutAHomeInfoEverythingIsEmpty) {
  THDataCenter::resetForTesting();
  show();
  EXPECT_EQ(home->leftNicknameLabel()->text(), "");
  EXPECT_EQ(home->rightNicknameLabel()->text(), "");
  EXPECT_TRUE(home->messageBadgeView()->isHidden());
  EXPECT_TRUE(home->gameBadgetView()->isHidden());
  EXPECT_EQ(lineText(*home), "请设置相恋日");
  EXPECT_TRUE(home->homeCoverImageLoadingIndicator()->isHidden());
}

// The day counts match rounding up the elapsed days. For example, 0 s gives 0, 1 s gives 1, 86400
// s gives 1 and 86401 s gives 2. A date 3 days and 5 s ahead gives -3. The prompt sits at y 316
// and a count at 314.
TEST_F(HomeScreenTest, DaysTogetherLine) {
  auto loveDay = std::make_shared<LoveDay>();
  THHomeViewController::setAnniversaryCard(loveDay);
  const double now = platform::Date::now().timeIntervalSince1970();
  struct Row {
    std::optional<double> ago;  // seconds before now
    std::string text;
    double y;
  };
  const std::vector<Row> rows{
      {std::nullopt, "请设置相恋日", 316},
      {0, "相恋0天", 314},
      {1, "相恋1天", 314},
      {86400, "相恋1天", 314},
      {86401, "相恋2天", 314},
      {-86400 * 3 - 5, "相恋-3天", 314},  // a love day still to come
  };
  show();
  for (const auto& row : rows) {
    loveDay->date = row.ago ? std::optional<platform::Date>(platform::Date(now - *row.ago)) : std::nullopt;
    platform::NotificationCenter::defaultCenter().postNotificationName(THHomeInfoService::kUpdateNotification);
    EXPECT_EQ(lineText(*home), row.text);
    EXPECT_EQ(home->loveDayTextView()->frame().origin.y, row.y);
    // Made anew on each refresh: only one line is ever on the screen.
    EXPECT_EQ(tester.findAllByType<SNSTextView>().size(), 1u);
  }
}

// After show the heart beats once in the first 1.5 s and once in the next second, then stays
// still. Pushing another screen and popping back does not start it again.
TEST_F(HomeScreenTest, TheHeartBeatsTwiceAndNeverAgainForThisScreen) {
  BeatCounter beats(*home);
  show();
  EXPECT_EQ(beats.beatsOver(tester, 1.5), 1);
  EXPECT_EQ(beats.beatsOver(tester, 1.0), 1);
  EXPECT_EQ(beats.beatsOver(tester, 3.0), 0);
  // Leaving and coming back after the beats: still.
  nav->pushViewController(std::make_shared<platform::ViewController>(), false);
  tester.pump(0.5);
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(beats.beatsOver(tester, 3.0), 0);
}

// Leaving after 0.5 s, before the first beat, keeps the heart still while away. Returning starts
// the full pair of beats over.
TEST_F(HomeScreenTest, LeavingBeforeTheFirstBeatStartsOverOnReturn) {
  BeatCounter beats(*home);
  show();
  tester.pump(0.5);
  nav->pushViewController(std::make_shared<platform::ViewController>(), false);
  EXPECT_EQ(beats.beatsOver(tester, 3.0), 0);
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(beats.beatsOver(tester, 3.0), 2);
}

// Nickname and badge changes posted while another screen is on top are not applied. The home
// screen picks them up when it next appears.
TEST_F(HomeScreenTest, AnUpdateWhileAnotherScreenIsOnTopWaitsForTheNextAppearance) {
  show();
  nav->pushViewController(std::make_shared<platform::ViewController>(), false);
  tester.pump();
  info->userInfo->setNickname("阿远远");
  info->unreadMessageNum = 7;
  platform::NotificationCenter::defaultCenter().postNotificationName(THHomeInfoService::kUpdateNotification);
  EXPECT_EQ(home->leftNicknameLabel()->text(), "阿远");
  EXPECT_TRUE(home->messageBadgeView()->isHidden());
  nav->popViewControllerAnimated(false);
  tester.pump();
  EXPECT_EQ(home->leftNicknameLabel()->text(), "阿远远");
  EXPECT_EQ(badge(home->messageBadgeView()), "7");
}

// An absent and an empty cover address both give the upload title and buttons. Only a non-empty
// address gives the change title and the delete button. Button titles are compared after sorting,
// so only the set of titles is checked.
TEST_F(HomeScreenTest, TheCoverMenuGoesThroughThePictureService) {
  auto pictures = std::make_shared<FakePictures>();
  THHomePictures::install(pictures);
  struct Row {
    std::optional<std::string> url;
    std::string title;
    std::vector<std::string> buttons;
  };
  const std::vector<Row> rows{
      {std::nullopt, "上传首页照片（仅情侣两人可见）", {"取消", "相册上传", "拍照上传"}},
      {"", "上传首页照片（仅情侣两人可见）", {"取消", "相册上传", "拍照上传"}},
      {"http://127.0.0.1:1/cover.jpg", "更改首页照片", {"取消", "相册上传", "拍照上传", "删除"}},
  };
  show();
  for (const auto& row : rows) {
    info->photoUrl = row.url;
    // Called directly so the menu reflects this row's photoUrl before the cover is tapped.
    home->refreshWithHomeInfo(info);
    ASSERT_TRUE(tester.tap(tester.findByTag(THHomeViewController::kTagCover)));
    auto sheets = platform::ActionSheet::visibleActionSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->title(), row.title);
    std::vector<std::string> buttons;
    for (int64_t i = 0; i < sheets[0]->numberOfButtons(); ++i) buttons.push_back(sheets[0]->buttonTitleAtIndex(i));
    std::sort(buttons.begin(), buttons.end());
    auto expected = row.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected);
    // The last choice of the menu: delete when offered, else the camera.
    const std::string choice = row.buttons.back();
    for (int64_t i = 0; i < sheets[0]->numberOfButtons(); ++i) {
      if (sheets[0]->buttonTitleAtIndex(i) == choice) sheets[0]->tapButtonAtIndex(i);
    }
    // Lets the chosen action run before the next row looks for exactly one visible sheet.
    tester.pump(0.5);
  }
  // The two upload rows chose the camera with type 0; the third row chose delete.
  EXPECT_EQ(pictures->calls, (std::vector<std::string>{"camera:0", "camera:0", "delete"}));
  // Nothing answers on that port: the download fails and the placeholder stays.
  ASSERT_TRUE(
      tester.waitUntil([&] { return home->homeCoverImageLoadingIndicator()->isHidden(); }, std::chrono::seconds(15)));

  // The cover deleted: no address, the default cover and the menu without "删除".
  auto delegate = pictures->last.lock();
  ASSERT_NE(delegate, nullptr);
  delegate->homePictureDeleted();
  EXPECT_EQ(info->photoUrl, std::nullopt);
  EXPECT_TRUE(home->homeCoverImageLoadingIndicator()->isHidden());
  // A failed deletion keeps the address and says so.
  info->photoUrl = "http://127.0.0.1:1/cover.jpg";
  delegate->homePictureDeleteFailed();
  EXPECT_EQ(info->photoUrl, std::optional<std::string>("http://127.0.0.1:1/cover.jpg"));
  EXPECT_NE(tester.findByTextContaining("删除照片失败"), nullptr) << tester.dump();
}

// Golden-image check with a love day 520.5 days back and three badge counts. It pumps 5 s first,
// so the beats are over and the heart is at rest.
TEST_F(HomeScreenTest, TheScreenAsDrawn) {
  auto loveDay = std::make_shared<LoveDay>();
  loveDay->date = platform::Date(platform::Date::now().timeIntervalSince1970() - 86400 * 520.5);
  THHomeViewController::setAnniversaryCard(loveDay);
  info->unreadMessageNum = 3;
  info->unreadSharedFeedsNum = 120;
  info->unreadGameMsgNum = 1;
  show();
  tester.pump(5);  // the heart's beats are over
  auto picture = platform::ViewRenderer::imageOfView(*home->view(), 1);
  ASSERT_NE(picture, nullptr);
  platform::testing::expectMatchesGolden(*picture, platform::testing::sourceDir() / "app/shell/tests/data/home.png");
}

// With the guide key removed the guide appears, and one tap removes it. A second home screen
// pushed afterwards does not attach its guide button, so the first showing is remembered.
TEST_F(HomeScreenTest, TheGuideShowsOnceAndGoesAtTheFirstTap) {
  SNSUserDefaultsUtil::removeObjectForKey(THHomeViewController::kGuideKey);
  show();
  auto guide = tester.findByTag(THHomeViewController::kTagGuide);
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(tester.tap(guide));
  EXPECT_EQ(tester.findByTag(THHomeViewController::kTagGuide), nullptr);
  auto second = std::make_shared<THHomeViewController>();
  nav->pushViewController(second, false);
  tester.pump();
  EXPECT_EQ(second->guideButton()->superview(), nullptr);
}

// Each entry tag must push the screen named for its identifier. A class name nobody registered
// gets a plain ViewController for the test. Only the names added here are unregistered afterwards.
TEST_F(HomeScreenTest, TheEntriesGoByIdentifier) {
  // A plain screen stands for each feature the shell does not link.
  auto& registry = platform::ClassRegistry::shared();
  const std::vector<std::string> ids{"anniversaryList", "message", "record", "together", "setting", "poker"};
  std::vector<std::string> stubbed;
  for (const auto& id : ids) {
    const auto& name = THViewControllerNavigator::identifierTable().at(id);
    if (registry.contains<platform::ViewController>(name)) continue;
    registry.registerType<platform::ViewController, platform::ViewController>(name);
    stubbed.push_back(name);
  }
  show();
  for (int64_t tag :
       {THHomeViewController::kTagAnniversary, THHomeViewController::kTagMessage, THHomeViewController::kTagLifeShare,
        THHomeViewController::kTagTogether, THHomeViewController::kTagSetting, THHomeViewController::kTagMissU}) {
    // Returns to the home screen before each tap, so every entry is pushed from it. The log then
    // shows one push per tag, in tag order.
    nav->popToViewController(home, false);
    tester.pump();
    ASSERT_TRUE(tester.tap(tester.findByTag(tag))) << tag;
    tester.pump(0.5);
  }
  for (const auto& name : stubbed) registry.unregisterClass<platform::ViewController>(name);
  EXPECT_EQ(THViewControllerNavigator::sharedNavigator()->pathLog(),
            "[start]->[push]anniversaryList->[push]message->[push]record->[push]together->[push]setting->[push]poker");
}

}  // namespace
