// The portrait-suit screen against the devserver: suits two to a row, both partners' marks, a
// choice marked at once that reaches the partner's main page once accepted, a refused choice that
// puts the mark back, and the screen as a reviewed golden.

#include <algorithm>

#include "SNSLib/UI/SLTipView.h"
#include "app/photos/albumtests/AlbumTestSupport.h"
#include "app/photos/portraitsuits/THPortraitSelectViewController.h"
#include "devserver/cgi/CgiPortrait.h"
#include "platform/foundation/FileManager.h"
#include "platform/testing/Gate.h"
#include "platform/testing/GoldenImage.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace {

class PortraitScreenTest : public albumtest::AlbumLoopbackTest {
 protected:
  void SetUp() override {
    AlbumLoopbackTest::SetUp();
    for (int n = 1; n <= 3; ++n) {
      for (const char* side : {"male", "female"}) {
        const std::string name = std::to_string(n) + "_" + side + ".png";
        auto bytes = platform::FileManager::contentsAtPath(
            (platform::testing::sourceDir() / "devserver/fixtures/portrait" / name).string());
        ASSERT_TRUE(bytes);
        resources.put("/portrait/" + name, *bytes, "image/png");
      }
    }
    backend->withWorld([this](CgiCoupleWorld& w) {
      w.portraitSuits = CgiPortrait::standardSuits(resources.urlFor("/portrait/"));
      w.user(10001)->headUrl = url(2, "male");
      w.user(10002)->headUrl = url(2, "female");
      return 0;
    });
  }
  std::string url(int suit, const char* side) {
    return resources.urlFor("/portrait/" + std::to_string(suit) + "_" + side + ".png");
  }
  std::shared_ptr<THPortraitSelectViewController> openSuits() {
    navigator->presentModelViewControllerWidthIdentifier("portraitSettring", false, platform::Value());
    tester.pump(0.3);
    auto screen = std::dynamic_pointer_cast<THPortraitSelectViewController>(nav->visibleViewController());
    EXPECT_TRUE(screen);
    if (screen) {
      EXPECT_TRUE(waitFor([&] { return screen->viewers().size() == 3; }));
    }
    return screen;
  }
  // Which button of each suit carries the user's mark: 'L', 'R' or '-'.
  static std::string ownerMarks(const THPortraitSelectViewController& screen) {
    std::string out;
    for (const auto& v : screen.viewers()) {
      if (v->selectedIcon()->isHidden()) {
        out += '-';
      } else {
        out += v->selectedIcon()->frame() == v->leftPortraitButton()->frame() ? 'L' : 'R';
      }
    }
    return out;
  }
  std::string partnersView(uint64_t uin) {
    CgiRequest request;
    request.command = "twyn.cgireq.home";
    request.cgi = "twyn_app_mainpage";
    request.uin = uin;
    return backend->act(request).json["head"]["loverhead"]["url"].string();
  }
  std::string ownerAddress() { return THDataCenter::defaultDataCenter()->ownerInfo()->portraitUrl().value_or(""); }
};

TEST_F(PortraitScreenTest, ThreeSuitsTakeTwoRowsAndASuitCarriesBothMarks) {
  auto screen = openSuits();
  ASSERT_TRUE(screen);
  auto viewers = screen->viewers();
  const double h = viewers[0]->frame().height();
  EXPECT_EQ(viewers[0]->frame().origin, (platform::Point{0, 0}));
  EXPECT_EQ(viewers[1]->frame().origin, (platform::Point{160, 0}));
  EXPECT_EQ(viewers[2]->frame().origin, (platform::Point{0, h}));
  EXPECT_EQ(screen->scrollView()->contentSize().height, 2 * h);
  EXPECT_TRUE(screen->loadingIndicator()->isHidden());
  EXPECT_EQ(ownerMarks(*screen), "-L-");
  EXPECT_FALSE(viewers[1]->loverSelectedIcon()->isHidden());
  EXPECT_EQ(viewers[1]->loverSelectedIcon()->frame(), viewers[1]->rightPortraitButton()->frame());
  EXPECT_TRUE(viewers[0]->loverSelectedIcon()->isHidden());
  EXPECT_EQ(ownerAddress(), url(2, "male"));
  // Every portrait arrives.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& v : screen->viewers()) {
      if (!v->leftIndicator()->isHidden() || !v->rightIndicator()->isHidden()) return false;
    }
    return true;
  }));
  EXPECT_TRUE(viewers[2]->rightPortraitButton()->backgroundImageForState(platform::ControlState::Normal));
}

TEST_F(PortraitScreenTest, AnAcceptedChoiceMovesTheMarkAtOnceAndReachesThePartner) {
  auto screen = openSuits();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(tester.tap(screen->viewers()[1]->rightPortraitButton())) << tester.dump();
  EXPECT_EQ(ownerMarks(*screen), "-R-");  // before the server answers
  ASSERT_TRUE(waitFor([&] { return ownerAddress() == url(2, "female"); }));
  EXPECT_EQ(partnersView(10002), url(2, "female"));
  tester.pump(0.8);
  EXPECT_FALSE(screen->tipView()->isShowing());
}

TEST_F(PortraitScreenTest, ARefusedChoicePutsTheMarkBack) {
  auto screen = openSuits();
  ASSERT_TRUE(screen);
  // The server refuses the choice, and holds its answer until the mark has been seen moved: a
  // loaded machine may otherwise deliver it before the tap returns.
  platform::testing::Gate refusal;
  backend->setHandler("twyn_user_head_set", [hold = refusal.waiter()](const CgiRequest&, CgiCoupleWorld& w) {
    hold();
    return CgiReply::error(w.headRefusalCode, "head not changed");
  });
  ASSERT_TRUE(tester.tap(screen->viewers()[2]->leftPortraitButton()));
  EXPECT_EQ(ownerMarks(*screen), "--L");
  refusal.open();
  ASSERT_TRUE(waitFor([&] { return ownerMarks(*screen) == "-L-"; }));
  EXPECT_EQ(ownerAddress(), url(2, "male"));
  EXPECT_EQ(partnersView(10002), url(2, "male"));
}

TEST_F(PortraitScreenTest, PortraitSuitScreenGolden) {
  auto screen = openSuits();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] {
    for (const auto& v : screen->viewers()) {
      if (!v->leftIndicator()->isHidden() || !v->rightIndicator()->isHidden()) return false;
    }
    return true;
  }));
  tester.pump(0.5);
  auto picture = platform::ViewRenderer::imageOfView(*tester.window(), 1);
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(
      *picture, platform::testing::sourceDir() / "app/photos/albumtests/goldens/portrait-suits.png");
}

// A suit's pictures that land after the couple changed stop their spinners and show nothing; the
// same pictures asked for the couple of now show.
TEST_F(PortraitScreenTest, APictureArrivingAfterTheCoupleChangedIsNotShown) {
  for (const bool coupleChanges : {true, false}) {
    SCOPED_TRACE(coupleChanges ? "another couple by then" : "the same couple");
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    ASSERT_TRUE(home);
    home->houseKey = "10001_10002";
    auto suit = std::make_shared<THUserPortraitSuit>();
    suit->setBoyPortraitURL(url(coupleChanges ? 1 : 3, "male"));
    suit->setGirlPortraitURL(url(coupleChanges ? 1 : 3, "female"));
    auto viewer = std::make_shared<THPortraitItemSuitViewer>();
    viewer->setPortraitSuit(suit, std::nullopt, std::nullopt);
    // The downloads are on their way; the couple may change before they land.
    if (coupleChanges) home->houseKey = "10001_10009";
    ASSERT_TRUE(waitFor([&] { return viewer->leftIndicator()->isHidden() && viewer->rightIndicator()->isHidden(); }));
    for (const auto& button : {viewer->leftPortraitButton(), viewer->rightPortraitButton()}) {
      EXPECT_EQ(button->backgroundImageForState(platform::ControlState::Normal) == nullptr, coupleChanges);
    }
  }
}

// A suit whose two portraits have one address: it is fetched once, and both sides that wait for
// it take its picture and stop their spinners, whether it comes over the network or is cached.
TEST_F(PortraitScreenTest, BothSidesOfOneAddressTakeItsPicture) {
  auto suit = std::make_shared<THUserPortraitSuit>();
  suit->setBoyPortraitURL(url(1, "male"));
  suit->setGirlPortraitURL(url(1, "male"));
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "already cached" : "downloaded");
    auto viewer = std::make_shared<THPortraitItemSuitViewer>();
    viewer->setPortraitSuit(suit, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return viewer->leftIndicator()->isHidden() && viewer->rightIndicator()->isHidden(); }));
    for (const auto& button : {viewer->leftPortraitButton(), viewer->rightPortraitButton()}) {
      EXPECT_TRUE(button->backgroundImageForState(platform::ControlState::Normal));
    }
    const auto served = resources.servedPaths();
    EXPECT_EQ(std::count(served.begin(), served.end(), "/portrait/1_male.png"), 1);
  }
}

}  // namespace
