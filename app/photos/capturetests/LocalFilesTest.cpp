// Picture files in Documents: names, JPEG round trip, missing files, and paths that would leave
// Documents.

#include <gtest/gtest.h>

#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

namespace {

using platform::FileManager;
using platform::Sandbox;

THImageLocalFileManager& files() { return THImageLocalFileManager::shareImageFileManager(); }

TEST(LocalFilesTest, APictureGoesToDocumentsAsJpegUnderItsNameAndComesBack) {
  const auto path = files().filePathForPath("5D4C3B2A-0000-4000-8000-00000000CAFE");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, Sandbox::documentsPath() + "/5D4C3B2A-0000-4000-8000-00000000CAFE");
  EXPECT_FALSE(files().pathExit(*path));
  EXPECT_FALSE(files().imageDataByPath(*path));  // nothing, not empty data
  EXPECT_FALSE(files().imageByPath(*path));

  ASSERT_TRUE(files().imageSaveToPath(capturetest::gradient(120, 90), *path));
  EXPECT_TRUE(files().pathExit(*path));
  const auto data = files().imageDataByPath(*path);
  ASSERT_TRUE(data);
  ASSERT_GE(data->size(), 3u);
  EXPECT_EQ((*data)[0], 0xFF);  // JPEG start of image
  EXPECT_EQ((*data)[1], 0xD8);
  auto back = files().imageByPath(*path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 120);
  EXPECT_EQ(back->pixelHeight(), 90);
  // Nothing but the file itself is left in Documents (the write is atomic).
  EXPECT_EQ(FileManager::contentsOfDirectory(Sandbox::documentsPath())->size(), 1u);

  files().deleteImageByPath(*path);
  EXPECT_FALSE(files().pathExit(*path));
  files().deleteImageByPath(*path);  // a missing file is no error
}

TEST(LocalFilesTest, NamesAndPathsStayInsideDocuments) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(files().filePathForPath(bad));
  }
  EXPECT_FALSE(files().filePathForPath(std::string(THImageLocalFileManager::kMaxNameBytes + 1, 'a')));

  // A file beside Documents, reachable only through "..": never read, written or deleted.
  const std::string outside = Sandbox::libraryPath() + "/keep.jpg";
  ASSERT_TRUE(FileManager::createDirectory(Sandbox::libraryPath()));
  ASSERT_TRUE(FileManager::writeAtomically(outside, capturetest::pngOf(capturetest::solid(4, 4, 1, 2, 3))));
  ASSERT_TRUE(FileManager::createDirectory(Sandbox::documentsPath() + "/sub"));
  for (const std::string& path : {Sandbox::documentsPath() + "/../Library/keep.jpg", outside,
                                  std::string("Documents/keep.jpg"), Sandbox::documentsPath() + "/sub"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(files().pathExit(path));
    EXPECT_FALSE(files().imageDataByPath(path));
    EXPECT_FALSE(files().imageSaveToPath(capturetest::solid(4, 4, 0, 0, 0), path));
    files().deleteImageByPath(path);
  }
  EXPECT_TRUE(FileManager::fileExists(outside));
  EXPECT_TRUE(FileManager::fileExists(Sandbox::documentsPath() + "/sub"));
  // A path written with "." or a double separator still names the same file in Documents.
  const std::string plain = *files().filePathForPath("p1");
  ASSERT_TRUE(files().imageSaveToPath(capturetest::solid(4, 4, 9, 9, 9), Sandbox::documentsPath() + "/./p1"));
  EXPECT_TRUE(files().pathExit(plain));
}

}  // namespace
