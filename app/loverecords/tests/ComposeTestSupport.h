#pragma once
// The compose and timeline screen tests' setting: the couple's store with 10001 logged in (阿远,
// paired with 小雨), a navigation stack on the UI tester's window, the network off (records the
// screens hand to the submit queue stay local), and photos written to Documents as the pickers do.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SNSLib/UI/SLTipView.h"
#include "app/loverecords/tests/LoveRecordsTestSupport.h"
#include "app/photos/clip/ResizeCategory.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "app/photos/picker/SNSelectImgeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/foundation/Reachability.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

namespace composetest {

// A picture of one colour with a darker band across it, so that its orientation shows.
inline std::shared_ptr<platform::Image> picture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  platform::Data pixels(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t at = (static_cast<size_t>(y) * w + x) * 4;
      const bool band = y > h / 3 && y < h / 2;
      pixels[at] = band ? r / 2 : r;
      pixels[at + 1] = band ? g / 2 : g;
      pixels[at + 2] = band ? b / 2 : b;
      pixels[at + 3] = 255;
    }
  }
  return platform::Image::imageWithPixels(w, h, std::move(pixels));
}

// A picked photo as the multi-photo picker hands it over, its file written (unless `write` is off).
inline std::shared_ptr<SNSelectImgeInfo> pickedPhoto(const std::string& name, int w, int h, uint8_t r, uint8_t g,
                                                     uint8_t b, bool write = true) {
  auto& files = THImageLocalFileManager::shareImageFileManager();
  auto full = picture(w, h, r, g, b);
  auto info = std::make_shared<SNSelectImgeInfo>();
  info->setThumbnailImage(ResizeCategory::correctImge(*full, {80, 80}));
  info->setLocalUrlStr(files.filePathForPath(name).value());
  info->setImageSize(full->size());
  if (write) {
    EXPECT_TRUE(files.imageSaveToPath(full, *info->localUrlStr()));
  }
  return info;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
    platform::AlertView::resetForTesting();
    lovetest::installStore();
    lovetest::logInCouple();
    auto home = THDataCenter::defaultDataCenter()->homeInfo();
    home->userInfo->setNickname(std::string("阿远"));
    home->pairInfo->setNickname(std::string("小雨"));
    nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    nav->setNavigationBarHidden(true);
    THViewControllerNavigator::initWithNavigationViewController(nav);
    tester.setRootViewController(nav);
    tester.pump();
  }
  void TearDown() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::GraphicsSettings::resetForTesting();
  }
  // The texts of the tips showing now.
  std::vector<std::string> tips() const {
    std::vector<std::string> out;
    for (const auto& tip : tester.findAllByType<SLTipView>()) {
      if (tip->message() && !tip->message()->empty()) out.push_back(*tip->message());
    }
    return out;
  }
  void expectGolden(const char* name) {
    tester.pump(0.5);
    auto shot = platform::ViewRenderer::imageOfView(*tester.window(), 1);
    ASSERT_TRUE(shot);
    platform::testing::expectMatchesGolden(*shot,
                                           platform::testing::sourceDir() / "app/loverecords/tests/goldens" / name);
  }

  platform::UITester tester;
  std::shared_ptr<platform::NavigationController> nav;
};

}  // namespace composetest
