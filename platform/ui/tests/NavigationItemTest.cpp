// Navigation items in the bar: titles and title views, the back button and what it does, left
// and right items, and changes made while a screen is on top.

#include <gtest/gtest.h>

#include "platform/graphics/GraphicsContext.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// A screen whose back action can be its own.
class NavPage : public ViewController {
 public:
  explicit NavPage(std::string title, bool ownBack = false) : ownBack_(ownBack) { setTitle(std::move(title)); }
  void handleReturn() override {
    returns++;
    if (!ownBack_) ViewController::handleReturn();
  }
  int returns = 0;

 private:
  bool ownBack_;
};

struct Fixture {
  UITester t;
  std::shared_ptr<NavPage> root = std::make_shared<NavPage>("Photos");
  std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(root);
  std::shared_ptr<NavigationBar> bar = nav->navigationBar();
  Fixture() { t.setRootViewController(nav); }
  void push(const std::shared_ptr<ViewController>& page) {
    nav->pushViewController(page, true);
    t.pump(NavigationController::kTransitionDuration);
  }
};

}  // namespace

TEST(NavigationItems, TheBackButtonCarriesThePreviousTitleAndCallsTheTopScreensReturn) {
  Fixture f;
  EXPECT_EQ(f.bar->title(), "Photos");
  EXPECT_FALSE(f.bar->backButton());

  auto album = std::make_shared<NavPage>("Album");
  f.push(album);
  EXPECT_EQ(f.bar->title(), "Album");
  ASSERT_TRUE(f.bar->backButton());
  EXPECT_EQ(f.bar->backButton()->displayedText(), "Photos");
  EXPECT_TRUE(f.t.tap(f.bar->backButton()));
  EXPECT_EQ(album->returns, 1);
  f.t.pump(NavigationController::kTransitionDuration);
  EXPECT_EQ(f.nav->topViewController(), f.root);
  EXPECT_EQ(f.bar->title(), "Photos");
  EXPECT_FALSE(f.bar->backButton());

  // A screen with a back action of its own stays; a back item or an empty title changes the text.
  auto own = std::make_shared<NavPage>("Edit", true);
  f.root->navigationItem()->setBackBarButtonItem(BarButtonItem::itemWithTitle("返回", BarButtonItemStyle::Plain, nullptr));
  f.push(own);
  EXPECT_EQ(f.bar->backButton()->displayedText(), "返回");
  EXPECT_TRUE(f.t.tapText("返回"));
  f.t.pump(NavigationController::kTransitionDuration);
  EXPECT_EQ(own->returns, 1);
  EXPECT_EQ(f.nav->topViewController(), own);
  auto third = std::make_shared<NavPage>("");
  own->setTitle("");
  f.push(third);
  EXPECT_EQ(f.bar->backButton()->displayedText(), NavigationBar::kDefaultBackTitle);
}

TEST(NavigationItems, LeftRightAndTitleViewsReplaceTheDefaultsAndChangesShowAtOnce) {
  Fixture f;
  auto album = std::make_shared<NavPage>("Album");
  f.push(album);
  auto item = album->navigationItem();

  // Hidden back button: nothing at the left.
  item->setHidesBackButton(true);
  EXPECT_FALSE(f.bar->backButton());
  EXPECT_FALSE(f.bar->leftView());

  // A custom left view takes the back position with its own action.
  int customBacks = 0;
  auto back = std::make_shared<Button>(Rect(0, 0, 33, 33));
  back->addTarget(nullptr, [&](const std::shared_ptr<Control>&) { customBacks++; }, ControlEvents::TouchUpInside);
  item->setHidesBackButton(false);
  item->setLeftBarButtonItem(BarButtonItem::itemWithCustomView(back));
  EXPECT_FALSE(f.bar->backButton());
  EXPECT_EQ(f.bar->leftView(), back);
  EXPECT_EQ(back->frame(), Rect(NavigationBar::kEdgeMargin, (NavigationController::kBarHeight - 33) / 2, 33, 33));
  EXPECT_TRUE(f.t.tap(back));
  EXPECT_EQ(customBacks, 1);
  EXPECT_EQ(album->returns, 0);

  // A titled right item runs its action; a disabled one does not.
  int saves = 0;
  auto save = BarButtonItem::itemWithTitle("保存", BarButtonItemStyle::Done, [&] { saves++; });
  item->setRightBarButtonItem(save);
  ASSERT_TRUE(f.bar->rightView());
  EXPECT_NEAR(f.bar->rightView()->frame().maxX(), f.bar->bounds().width() - NavigationBar::kEdgeMargin, 1e-9);
  EXPECT_TRUE(f.t.tapText("保存"));
  EXPECT_EQ(saves, 1);
  save->setEnabled(false);
  f.t.tapText("保存");
  EXPECT_EQ(saves, 1);

  // A title view shows in the title's place, centred.
  auto label = std::make_shared<Label>(Rect(0, 0, 200, 20));
  label->setText("Choose Photo To Edit");
  item->setTitleView(label);
  EXPECT_EQ(f.bar->titleView(), label);
  EXPECT_EQ(f.bar->title(), "");
  EXPECT_EQ(label->frame(), Rect((f.bar->bounds().width() - 200) / 2, 12, 200, 20));
  EXPECT_TRUE(f.t.find([](View& v) { return v.displayedText() == "Choose Photo To Edit"; }));

  // Cleared items bring the back button and the title back; items of a screen below do not show.
  item->setLeftBarButtonItem(nullptr);
  item->setRightBarButtonItem(nullptr);
  item->setTitleView(nullptr);
  EXPECT_TRUE(f.bar->backButton());
  EXPECT_FALSE(f.bar->rightView());
  EXPECT_EQ(f.bar->title(), "Album");
  f.root->navigationItem()->setRightBarButtonItem(BarButtonItem::itemWithTitle("Below", BarButtonItemStyle::Plain, nullptr));
  EXPECT_FALSE(f.bar->rightView());
}

TEST(NavigationItems, ItemsSetByTheNavigationDelegateBeforeAScreenShowsAreWhatShows) {
  // As a picker does: every screen about to show gets its items replaced.
  class Restyler : public NavigationControllerDelegate {
   public:
    void navigationControllerWillShowViewController(NavigationController& nav,
                                                    const std::shared_ptr<ViewController>& controller, bool) override {
      auto item = controller->navigationItem();
      item->setLeftBarButtonItem(nullptr);
      item->setHidesBackButton(true);
      item->setRightBarButtonItem(BarButtonItem::itemWithCustomView(std::make_shared<Button>(Rect())));
      item->setTitle(nav.viewControllers().size() == 1 ? "Choose Photo To Edit" : controller->title());
    }
  };
  Fixture f;
  auto restyler = std::make_shared<Restyler>();
  f.nav->setDelegate(restyler);
  auto album = std::make_shared<NavPage>("Camera Roll");
  f.push(album);
  EXPECT_EQ(f.bar->title(), "Camera Roll");
  EXPECT_FALSE(f.bar->backButton());
  ASSERT_TRUE(f.bar->rightView());
  EXPECT_EQ(f.bar->rightView()->frame().size, (Size{0, 0}));
  f.nav->popViewControllerAnimated(false);
  f.t.pump();
  EXPECT_EQ(f.bar->title(), "Choose Photo To Edit");
}

TEST(NavigationItems, AScreenMovedToAnotherNavigationControllerUpdatesItsNewBar) {
  Fixture f;
  auto album = std::make_shared<NavPage>("Album");
  f.push(album);
  // The screen leaves this stack and becomes the root of a second controller in the same turn;
  // the new bar shows it first, then the old bar moves on to its own root.
  auto second = std::make_shared<NavigationController>(album);
  f.nav->popViewControllerAnimated(false);
  f.t.window()->addSubview(second->view());
  f.t.pump();
  EXPECT_EQ(f.bar->title(), "Photos");
  album->navigationItem()->setTitle("Renamed");
  EXPECT_EQ(second->navigationBar()->title(), "Renamed");
  EXPECT_EQ(f.bar->title(), "Photos");
}

TEST(NavigationItems, ABackgroundPictureFillsTheBarBehindItsItems) {
  Fixture f;
  auto c = GraphicsContext::createImageContext({4, 4}, true, 1);
  c->setFillColor(Color::rgba(0, 1, 0));
  c->fillRect(Rect(0, 0, 4, 4));
  f.bar->setBackgroundImage(c->makeImage());
  f.bar->setBackgroundImage(nullptr, BarMetrics::LandscapePhone);
  EXPECT_TRUE(f.bar->backgroundImage());
  auto picture = ViewRenderer::imageOfView(*f.bar, 1);
  ASSERT_TRUE(picture);
  auto corner = picture->pixelAt(1, 1);
  EXPECT_EQ(corner.r, 0);
  EXPECT_EQ(corner.g, 255);
  // The title still shows over it.
  EXPECT_TRUE(f.t.find([](View& v) { return v.displayedText() == "Photos"; }));
  f.bar->setBackgroundImage(nullptr);
  corner = ViewRenderer::imageOfView(*f.bar, 1)->pixelAt(1, 1);
  EXPECT_NE(corner.g, 255);
}
