// The stores' writer: files are written off the asking thread, in the order asked, the newest
// bytes of a file winning, and a removal after a write leaves no file; a failure is told to the
// store that asked; a named task runs in the same order, the newest of a name replacing one that
// waits; what was asked before the process leaves is on disk after it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/FileManager.h"
#include "platform/testing/ChildTest.h"
#include "platform/testing/Gate.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Data;

constexpr const char* kExitPathVar = "TWYN_ORVO_WRITER_EXIT_PATH";
// Large enough that its write and sync outlast a process's exit.
constexpr size_t kLargeStore = size_t{16} << 20;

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

// Tasks of one name: the newest replaces one that waits and runs in its own turn, after the write
// and the other name's task asked before it (the keychain item given a new key, then tickets sealed
// under it: the tickets never reach the disk first); another name's task keeps its own turn.
TEST(OrvoStoreWriter, TheNewestTaskOfANameRunsInItsOwnTurnAndTheOneWaitingIsDropped) {
  auto& writer = OrvoStoreWriter::shared();
  const std::string path = (platform::testing::tempDir() / "a").string();
  std::vector<std::string> ran;  // written on the writer's thread, read once it is done
  auto task = [&](std::string name) {
    return [&ran, &path, name] { ran.push_back(name + (platform::FileManager::fileExists(path) ? "+a" : "")); };
  };
  platform::testing::Gate gate;
  writer.run("test: hold", gate.waiter());
  writer.run("item", task("first"));
  writer.write(path, Data{1});
  writer.run("other", task("other"));
  writer.run("item", task("second"));
  gate.open();
  writer.waitForWrites();
  // "second" comes after the file and "other", asked before it: what is asked later never lands
  // before what was asked between.
  EXPECT_EQ(ran, (std::vector<std::string>{"other+a", "second+a"}));
}

// A write that fails (the file's name taken by a folder) is told to the store that asked, with the
// reason; what is at the path stays as it was.
TEST(OrvoStoreWriter, AFailedWriteIsToldToTheStoreThatAskedForIt) {
  auto& writer = OrvoStoreWriter::shared();
  const std::string path = (platform::testing::tempDir() / "taken").string();
  ASSERT_TRUE(platform::FileManager::createDirectory(path + "/inside", true));
  std::mutex mutex;
  std::vector<std::string> told;
  writer.write(path, Data{1}, 0600, [&](const std::string& why) {
    std::lock_guard lock(mutex);
    told.push_back(why);
  });
  writer.waitForWrites();
  std::lock_guard lock(mutex);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
  bool isDirectory = false;
  EXPECT_TRUE(platform::FileManager::fileExists(path + "/inside", &isDirectory) && isDirectory);
}

// The child: asks for a write, then leaves the process at once (exit, as returning from main does).
TEST(OrvoStoreWriterChild, DISABLED_WriteThenLeave) {
  const char* path = std::getenv(kExitPathVar);
  ASSERT_TRUE(path);
  OrvoStoreWriter::shared().write(path, Data(kLargeStore, 0x5a), 0600);
  std::exit(0);
}

TEST(OrvoStoreWriter, AWriteAskedRightBeforeTheProcessLeavesIsOnDiskAfterIt) {
  const std::string path = (platform::testing::tempDir() / "store").string();
  platform::testing::ChildTest child("OrvoStoreWriterChild.DISABLED_WriteThenLeave",
                                     {std::string(kExitPathVar) + "=" + path});
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(platform::testing::ChildTest::passed(child.wait()));
  auto attributes = platform::FileManager::attributesOfItem(path);
  ASSERT_TRUE(attributes) << "the store was not written";
  EXPECT_EQ(attributes->size, kLargeStore);
  EXPECT_EQ(attributes->permissions & 0777, 0600u);
}

}  // namespace
