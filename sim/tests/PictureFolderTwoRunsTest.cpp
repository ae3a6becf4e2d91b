// Two runs given one --pictures folder at once: each keeps its pictures in a folder of its own, so
// neither meets the other's files (a name the other took would fail its step) and neither's
// contact sheet shows or misses the other's pictures.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/TestSupport.h"
#include "sim/harness/PictureFolder.h"

namespace {

// Both runs make their folders before either keeps a picture: a folder that is new or empty must
// not become the pictures folder of both.
TEST(PictureFolderTwoRuns, TwoRunsIntoOneNewOrEmptyFolderGetFoldersOfTheirOwn) {
  const auto root = platform::testing::tempDir();
  for (const bool existsEmpty : {false, true}) {
    SCOPED_TRACE(existsEmpty ? "an empty folder" : "a new folder");
    const auto dir = root / (existsEmpty ? "empty" : "new");
    if (existsEmpty) std::filesystem::create_directories(dir);
    PictureFolder first(dir, "couple-day", false);
    PictureFolder second(dir, "couple-day", false);
    std::string error;
    ASSERT_TRUE(first.make(&error)) << error;
    ASSERT_TRUE(second.make(&error)) << error;
    EXPECT_NE(first.folder(), second.folder());
    // What one keeps, the other can keep under the same name.
    ASSERT_TRUE(first.writeNew("A-04-login.png", "first", 5, &error)) << error;
    EXPECT_TRUE(second.writeNew("A-04-login.png", "second", 6, &error)) << error;
    ASSERT_TRUE(first.writeNew("contact.png", "first", 5, &error)) << error;
    EXPECT_TRUE(second.writeNew("contact.png", "second", 6, &error)) << error;
  }
}

}  // namespace
