// The basic settings against the CGI backend on loopback: the couple's names and numbers, the
// portrait menu through the picture service (the social-space portrait asked once per visit), the
// cover menu with and without a picture, and the break-up (refused, without a partner number, and
// done: unpaired, on the invitation screen).

#include "SNSLib/tests/CgiLoopbackSupport.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "analytics/EVR.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/home/THHomePictures.h"
#include "app/shell/home/THUserInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "app/shell/pair/THPairRelationService.h"
#include "app/shell/settings/THBasicSettingViewController.h"
#include "app/shell/tests/ShellBundlePictures.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"

namespace {

// Stands in for the picture service by recording each call as a string in calls, in order, so the
// tests can compare the exact sequence. Only useKestrelPortrait keeps its delegate, weakly in
// pending, so the test can deliver the answer itself without this object keeping the screen's
// delegate alive.
class Pictures : public THHomePictures {
 public:
  // The type goes into the record after the source. For example, a camera call with type 1 is
  // recorded as "camera:1". The expectations below show type 1 from the portrait menu and type 0
  // from the cover menu.
  void addPicture(const std::shared_ptr<Delegate>&, bool camera, int32_t type) override {
    calls.push_back(std::string(camera ? "camera:" : "album:") + std::to_string(type));
  }
  void deleteCover(const std::shared_ptr<Delegate>&) override { calls.push_back("delete"); }
  void useKestrelPortrait(const std::shared_ptr<Delegate>& d) override {
    calls.push_back("kestrel");
    pending = d;
  }
  void removePortraitCache() override { calls.push_back("uncache"); }
  // No uploaded address is ever reported, so nothing a screen reads from here replaces the home
  // data's addresses.
  std::optional<std::string> uploadedUrl() const override { return std::nullopt; }
  std::vector<std::string> calls;
  std::weak_ptr<Delegate> pending;
};

class Screen : public platform::ViewController {
 public:
  explicit Screen(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

// Each test starts with account 10001 signed in and paired with 10002 (state 3), the recording
// picture service installed, and the basic settings screen pushed over a login root.
class BasicSettingsTest : public cgitest::CgiLoopbackTest {
 protected:
  ShellBundlePictures bundlePictures;
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    // The signed-in number matches the uin stored in the home data below and user 10001 in the
    // backend world.
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
    auto& registry = platform::ClassRegistry::shared();
    for (const char* name : {"THInviteViewController", "THPortraitSelectViewController"}) {
      if (registry.contains<platform::ViewController>(name)) continue;
      registry.registerClass<platform::ViewController>(name, [name] { return std::make_shared<Screen>(name); });
      stubbed.push_back(name);
    }
    home = std::make_shared<THHomeInfo>();
    home->userInfo = std::make_shared<THUserInfo>();
    home->userInfo->setNickname("阿远");
    home->userInfo->setUin(std::string("10001"));
    // State 3 is the paired state these tests start from. The break-up test waits for 1 once the
    // pair is parted.
    home->userInfo->setState(3);
    home->pairInfo = std::make_shared<THUserInfo>();
    home->pairInfo->setNickname("小葵和她的猫咪们");
    home->pairInfo->setUin(std::string("10002"));
    // Saving under the home key makes this object the home info that THDataCenter::homeInfo()
    // returns. The cover test later edits photoUrl through that same object.
    THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
    // The picture service is installed before the settings screen is created, so that screen's
    // menus already reach the recorder.
    THHomePictures::install(pictures);
    nav = std::make_shared<platform::NavigationController>(std::make_shared<Screen>("THLoginViewController"));
    nav->setNavigationBarHidden(true);
    // The navigator wraps the same navigation controller, so its currentViewController shows where
    // a break-up lands.
    navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    screen = std::make_shared<THBasicSettingViewController>();
    nav->pushViewController(screen, false);
    // Pumping lets the push and the view loading finish before any test reads labels.
    tester.pump();
  }
  void TearDown() override {
    for (const auto& name : stubbed) platform::ClassRegistry::shared().unregisterClass<platform::ViewController>(name);
    THHomePictures::install(nullptr);
    THDataCenter::resetForTesting();
    THViewControllerNavigator::resetForTesting();
    EVR::resetForTesting();
    CgiLoopbackTest::TearDown();
  }
  // Taps the titled button of the only sheet shown.
  void choose(const std::string& title) {
    // Exactly one sheet must be visible. If the title is missing, FAIL ends the test with that
    // title named.
    auto sheets = platform::ActionSheet::visibleActionSheets();
    ASSERT_EQ(sheets.size(), 1u);
    for (int64_t i = 0; i < sheets[0]->numberOfButtons(); ++i) {
      if (sheets[0]->buttonTitleAtIndex(i) == title) {
        sheets[0]->tapButtonAtIndex(i);
        // Half a second lets the sheet dismiss and the chosen action run before the caller checks
        // anything.
        tester.pump(0.5);
        return;
      }
    }
    FAIL() << "no button " << title;
  }
  std::vector<std::string> sheetButtons() {
    auto sheets = platform::ActionSheet::visibleActionSheets();
    std::vector<std::string> out;
    // With zero sheets or several, the result is empty, so a size check then fails instead of
    // indexing a missing sheet.
    if (sheets.size() != 1) return out;
    for (int64_t i = 0; i < sheets[0]->numberOfButtons(); ++i) out.push_back(sheets[0]->buttonTitleAtIndex(i));
    return out;
  }
  int32_t partnerOf(uint64_t uin) {
    // Reads the partner number that the backend world holds for a user. A value of 0 means no
    // partner, which is what the break-up test expects after parting.
    return backend->withWorld([uin](CgiCoupleWorld& world) { return static_cast<int32_t>(world.user(uin)->partner); });
  }

  platform::UITester tester;
  std::shared_ptr<THHomeInfo> home;
  // Created at member initialisation, so SetUp can install it before the screen exists.
  std::shared_ptr<Pictures> pictures = std::make_shared<Pictures>();
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<THViewControllerNavigator> navigator;
  std::shared_ptr<THBasicSettingViewController> screen;
  std::vector<std::string> stubbed;
};

TEST(BasicSettingsNames, CutAsTheHomeCutsThem) {
  // A name longer than six characters is cut to its first six plus "...". The seven-character
  // second name here keeps six and gains "...", while the six-character first name stays whole.
  EXPECT_EQ(THBasicSettingViewController::loveNameText("一二三四五六", "一二三四五六七"),
            "一二三四五六 & 一二三四五六...");
  // A missing first name gives an empty part before " & ".
  EXPECT_EQ(THBasicSettingViewController::loveNameText(std::nullopt, "阿远"), " & 阿远");
}

TEST_F(BasicSettingsTest, ShowsTheCoupleAndTheMenusGoThroughThePictureService) {
  // The partner's eight-character nickname is cut to its first six characters plus "...", the same
  // as the home screen does.
  EXPECT_EQ(screen->loveNameLabel()->text(), "阿远 & 小葵和她的猫...");
  EXPECT_EQ(screen->myUinLabel()->text(), "10001");
  EXPECT_EQ(screen->partnerUinLabel()->text(), "10002");
  tester.pump(0.5);
  // Renders the whole settings view at scale 1 and compares it with the stored golden picture, so
  // any visual change to this screen fails here.
  auto picture = platform::ViewRenderer::imageOfView(*screen->view(), 1);
  ASSERT_NE(picture, nullptr);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "app/shell/tests/data/basic_settings.png");

  // The portrait menu: camera, album, then the social-space portrait twice in one visit.
  for (const char* choice : {"拍照上传", "相册上传", "使用Kestrel头像", "使用Kestrel头像"}) {
    // The menu is reopened for every choice, because choosing dismisses the sheet.
    screen->showPortraitMenu();
    tester.pump(0.5);
    choose(choice);
  }
  // Four choices give three calls: the second Kestrel choice in the same visit sends nothing while
  // the first is still unanswered.
  EXPECT_EQ(pictures->calls, (std::vector<std::string>{"camera:1", "album:1", "kestrel"}));
  // A portrait address is set first, so that clearing it after the answer can be observed.
  home->userInfo->setPortraitUrl(std::string("http://127.0.0.1:1/head200"));
  auto pending = pictures->pending.lock();
  ASSERT_NE(pending, nullptr);
  pending->kestrelPortraitAnswered(-1);  // any answer ends it
  // Cleared: the user's portrait address falls back to the social-space one.
  EXPECT_NE(home->userInfo->portraitUrl(), std::optional<std::string>("http://127.0.0.1:1/head200"));
  EXPECT_EQ(pictures->calls.back(), "uncache");
  // A new visit may ask again.
  auto again = std::make_shared<THBasicSettingViewController>();
  nav->pushViewController(again, false);
  tester.pump();
  again->showPortraitMenu();
  tester.pump(0.5);
  choose("使用Kestrel头像");
  EXPECT_EQ(pictures->calls.back(), "kestrel");
  // Popping returns to the original screen, so the cover part runs on screen.
  nav->popViewControllerAnimated(false);
  tester.pump();

  // The cover menu: "删除照片" only while a picture is shown.
  pictures->calls.clear();
  screen->alterLoveImage();
  tester.pump(0.5);
  // With no cover shown, the menu has three buttons.
  EXPECT_EQ(sheetButtons().size(), 3u);
  choose("相册上传");
  // pictureLoaded shows a picture only for the address that is photoUrl at that moment (see the
  // next test), so the address is set before the load is delivered.
  THDataCenter::defaultDataCenter()->homeInfo()->photoUrl = "http://127.0.0.1:1/cover";
  screen->pictureLoaded("http://127.0.0.1:1/cover", platform::Image::imageNamed("cover_default.png"));
  ASSERT_TRUE(screen->isHaveHeadImg());
  screen->alterLoveImage();
  tester.pump(0.5);
  EXPECT_EQ(sheetButtons().size(), 4u);
  choose("删除照片");
  // The cover upload is recorded with type 0, unlike the portrait's type 1.
  EXPECT_EQ(pictures->calls, (std::vector<std::string>{"album:0", "delete"}));
  // The recorder never calls back, so the deletion is delivered by hand. Delivering it clears the
  // shown cover.
  screen->homePictureDeleted();
  EXPECT_FALSE(screen->isHaveHeadImg());
}

// A download that lands after the couple's cover changed (another couple, or a new cover): the
// earlier address is no cover of now and shows nothing; the cover of now shows.
TEST_F(BasicSettingsTest, ALateCoverDownloadOfAnEarlierAddressShowsNothing) {
  auto now = THDataCenter::defaultDataCenter()->homeInfo();
  now->photoUrl = "http://127.0.0.1:1/cover-now";
  const auto picture = platform::Image::imageNamed("cover_default.png");
  ASSERT_NE(picture, nullptr);
  // This address differs from the current photoUrl, so the picture is dropped and the image view
  // keeps what it had.
  screen->pictureLoaded("http://127.0.0.1:1/cover-before", picture);
  EXPECT_FALSE(screen->isHaveHeadImg());
  EXPECT_NE(screen->loveImgView()->image(), picture);
  screen->pictureLoaded("http://127.0.0.1:1/cover-now", picture);
  EXPECT_TRUE(screen->isHaveHeadImg());
  EXPECT_EQ(screen->loveImgView()->image(), picture);
}

TEST_F(BasicSettingsTest, TheBreakUpPartsThePairAndLandsOnTheInvitation) {
  // Before anything is changed, the backend world has 10001 paired with 10002, the same as the
  // local home data.
  ASSERT_EQ(partnerOf(10001), 10002);
  // Refused by the server: the pair stays.
  backend->withWorld([](CgiCoupleWorld& world) {
    world.user(10001)->state = CgiCoupleWorld::kFree;  // the server no longer sees the pair: an error answer
    return 0;
  });
  // The confirmation sheet's title carries the partner's nickname and number.
  screen->divorceWithPartner();
  tester.pump(0.5);
  EXPECT_EQ(platform::ActionSheet::visibleActionSheets().at(0)->title(),
            std::optional<std::string>("您确认与小葵和她的猫咪们 (10002)解除关系？"));
  choose("解除");
  // The server's error answer must bring up the failure tip within 15 seconds.
  ASSERT_TRUE(
      tester.waitUntil([&] { return tester.findByText("解除情侣关系失败") != nullptr; }, std::chrono::seconds(15)));
  // After the refusal, the local pair state and the visible screen are unchanged.
  EXPECT_EQ(home->userInfo->state(), 3);
  EXPECT_EQ(navigator->currentViewController(), screen);
  backend->withWorld([](CgiCoupleWorld& world) {
    world.user(10001)->state = CgiCoupleWorld::kPaired;
    return 0;
  });
  // Three seconds let the first attempt's interface settle before the second attempt starts.
  tester.pump(3);

  screen->divorceWithPartner();
  tester.pump(0.5);
  choose("解除");
  // A successful break-up sets the local user state to 1, the unpaired state.
  ASSERT_TRUE(tester.waitUntil([&] { return home->userInfo->state() == 1; }, std::chrono::seconds(15)));
  tester.pump(0.5);
  // The backend world no longer has a partner for 10001.
  EXPECT_EQ(partnerOf(10001), 0);
  EXPECT_EQ(navigator->currentViewController()->className(), "THInviteViewController");
  // The invitation screen replaces the settings screen over the login root, so the stack holds
  // exactly these two.
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->viewControllers()[0]->className(), "THLoginViewController");
}

// A break-up withdrawn before its answer (every request is withdrawn at a relogin) did not fail:
// no failure tip, and the screen stays with the pair as it was known.
TEST_F(BasicSettingsTest, AWithdrawnBreakUpShowsNoFailure) {
  // The server refuses: only the withdrawal keeps the tip away.
  backend->withWorld([](CgiCoupleWorld& world) {
    world.user(10001)->state = CgiCoupleWorld::kFree;
    return 0;
  });
  // Replies to the pair-relation command are held, so the break-up request stays unanswered until
  // the test lets it go.
  server->heldReplies().hold(THPairRelationService::kCommand);
  screen->divorceWithPartner();
  tester.pump(0.5);
  choose("解除");
  // Waits until the request has reached the server and its reply is held.
  ASSERT_TRUE(tester.waitUntil([&] { return !server->heldReplies().held().empty(); }, std::chrono::seconds(15)));
  // Every request is withdrawn before the held refusal is released. The refusal therefore arrives
  // only after the withdrawal, and it must not bring up the failure tip.
  SNSRequestService::sharedService()->cancelAllRequest();
  server->heldReplies().stopHolding();
  server->heldReplies().releaseAll();
  tester.pump(1);
  // The check uses the screen's own tip text constant, so it matches the exact text the screen
  // would show.
  EXPECT_EQ(tester.findByText(THBasicSettingViewController::kBreakFailedText), nullptr);
  EXPECT_EQ(home->userInfo->state(), 3);
  EXPECT_EQ(navigator->currentViewController(), screen);
}

TEST_F(BasicSettingsTest, WithoutAPartnerNumberNothingIsSent) {
  // With no partner number, the confirmation title has an empty partner part.
  home->pairInfo->setUin(std::nullopt);
  screen->divorceWithPartner();
  tester.pump(0.5);
  EXPECT_EQ(platform::ActionSheet::visibleActionSheets().at(0)->title(),
            std::optional<std::string>("您确认与解除关系？"));
  choose("解除");
  // The failure tip appears at once, without any request being made.
  EXPECT_NE(tester.findByText("解除情侣关系失败"), nullptr);
  tester.pump(1);
  // No business command reached the server, and the backend pair is untouched.
  EXPECT_TRUE(businessCommands().empty());
  EXPECT_EQ(partnerOf(10001), 10002);
}

}  // namespace
