// File-path helpers over the bundle, Documents and Caches.

#include <gtest/gtest.h>

#include "SNSLib/Resource/SLResourceUtil.h"
#include "platform/foundation/Sandbox.h"

namespace {

// Checks that paths join the sandbox root with a slash, that a bundle lookup refuses a name
// climbing out with "..", and that files in Caches and Documents round-trip through create, read
// and delete.
TEST(SLResourceUtilTest, FilesInDocumentsCachesAndTheBundle) {
  EXPECT_EQ(SLResourceUtil::filePathInUserDir("a/b.txt"), platform::Sandbox::documentsPath() + "/a/b.txt");
  EXPECT_EQ(SLResourceUtil::filePathInCacheDir("c"), platform::Sandbox::cachesPath() + "/c");
  EXPECT_TRUE(SLResourceUtil::fileContentInBundle("default_config.json"));
  EXPECT_FALSE(SLResourceUtil::fileContentInBundle("../CMakeLists.txt"));

  ASSERT_TRUE(SLResourceUtil::createDirectoryInCacheDir("pics"));
  ASSERT_TRUE(SLResourceUtil::createFileInCacheDir("pics/a.JPG", platform::dataFromString("1")));
  ASSERT_TRUE(SLResourceUtil::createFileInCacheDir("pics/b.jpg", platform::dataFromString("2")));
  ASSERT_TRUE(SLResourceUtil::createFileInCacheDir("pics/c.png", platform::dataFromString("3")));
  EXPECT_EQ(SLResourceUtil::fileContentAtCacheDir("pics/b.jpg"), platform::dataFromString("2"));
  // The extension match ignores case: with "jpg", both a.JPG and b.jpg are removed while c.png
  // stays.
  SLResourceUtil::deleteDirectoryContentWithExtnameAtCacheDir("jpg", "pics");
  EXPECT_FALSE(SLResourceUtil::fileExistsAtCacheDir("pics/a.JPG"));
  EXPECT_FALSE(SLResourceUtil::fileExistsAtCacheDir("pics/b.jpg"));
  EXPECT_TRUE(SLResourceUtil::fileExistsAtCacheDir("pics/c.png"));
  // Deleting the directory succeeds once and leaves no cache folder behind; the second call finds
  // nothing and answers false.
  EXPECT_TRUE(SLResourceUtil::deleteFileAtCacheDir("pics"));
  EXPECT_FALSE(SLResourceUtil::deleteFileAtCacheDir("pics"));

  ASSERT_TRUE(SLResourceUtil::createFileInUserDir("note.txt", platform::dataFromString("n")));
  EXPECT_TRUE(SLResourceUtil::fileExistsAtUserDir("note.txt"));
  EXPECT_EQ(SLResourceUtil::fileContentAtUserDir("note.txt"), platform::dataFromString("n"));
  EXPECT_TRUE(SLResourceUtil::deleteFileAtUserDir("note.txt"));
  // Once the file is deleted, reading it gives an empty answer rather than the old data.
  EXPECT_FALSE(SLResourceUtil::fileContentAtUserDir("note.txt"));
}

}  // namespace
