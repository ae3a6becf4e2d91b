// The golden-image helper: a near rendering passes, a moved element fails, and the refresh
// variable writes the stored PNG.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/graphics/GraphicsContext.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

// Draws a 40 x 40 white picture with a 10 x 10 red block at (x, 10); shade sets red, so 195
// against 200 differs by 5 in one channel on 100 pixels.
std::shared_ptr<Image> blockAt(double x, uint8_t shade = 200) {
  auto c = GraphicsContext::createImageContext({40, 40}, false, 1);
  c->setFillColor(Color::whiteColor());
  c->fillRect(Rect(0, 0, 40, 40));
  c->setFillColor(Color::rgba(shade / 255.0, 0, 0));
  c->fillRect(Rect(x, 10, 10, 10));
  return c->makeImage();
}

// Clearing the refresh variable on teardown keeps a test that fails before unsetting it from
// making later tests write stored PNGs.
class GoldenImageTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv(testing::kUpdateGoldensVariable); }
};

TEST_F(GoldenImageTest, RefreshWritesTheGoldenThenSmallDifferencesPassAndMovedElementsFail) {
  auto golden = testing::tempDir() / "sub" / "block.png";
  // Set before the first comparison so this rendering is written as the stored PNG.
  setenv(testing::kUpdateGoldensVariable, "1", 1);
  testing::expectMatchesGolden(*blockAt(10), golden);
  ASSERT_TRUE(std::filesystem::exists(golden));
  unsetenv(testing::kUpdateGoldensVariable);

  testing::expectMatchesGolden(*blockAt(10, 195), golden);                     // a slight colour shift
  // Moving the block 10 pixels changes 200 of the 1600 pixels, at its old and new places.
  EXPECT_NONFATAL_FAILURE(testing::expectMatchesGolden(*blockAt(20), golden), "pixels differ");
}

TEST_F(GoldenImageTest, AMissingGoldenFailsAndNamesTheRefreshVariable) {
  EXPECT_FATAL_FAILURE(testing::expectMatchesGolden(*blockAt(0), testing::tempDir() / "none.png"),
                       "TWYN_UPDATE_GOLDENS=1");
}

TEST_F(GoldenImageTest, OnlyTheValueOneRefreshes) {
  // A set value other than one must not write; the missing file then fails fatally.
  setenv(testing::kUpdateGoldensVariable, "0", 1);
  EXPECT_FATAL_FAILURE(testing::expectMatchesGolden(*blockAt(0), testing::tempDir() / "block.png"),
                       "no stored rendering");
  EXPECT_FALSE(std::filesystem::exists(testing::tempDir() / "block.png"));
}

}  // namespace
}  // namespace platform
