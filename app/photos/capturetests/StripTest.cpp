// The filter and DIY-frame strip: the lists from the bundle, the built strip, highlighting by tap
// and by the screen, and the frames' band colours.

#include <gtest/gtest.h>

#include "app/photos/strip/THResourceSelectView.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Image.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewController.h"

namespace {

// Delegate that records every index the strip reports, in order.
class StripLog : public THSlectViewDelegate {
 public:
  void selectViewDidSelectIndex(THResourceSelectView&, int32_t index) override { picked.push_back(index); }
  std::vector<int32_t> picked;
};

// Builds n items named "f0", "f1", …. The items are set before createViews, which builds the item
// views from them.
std::shared_ptr<THResourceSelectView> buildStrip(size_t n) {
  std::vector<std::shared_ptr<THSelectObj>> items;
  for (size_t i = 0; i < n; ++i) {
    auto obj = std::make_shared<THSelectObj>();
    obj->setObjName("f" + std::to_string(i));
    items.push_back(obj);
  }
  auto strip = THResourceSelectView::loadStrip(320);
  strip->setObjsArray(items);
  strip->createViews();
  return strip;
}

TEST(StripTest, TheBundleListsGiveTwelveFiltersAndTheFrames) {
  auto filters = THSelectObj::readList(THSelectObj::kFilterList);
  ASSERT_TRUE(filters);
  EXPECT_EQ(filters->size(), 12u);
  EXPECT_EQ(filters->front()->objName(), "原图");
  auto frames = THSelectObj::readList(THSelectObj::kDiyList);
  ASSERT_TRUE(frames);
  ASSERT_GE(frames->size(), 5u);
  // Every frame names an image that loads, and so does each frame's top image where one is given.
  for (const auto& f : *frames) {
    ASSERT_TRUE(f->imageName());
    EXPECT_TRUE(platform::Image::imageNamed(*f->imageName())) << *f->imageName();
    if (f->topImage()) {
      EXPECT_TRUE(platform::Image::imageNamed(*f->topImage())) << *f->topImage();
    }
  }
  // Band colours: value / 255; an item without "frameColor" gives black, one without "topImage"
  // has no top decoration.
  const auto& pink = (*frames)[0];
  // The first frame's band has red 1.0 and green 182/255.
  EXPECT_NEAR(pink->bandColor().red, 1.0, 1e-9);
  EXPECT_NEAR(pink->bandColor().green, 182 / 255.0, 1e-9);
  EXPECT_EQ((*frames)[3]->frameColor().isNull(), true);
  EXPECT_EQ((*frames)[3]->bandColor(), platform::Color::rgba(0, 0, 0, 1));
  EXPECT_FALSE((*frames)[4]->topImage());

  // A missing, unreadable or empty list gives no list at all.
  EXPECT_FALSE(THSelectObj::readList("NoSuchList"));
  // A temporary bundle holds a truncated filter plist and a DIY plist with an empty array; neither
  // gives a list.
  const std::string bundle = (platform::testing::tempDir() / "bundle").string();
  ASSERT_TRUE(platform::FileManager::createDirectory(bundle));
  platform::Sandbox::setBundlePath(bundle);
  ASSERT_TRUE(platform::FileManager::writeAtomically(bundle + "/Filters.plist", platform::dataFromString("<plist")));
  ASSERT_TRUE(platform::FileManager::writeAtomically(
      bundle + "/DIYResource.plist",
      platform::dataFromString("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>")));
  EXPECT_FALSE(THSelectObj::readList(THSelectObj::kFilterList));
  EXPECT_FALSE(THSelectObj::readList(THSelectObj::kDiyList));
}

TEST(StripTest, TwelveItemsFillTheirWidthWithTheFirstHighlighted) {
  auto strip = buildStrip(12);
  // Each item is 58 points wide, so 12 items need 12 × 58 = 696.
  EXPECT_DOUBLE_EQ(strip->scrollView()->contentSize().width, 696);
  EXPECT_EQ(strip->selectedIndex(), 0);
  auto items = strip->itemViews();
  ASSERT_EQ(items.size(), 12u);
  EXPECT_DOUBLE_EQ(items[5]->frame().origin.x, 5 * 58);
  EXPECT_EQ(items[5]->nameLabel()->text(), "f5");
  // Index 20 is past the last item, so nothing stays highlighted.
  strip->selectItemWithIndex(20);
  EXPECT_EQ(strip->selectedIndex(), -1);
  // An empty list builds nothing.
  auto empty = buildStrip(0);
  // With no items, createViews makes no item views.
  EXPECT_TRUE(empty->itemViews().empty());
}

TEST(StripTest, ATapTellsTheDelegateTheScreensOwnSelectionDoesNot) {
  platform::UITester tester;
  auto screen = std::make_shared<platform::ViewController>();
  tester.setRootViewController(screen);
  auto strip = buildStrip(12);
  auto log = std::make_shared<StripLog>();
  strip->setDelegate(log);
  strip->setFrame(platform::Rect(0, 300, 320, THResourceSelectView::kHeight));
  screen->view()->addSubview(strip);
  tester.pump();

  // Selecting from code highlights the item and scrolls to it but tells the delegate nothing.
  strip->selectItemWithIndex(5);
  tester.pumpAndSettle();
  EXPECT_EQ(strip->selectedIndex(), 5);
  EXPECT_TRUE(log->picked.empty());
  // Item 5's right edge, 5 × 58 + 58 = 348, must lie inside the visible 320 points.
  const double offset = strip->scrollView()->contentOffset().x;
  EXPECT_GE(5 * 58 + 58, offset + 0);
  EXPECT_LE(5 * 58 + 58, offset + 320);

  // Item 9 lies beyond the strip's right edge until it scrolls into view.
  strip->selectItemWithIndex(2);
  tester.pumpAndSettle();
  // Only a tap reaches the delegate, and it reports the tapped index.
  ASSERT_TRUE(tester.tap(strip->itemViews()[4]->imageBtn()));
  tester.pumpAndSettle();
  EXPECT_EQ(strip->selectedIndex(), 4);
  EXPECT_EQ(log->picked, std::vector<int32_t>{4});
  strip->selectItemWithIndex(11);
  tester.pumpAndSettle();
  // Item 11's right edge is at 696, so the offset must be at least 696 − 320 = 376, within half a
  // point.
  EXPECT_GE(strip->scrollView()->contentOffset().x, 11 * 58 + 58 - 320 - 0.5);
  ASSERT_TRUE(tester.tap(strip->itemViews()[11]->imageBtn()));
  EXPECT_EQ(log->picked, (std::vector<int32_t>{4, 11}));

  strip->removeFromSuperview();
  EXPECT_EQ(strip->superview(), nullptr);
}

}  // namespace
