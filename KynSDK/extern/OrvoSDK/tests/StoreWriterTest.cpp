// The stores' writer: files are written off the asking thread, in the order asked, the newest
// bytes of a file winning, and a removal after a write leaves no file.

#include <gtest/gtest.h>

#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FileManager.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Data;

TEST(OrvoStoreWriter, WritesLandInOrderAndTheNewestBytesWin) {
  auto& writer = OrvoStoreWriter::shared();
  const std::string a = (platform::testing::tempDir() / "a").string();
  const std::string b = (platform::testing::tempDir() / "b").string();
  writer.write(a, Data{1});
  writer.write(b, Data{2});
  writer.write(a, Data{3});
  writer.remove(b);
  writer.waitForWrites();
  EXPECT_EQ(platform::FileManager::contentsAtPath(a), Data{3});
  EXPECT_FALSE(platform::FileManager::fileExists(b));

  // A removal then a write: the file is there with the bytes.
  writer.remove(a);
  writer.write(a, Data{4}, 0600);
  writer.waitForWrites();
  EXPECT_EQ(platform::FileManager::contentsAtPath(a), Data{4});
}

}  // namespace
