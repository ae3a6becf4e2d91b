// Picture files in Documents: names, JPEG round trip, missing files, paths that would leave
// Documents, and writes announced ahead (waited for without blocking, dropped by a delete).

#include <gtest/gtest.h>

#include <thread>

#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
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

// The picker announces its files and writes them later on another thread: whoever stores a record
// naming them hears once they are written (on the main queue, nobody blocked meanwhile), and a
// file deleted before or during its write is left nowhere.
TEST(LocalFilesTest, AnnouncedWritesAreAwaitedWithoutBlockingAndADeletedOneLeavesNoFile) {
  const std::string a = *files().filePathForPath("a"), b = *files().filePathForPath("b");
  const std::string c = *files().filePathForPath("c"), other = *files().filePathForPath("other");
  files().announceWrite(a);
  files().announceWrite(b);
  EXPECT_TRUE(files().isBeingWritten({other, a}));
  EXPECT_FALSE(files().isBeingWritten({other}));
  int written = 0, none = 0;
  files().whenWritten({a, b}, [&] { ++written; });
  files().whenWritten({other}, [&] { ++none; });
  auto loop = platform::RunLoop::main();
  ASSERT_TRUE(loop->runUntil([&] { return none == 1; }));
  EXPECT_EQ(written, 0);

  files().deleteImageByPath(b);
  std::thread writer([&] {
    EXPECT_TRUE(files().writeAnnouncedImage(capturetest::gradient(120, 90), a));
    EXPECT_FALSE(files().writeAnnouncedImage(capturetest::gradient(120, 90), b));
  });
  writer.join();
  ASSERT_TRUE(loop->runUntil([&] { return written == 1; }));
  EXPECT_TRUE(files().pathExit(a));
  EXPECT_FALSE(files().pathExit(b));
  EXPECT_FALSE(files().isBeingWritten({a, b}));

  // A delete while the write may be under way returns at once; the writer removes what it made.
  files().announceWrite(c);
  std::thread late([&] { files().writeAnnouncedImage(capturetest::gradient(1600, 1200), c); });
  files().deleteImageByPath(c);
  late.join();
  EXPECT_FALSE(files().pathExit(c));
  EXPECT_FALSE(files().isBeingWritten({c}));
  // Nothing is left in Documents but the one file written (no temporary file either).
  EXPECT_EQ(FileManager::contentsOfDirectory(Sandbox::documentsPath())->size(), 1u);
}

}  // namespace
