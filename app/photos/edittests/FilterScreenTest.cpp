// The filter and DIY-frame screen: the DIY start on a chosen frame, the composition with its bands
// at scale 2, wrapping swipes, a choice made during a rendering, quarter turns and the result
// picture, confirm with album saving, cancel and delete, the tap and filter button by screen
// height, the analytics events, the indicator's half second on the manual clock, and the screen
// in both modes as it looks.

#include <gtest/gtest.h>

#include <numbers>

#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/filter/FilterViewController.h"
#include "app/photos/imaging/BoundedPhoto.h"
#include "app/photos/imaging/ImageFilter.h"
#include "platform/graphics/ExifWriter.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/tests/FinePicture.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using platform::Image;

class FilterLog : public THFilterCtrlDelegate {
 public:
  void saveEditFilter(FilterViewController&, const std::shared_ptr<Image>& image) override {
    ++saves;
    saved = image;
  }
  void deleteImageEditFilter(FilterViewController&) override { ++deletes; }
  void cancelEditFilter(FilterViewController&) override { ++cancels; }
  std::shared_ptr<Image> saved;
  int saves = 0, deletes = 0, cancels = 0;
};

struct FilterSetup {
  bool diy = false;
  int32_t diyIndex = 0;
  bool fromCamera = false;
  bool createMode = true;
  bool deleteButton = false;
  double screenHeight = 480;
};

class FilterScreenTest : public ::testing::Test {
 public:
  void SetUp() override {
    FilterViewController::setEventObserver(
        [this](const std::string& e, const platform::Value& props) { events.emplace_back(e, props); });
  }
  std::shared_ptr<FilterViewController> open(const FilterSetup& setup, std::shared_ptr<Image> picture = nullptr) {
    platform::Screen::mainScreen()->setBounds(platform::Rect(0, 0, 320, setup.screenHeight));
    auto filter = std::make_shared<FilterViewController>();
    filter->set_image(picture ? picture : capturetest::gradient(300, 400));
    filter->setIfHaveDiy(setup.diy);
    filter->setDiySelectIndex(setup.diyIndex);
    filter->setFromCamera(setup.fromCamera);
    filter->setIsInCreateMode(setup.createMode);
    filter->setIfShowDeleteBtn(setup.deleteButton);
    filter->setMFilterDelegate(log);
    // The editing screens run full screen, the status bar hidden.
    platform::Application::sharedApplication()->setStatusBarHidden(true);
    root = std::make_shared<platform::ViewController>();
    nav = std::make_shared<platform::NavigationController>(root);
    nav->setNavigationBarHidden(true, false);
    tester.setRootViewController(nav);
    tester.pump();
    middle = std::make_shared<platform::ViewController>();
    nav->pushViewController(middle, false);
    nav->pushViewController(filter, false);
    tester.pump();
    return filter;
  }
  // Runs the renderings to their end: the worker in real time, the indicator on the clock.
  void settle(const std::shared_ptr<FilterViewController>& filter) {
    ASSERT_TRUE(tester.waitUntil(
        [&] {
          if (filter->resultWaiting()) tester.pump(FilterViewController::kMinRenderSeconds);
          return !filter->applyingFilter();
        },
        std::chrono::seconds(30)));
  }
  size_t count(const std::string& e) const {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const auto& p) { return p.first == e; }));
  }

  platform::UITester tester;
  std::shared_ptr<FilterLog> log = std::make_shared<FilterLog>();
  std::shared_ptr<platform::ViewController> root, middle;
  std::shared_ptr<platform::NavigationController> nav;
  std::vector<std::pair<std::string, platform::Value>> events;
};

TEST_F(FilterScreenTest, ADiyStartRendersItsFrameAtOnceWithTheBandsAtScaleTwo) {
  auto filter = open({.diy = true, .diyIndex = 3}, capturetest::solid(300, 400, 200, 100, 50));
  EXPECT_EQ(filter->selectType(), FilterViewController::kTabDiy);
  EXPECT_EQ(filter->renderCount(), 1);
  EXPECT_EQ(filter->diySelectView()->selectedIndex(), 3);
  EXPECT_FALSE(filter->filterSelectView());
  EXPECT_TRUE(filter->indicator()->isAnimating());
  EXPECT_FALSE(filter->toolbar()->isUserInteractionEnabled());
  // The composed picture comes back early, and waits for the indicator's half second.
  ASSERT_TRUE(tester.waitUntil([&] { return filter->resultWaiting(); }, std::chrono::seconds(30)));
  tester.pump(0.45);
  EXPECT_TRUE(filter->indicator()->isAnimating());
  tester.pump(0.06);
  EXPECT_FALSE(filter->indicator()->isAnimating());
  EXPECT_FALSE(filter->applyingFilter());
  EXPECT_TRUE(filter->toolbar()->isUserInteractionEnabled());

  auto shown = filter->imageView()->image();
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->pixelWidth(), 640);
  ASSERT_EQ(shown->pixelHeight(), 854);
  // Frame 3 has no colour: black bands, 20 pixels at the sides and top, 62 at the bottom.
  struct Probe {
    int x, y;
    bool band;
  };
  for (const Probe p : {Probe{5, 400, true}, Probe{25, 400, false}, Probe{635, 400, true}, Probe{615, 400, false},
                        Probe{400, 10, true}, Probe{400, 25, false}, Probe{400, 800, true}, Probe{400, 785, false}}) {
    const auto px = shown->pixelAt(p.x, p.y);
    if (p.band) {
      EXPECT_EQ(px.r + px.g + px.b, 0) << p.x << "," << p.y;
    } else {
      EXPECT_EQ(px.r, 200) << p.x << "," << p.y;
    }
  }
  // The top decoration lies over the top left at its pixel size: its opaque pixels show as they are.
  auto top = Image::imageNamed("diy_top_3.png");
  ASSERT_TRUE(top);
  int opaque = 0;
  for (int y = 0; y < top->pixelHeight(); ++y) {
    for (int x = 0; x < top->pixelWidth(); ++x) {
      if (top->pixelAt(x, y).a != 255) continue;
      ++opaque;
      EXPECT_EQ(shown->pixelAt(x, y), top->pixelAt(x, y)) << x << "," << y;
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(opaque, 0);
}

TEST_F(FilterScreenTest, CompositionNamesAFrameOnlyInDiyMode) {
  photos::ImageFilterManager::instance().switchFilter(0);
  THFilterComposition c;
  c.image = capturetest::solid(40, 30, 10, 20, 30);
  c.shownSize = {40, 30};
  c.diyIndex = 9;  // no such frame
  c.diyItems = std::nullopt;
  // Plain mode draws the picture whatever the DIY index or list.
  auto plain = FilterViewController::addDiyAndFilterResourceToOriginImage(c);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->pixelWidth(), 40);
  EXPECT_EQ(plain->pixelAt(20, 15).g, 20);
  c.ifHaveDiy = true;
  EXPECT_FALSE(FilterViewController::addDiyAndFilterResourceToOriginImage(c));
  c.diyItems = THSelectObj::readList(THSelectObj::kDiyList);
  c.diyIndex = -1;  // read as unsigned: beyond the list
  EXPECT_FALSE(FilterViewController::addDiyAndFilterResourceToOriginImage(c));
  c.diyIndex = 4;
  EXPECT_TRUE(FilterViewController::addDiyAndFilterResourceToOriginImage(c));
}

TEST_F(FilterScreenTest, APhotoOverTheFiltersBoundIsFilteredReducedNotLeftBlank) {
  struct Restore {
    ~Restore() { photos::FilterSettings::setMaxFilterPixels(0); }
  } restore;
  photos::ImageFilterManager::instance().switchFilter(0);
  THFilterComposition c;
  c.image = capturetest::gradient(40, 30);
  c.shownSize = {40, 30};
  c.diyItems = std::nullopt;
  photos::FilterSettings::setMaxFilterPixels(300);  // a quarter of the photo
  for (int32_t filter : {0, 1, 2}) {
    c.filterIndex = filter;
    auto composed = FilterViewController::addDiyAndFilterResourceToOriginImage(c);
    ASSERT_TRUE(composed) << filter;
    EXPECT_EQ(composed->pixelWidth(), 40);
    for (auto [x, y] : {std::pair{1, 1}, std::pair{20, 15}, std::pair{38, 28}})
      EXPECT_EQ(composed->pixelAt(x, y).a, 255) << "filter " << filter << " at " << x << "," << y;
  }
  // What the filters take is the photo reduced, upright and in its aspect, to the bound.
  auto reduced = photos::FilterSettings::withinBound(c.image);
  ASSERT_TRUE(reduced);
  EXPECT_LE(int64_t{reduced->pixelWidth()} * reduced->pixelHeight(), 300);
  EXPECT_EQ(reduced->pixelWidth() * 3, reduced->pixelHeight() * 4);
  photos::FilterSettings::setMaxFilterPixels(0);
  EXPECT_EQ(photos::FilterSettings::withinBound(c.image), c.image);
}

// A photo over the bound, stored turned (EXIF orientation 6), through four filters: it is reduced
// once for the screen, not at every rendering, and each rendering is what the photo reduced on
// its own gives.
TEST_F(FilterScreenTest, APhotoOverTheBoundIsReducedOnceForAllItsRenderings) {
  struct Restore {
    ~Restore() { photos::FilterSettings::setMaxFilterPixels(0); }
  } restore;
  photos::FilterSettings::setMaxFilterPixels(300);
  auto photo = Image::imageWithImage(*capturetest::gradient(40, 30), 1, platform::ImageOrientation::Right);
  auto filter = open({}, photo);
  settle(filter);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(tester.swipe(filter->gestureView(), platform::SwipeDirection::Left));
    settle(filter);
  }
  EXPECT_EQ(filter->renderCount(), 4);
  EXPECT_EQ(filter->boundedPhoto()->reductions(), 1);
  THFilterComposition alone;
  alone.image = photo;
  alone.filterIndex = filter->filterSelectIndex();
  alone.shownSize = filter->imageView()->image()->size();
  auto reference = FilterViewController::addDiyAndFilterResourceToOriginImage(alone);
  ASSERT_TRUE(reference);
  EXPECT_EQ(*filter->imageView()->image()->pngData(), *reference->pngData());
  // Another bound is another reduction.
  photos::FilterSettings::setMaxFilterPixels(200);
  ASSERT_TRUE(tester.swipe(filter->gestureView(), platform::SwipeDirection::Left));
  settle(filter);
  EXPECT_EQ(filter->boundedPhoto()->reductions(), 2);
}

// The original is the photo itself at every size. A photo of fine lines over the filters' bound,
// stored upright or turned, opened as the compose screen's strip opens it and confirmed untouched,
// comes back as its own pixels upright (0 of 255 apart), as a photo within the bound does; no
// reduced copy is made for it. In DIY mode the original is drawn from the photo too: the frame is
// the one the photo within the bound would give.
TEST_F(FilterScreenTest, TheOriginalOfAPhotoOverTheBoundIsThePhotoItself) {
  struct Restore {
    ~Restore() { photos::FilterSettings::setMaxFilterPixels(0); }
  } restore;
  photos::ImageFilterManager::instance().switchFilter(0);
  photos::FilterSettings::setMaxFilterPixels(600 * 450);
  const auto lines = platform::testing_pictures::finePicture(800, 600);
  auto worst = [](const Image& a, const Image& b) {
    int most = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
      for (int x = 0; x < a.pixelWidth(); ++x)
        most = std::max(most, platform::testing_pictures::channelDifference(a.pixelAt(x, y), b.pixelAt(x, y)));
    return most;
  };
  for (auto orientation : {platform::ImageOrientation::Up, platform::ImageOrientation::Right}) {
    SCOPED_TRACE(static_cast<int>(orientation));
    auto photo = Image::imageWithImage(*lines, 1, orientation);
    auto filter = open({.createMode = false, .deleteButton = true}, photo);
    settle(filter);
    EXPECT_EQ(filter->filterSelectIndex(), 0);
    const int saves = log->saves;
    ASSERT_TRUE(tester.tap(filter->okBtn()));
    ASSERT_EQ(log->saves, saves + 1);
    ASSERT_TRUE(log->saved);
    const auto kept = log->saved->uprightImage();
    const auto upright = photo->uprightImage();
    ASSERT_EQ(kept->pixelWidth(), upright->pixelWidth());
    ASSERT_EQ(kept->pixelHeight(), upright->pixelHeight());
    EXPECT_EQ(worst(*kept, *upright), 0);
    EXPECT_EQ(filter->boundedPhoto()->reductions(), 0);

    THFilterComposition diy;
    diy.image = photo;
    diy.ifHaveDiy = true;
    diy.diyIndex = 1;
    diy.diyItems = THSelectObj::readList(THSelectObj::kDiyList);
    diy.bounded = std::make_shared<photos::BoundedPhoto>();
    auto framed = FilterViewController::addDiyAndFilterResourceToOriginImage(diy);
    ASSERT_TRUE(framed);
    photos::FilterSettings::setMaxFilterPixels(800 * 600);
    auto within = FilterViewController::addDiyAndFilterResourceToOriginImage(diy);
    photos::FilterSettings::setMaxFilterPixels(600 * 450);
    ASSERT_TRUE(within);
    EXPECT_EQ(worst(*framed, *within), 0);
  }
}

// A photo file over the filters' bound, a JPEG at each EXIF orientation or a PNG, opened as the
// compose screen's strip opens it: the original, a filter, another, and the original again, then
// confirmed (as it is, or turned a quarter by the turn button). What comes back is the photo's own
// pixels upright (turned as the screen showed it), 0 of 255 apart, at its own size; the filters
// between change nothing of it.
TEST_F(FilterScreenTest, ABigPhotoFileBackToTheOriginalAfterFiltersIsKeptAsItsOwnPixels) {
  struct Restore {
    ~Restore() { photos::FilterSettings::setMaxFilterPixels(0); }
  } restore;
  photos::ImageFilterManager::instance().switchFilter(0);
  photos::FilterSettings::setMaxFilterPixels(600 * 450);
  const auto lines = platform::testing_pictures::finePicture(800, 600);
  const auto jpeg = lines->jpegData(0.9);
  const auto png = lines->pngData();
  ASSERT_TRUE(jpeg && png);
  auto worst = [](const Image& a, const Image& b) {
    int most = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
      for (int x = 0; x < a.pixelWidth(); ++x)
        most = std::max(most, platform::testing_pictures::channelDifference(a.pixelAt(x, y), b.pixelAt(x, y)));
    return most;
  };
  struct Case {
    int exif;  // 0: the PNG
    bool turned;
  };
  for (const Case k : {Case{1, false}, Case{2, false}, Case{3, false}, Case{4, false}, Case{5, false}, Case{6, false},
                       Case{7, false}, Case{8, false}, Case{0, false}, Case{6, true}, Case{7, true}}) {
    SCOPED_TRACE("exif " + std::to_string(k.exif) + (k.turned ? " turned" : ""));
    const auto file = k.exif == 0 ? *png : *platform::ExifWriter::jpegWithOrientation(*jpeg, k.exif);
    const auto photo = Image::imageWithData(file);
    ASSERT_TRUE(photo);
    const auto upright = photo->uprightImage();
    auto filter = open({.createMode = false, .deleteButton = true}, photo);
    settle(filter);
    for (int32_t index : {3, 7, 0}) {
      filter->selectViewDidSelectIndex(*filter->filterSelectView(), index);
      settle(filter);
    }
    ASSERT_EQ(filter->filterSelectIndex(), 0);
    EXPECT_EQ(filter->renderCount(), 4);
    if (k.turned) {
      filter->rotateImageView();
      tester.pump(FilterViewController::kTurnSeconds + 0.01);
    }
    const int saves = log->saves;
    ASSERT_TRUE(tester.tap(filter->okBtn()));
    ASSERT_EQ(log->saves, saves + 1);
    ASSERT_TRUE(log->saved);
    const auto kept = log->saved->uprightImage();
    const int W = upright->pixelWidth(), H = upright->pixelHeight();
    if (!k.turned) {
      ASSERT_EQ(kept->pixelWidth(), W);
      ASSERT_EQ(kept->pixelHeight(), H);
      EXPECT_EQ(worst(*kept, *upright), 0);
    } else {
      // A quarter turn clockwise: the bottom left corner comes to the top left.
      ASSERT_EQ(kept->pixelWidth(), H);
      ASSERT_EQ(kept->pixelHeight(), W);
      int most = 0;
      for (int y = 0; y < W; ++y)
        for (int x = 0; x < H; ++x)
          most = std::max(most, platform::testing_pictures::channelDifference(kept->pixelAt(x, y),
                                                                              upright->pixelAt(y, H - 1 - x)));
      EXPECT_EQ(most, 0);
    }
  }
}

TEST_F(FilterScreenTest, SwipesWrapAtBothEnds) {
  auto filter = open({});
  settle(filter);
  const int32_t n = static_cast<int32_t>(filter->filterResArray()->size());
  ASSERT_EQ(n, 12);
  struct Step {
    uint32_t direction;
    int32_t expected;
  };
  for (const Step s : {Step{platform::SwipeDirection::Right, n - 1}, Step{platform::SwipeDirection::Left, 0},
                       Step{platform::SwipeDirection::Left, 1}, Step{platform::SwipeDirection::Right, 0}}) {
    ASSERT_TRUE(tester.swipe(filter->gestureView(), s.direction));
    EXPECT_EQ(filter->filterSelectIndex(), s.expected);
    EXPECT_EQ(filter->filterSelectView()->selectedIndex(), s.expected);
    settle(filter);
  }
  EXPECT_EQ(filter->renderCount(), 5);
  EXPECT_EQ(count("diy.switch"), 0u);
}

TEST_F(FilterScreenTest, AChoiceDuringARenderingIsRenderedWhenItEnds) {
  auto picture = capturetest::gradient(120, 90);
  auto filter = open({}, picture);
  ASSERT_TRUE(filter->applyingFilter());
  auto items = filter->filterSelectView()->itemViews();
  ASSERT_GE(items.size(), 6u);
  items[5]->cilickSelectBtn();
  items[4]->cilickSelectBtn();
  EXPECT_EQ(filter->filterSelectIndex(), 4);
  EXPECT_EQ(filter->filterSelectView()->selectedIndex(), 4);
  EXPECT_EQ(filter->renderCount(), 1);
  ASSERT_TRUE(tester.waitUntil([&] { return filter->resultWaiting(); }, std::chrono::seconds(30)));
  tester.pump(FilterViewController::kMinRenderSeconds);
  // The latest choice renders next, once.
  EXPECT_EQ(filter->renderCount(), 2);
  settle(filter);
  EXPECT_EQ(filter->renderCount(), 2);
  THFilterComposition expected;
  expected.image = picture;
  expected.filterIndex = 4;
  expected.shownSize = picture->size();
  auto reference = FilterViewController::addDiyAndFilterResourceToOriginImage(expected);
  ASSERT_TRUE(reference);
  EXPECT_EQ(*filter->imageView()->image()->pngData(), *reference->pngData());
}

TEST_F(FilterScreenTest, ThreeTurnsGiveAQuarterTurnAnticlockwise) {
  auto picture = capturetest::gradient(60, 40);
  auto filter = open({}, picture);
  settle(filter);
  for (int i = 0; i < 3; ++i) {
    filter->rotateImageView();
    tester.pump(FilterViewController::kTurnSeconds + 0.01);
  }
  // Turned three times the picture stands across the area, fitted into its height.
  EXPECT_NEAR(filter->imageView()->frame().size.height, 427, 0.5);
  ASSERT_TRUE(tester.tap(filter->okBtn()));
  ASSERT_EQ(log->saves, 1);
  ASSERT_TRUE(log->saved);
  ASSERT_EQ(log->saved->pixelWidth(), 40);
  ASSERT_EQ(log->saved->pixelHeight(), 60);
  EXPECT_EQ(log->saved->scale(), 2);
  // Anticlockwise: the top right corner comes to the top left.
  const auto shown = filter->imageView()->image();
  for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 0}, std::pair{0, 59}, std::pair{39, 59}, std::pair{10, 20}}) {
    EXPECT_EQ(log->saved->pixelAt(x, y), shown->pixelAt(59 - y, x)) << x << "," << y;
  }
  // A half turn and a single turn.
  const auto half = FilterViewController::getRotateImage(shown, platform::AffineTransform::rotation(std::numbers::pi));
  EXPECT_EQ(half->pixelAt(0, 0), shown->pixelAt(59, 39));
  const auto quarter = FilterViewController::getRotateImage(shown, platform::AffineTransform::rotation(std::numbers::pi / 2));
  EXPECT_EQ(quarter->pixelAt(0, 0), shown->pixelAt(0, 39));
}

TEST_F(FilterScreenTest, ConfirmSavesIntoTheAlbumOnlyForNewPicturesFromTheCameraOrTheDiyTab) {
  struct Case {
    FilterSetup setup;
    bool saved;
  };
  const std::vector<Case> cases = {
      {{.diy = false, .fromCamera = false}, false},
      {{.diy = false, .fromCamera = true}, true},
      {{.diy = true, .fromCamera = false}, true},
      {{.diy = true, .fromCamera = true, .createMode = false}, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    const size_t before = platform::PhotoLibrary::assetURLsInAlbum(FilterViewController::kAlbumName).size();
    auto filter = open(c.setup);
    settle(filter);
    const int saves = log->saves;
    ASSERT_TRUE(tester.tap(c.setup.diy ? filter->filterOkBtn() : filter->okBtn()));
    EXPECT_EQ(log->saves, saves + 1);
    tester.pump();
    const auto inAlbum = platform::PhotoLibrary::assetURLsInAlbum(FilterViewController::kAlbumName);
    EXPECT_EQ(inAlbum.size() - before, c.saved ? 1u : 0u) << "case " << round;
    ++round;
  }
  // diy.send only in create mode with the DIY tab.
  ASSERT_EQ(count("diy.send"), 1u);
  for (const auto& [e, props] : events) {
    if (e == "diy.send") {
      EXPECT_EQ(props["frame"].string(), "0");
    }
  }
}

TEST_F(FilterScreenTest, CancelPopsToTheRootOrOneScreenOnAReEditAndDeleteAsks) {
  auto filter = open({});
  settle(filter);
  ASSERT_TRUE(tester.tap(filter->cancelBtn()));
  tester.pump(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(count("diy.cancel"), 1u);
  EXPECT_EQ(log->cancels, 0);

  auto again = open({.createMode = false, .deleteButton = true});
  settle(again);
  EXPECT_FALSE(again->deleteBtn()->isHidden());
  ASSERT_TRUE(tester.tap(again->deleteBtn()));
  EXPECT_EQ(log->deletes, 1);
  ASSERT_TRUE(tester.tap(again->cancelBtn()));
  tester.pump(1);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(nav->topViewController(), middle);
  EXPECT_EQ(count("diy.cancel"), 1u);  // not in a re-edit
}

TEST_F(FilterScreenTest, TheFilterButtonAndTapsBelongToSmallScreens) {
  auto small = open({});
  settle(small);
  EXPECT_FALSE(small->filterBtn()->isHidden());
  EXPECT_TRUE(small->isSelectViewShow(small->filterSelectView()));
  small->tapGesture();
  tester.pump(FilterViewController::kStripSeconds + 0.05);
  EXPECT_FALSE(small->isSelectViewShow(small->filterSelectView()));
  // The arrow brings the strip back.
  ASSERT_TRUE(tester.tap(small->filterBtn()));
  tester.pump(FilterViewController::kStripSeconds + 0.05);
  EXPECT_TRUE(small->isSelectViewShow(small->filterSelectView()));

  auto tall = open({.screenHeight = 568});
  settle(tall);
  EXPECT_TRUE(tall->filterBtn()->isHidden());
  const auto before = tall->filterSelectView()->frame();
  tall->tapGesture();
  tester.pump(FilterViewController::kStripSeconds + 0.05);
  EXPECT_EQ(tall->filterSelectView()->frame(), before);
  EXPECT_TRUE(tall->isSelectViewShow(tall->filterSelectView()));
}

TEST_F(FilterScreenTest, TabsAndTheirEvents) {
  auto filter = open({.diy = true});
  settle(filter);
  EXPECT_TRUE(filter->okBtn()->isHidden());
  EXPECT_FALSE(filter->showFilterBtn()->isHidden());
  auto frames = filter->diySelectView()->itemViews();
  frames[2]->cilickSelectBtn();
  EXPECT_EQ(filter->diySelectIndex(), 2);
  ASSERT_EQ(count("diy.switch"), 1u);
  EXPECT_EQ(events.back().second["inCamera"].string(), "1");
  settle(filter);
  ASSERT_TRUE(tester.tap(filter->showFilterBtn()));
  tester.pump(FilterViewController::kStripSeconds + 0.05);
  EXPECT_EQ(count("diy.filter"), 1u);
  EXPECT_EQ(filter->selectType(), FilterViewController::kTabFilters);
  ASSERT_TRUE(filter->filterSelectView());
  EXPECT_TRUE(filter->isSelectViewShow(filter->filterSelectView()));
  EXPECT_FALSE(filter->isSelectViewShow(filter->diySelectView()));
  filter->filterSelectView()->itemViews()[1]->cilickSelectBtn();
  EXPECT_EQ(count("diy.switch"), 1u);  // not on the filter tab
  settle(filter);
  ASSERT_TRUE(tester.tap(filter->showDiyBtn()));
  tester.pump(FilterViewController::kStripSeconds + 0.05);
  EXPECT_EQ(count("diy.framebtn"), 1u);
  EXPECT_TRUE(filter->isSelectViewShow(filter->diySelectView()));
  ASSERT_TRUE(tester.tap(filter->filterCancelBtn()));
  EXPECT_EQ(count("diy.cancel"), 1u);
  for (const auto& [e, props] : events) {
    if (e == "diy.cancel") {
      EXPECT_EQ(props["hard"].string(), "1");
    }
  }
}

void filterScreenGolden(FilterScreenTest& test, const std::shared_ptr<FilterViewController>& filter, const char* name) {
  test.settle(filter);
  test.tester.pump(1);
  auto picture = platform::ViewRenderer::imageOfScreen();
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture, platform::testing::sourceDir() / "app/photos/edittests/goldens" / name);
}

TEST_F(FilterScreenTest, TheDiyScreenAsItLooks) {
  auto filter = open({.diy = true, .diyIndex = 1, .fromCamera = true}, capturetest::gradient(300, 400));
  filterScreenGolden(*this, filter, "filter_diy.png");
}

TEST_F(FilterScreenTest, ThePlainScreenAsItLooks) {
  auto filter = open({.fromCamera = true}, capturetest::gradient(300, 400));
  settle(filter);
  filter->filterSelectView()->itemViews()[2]->cilickSelectBtn();
  filterScreenGolden(*this, filter, "filter_plain.png");
}

}  // namespace
