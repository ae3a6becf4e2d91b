// The run's picture folder. Two runs given one --pictures folder at once: each keeps its pictures in
// a folder of its own, so neither meets the other's files (a name the other took would fail its
// step) and neither's contact sheet shows or misses the other's pictures. A folder swapped for a
// link after its mkdir (by anyone who may write the folder it sits in) is not written through; a
// new folder named with a trailing slash is the run's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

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

namespace fs = std::filesystem;

// The other user's move: the run's folder is renamed away (its parent is theirs to write) and a
// link of its name points where they like.
void swapForLink(const fs::path& folder, const fs::path& target) {
  fs::rename(folder, folder.string() + ".moved");
  fs::create_directory_symlink(target, folder);
}

TEST(PictureFolderWrites, AFolderSwappedForALinkAfterItsMkdirIsNotWrittenThrough) {
  const auto root = platform::testing::tempDir();
  const auto rendered = root / "rendered.png";
  std::ofstream(rendered) << "a picture the host rendered";
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "DIR there already: the fresh folder swapped" : "DIR made by the run: DIR swapped");
    const auto shared = root / (exists ? "shared-there" : "shared-new");
    const auto victim = root / (exists ? "victims-folder-1" : "victims-folder-2");
    fs::create_directories(victim);
    if (exists) fs::create_directories(shared);
    const auto dir = exists ? shared : shared / "pics";
    PictureFolder pictures(dir, "first-session", false);
    std::string error;
    ASSERT_TRUE(pictures.make(&error)) << error;
    swapForLink(pictures.folder(), victim);
    // The run's files go into the folder it made (held open), wherever that folder now is, and
    // nothing lands where the link points.
    EXPECT_TRUE(pictures.writeNew("contact.png", "sheet", 5, &error)) << error;
    EXPECT_TRUE(pictures.copyNew(rendered, "A-04-login.png", &error)) << error;
    EXPECT_TRUE(fs::exists(pictures.folder().string() + ".moved/A-04-login.png"));
    EXPECT_EQ(pictures.readBack("contact.png"), std::optional<std::string>("sheet"));
    EXPECT_FALSE(fs::exists(victim / "contact.png")) << "the contact sheet went through the link";
    EXPECT_FALSE(fs::exists(victim / "A-04-login.png")) << "the picture went through the link";
  }
}

// "--pictures pics/" where pics does not exist: the run makes pics and it is the run's own, as
// "--pictures pics" would be.
TEST(PictureFolderWrites, ANewFolderWrittenWithATrailingSlashIsTheRunsOwn) {
  const auto root = platform::testing::tempDir();
  const fs::path dir = (root / "pics").string() + "/";
  ASSERT_FALSE(fs::exists(root / "pics"));
  PictureFolder pictures(dir, "first-session", false);
  std::string error, note;
  ASSERT_TRUE(pictures.make(&error, &note)) << error;
  EXPECT_EQ(note, "") << "the run made the folder, yet says: " << note;
  EXPECT_EQ(pictures.folder(), root / "pics");
}

}  // namespace
