// The stores' writer: files are written off the asking thread, in the order asked across files and
// tasks, the newest bytes of a file winning, and a removal after a write leaves no file; a failure
// is told to the store that asked; news of writes made comes after them on the queue asked; what
// was asked before the process leaves is on disk after it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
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

// The order asked holds across files and tasks: X asked, then Y, then X again never lets Y land
// before X's first bytes (the keychain item holding a key, then the tickets sealed under it, then
// the item again for a new ksid: the tickets never reach the disk with no stored key for them).
// Only work of one name asked back to back, nothing between, is merged.
TEST(OrvoStoreWriter, WhatIsAskedLaterNeverLandsBeforeWhatWasAskedEarlier) {
  auto& writer = OrvoStoreWriter::shared();
  const std::string x = (platform::testing::tempDir() / "x").string();
  const std::string y = (platform::testing::tempDir() / "y").string();
  std::vector<std::string> ran;  // written on the writer's thread, read once it is done
  auto contents = [](const std::string& path) {
    auto bytes = platform::FileManager::contentsAtPath(path);
    return bytes && bytes->size() == 1 ? std::to_string((*bytes)[0]) : std::string("-");
  };
  auto seeing = [&](const std::string& name) {
    return [&, name] { ran.push_back(name + " sees x=" + contents(x) + " y=" + contents(y)); };
  };
  {
    // X a file, Y a task.
    platform::testing::Gate gate;
    writer.run("test: hold", gate.waiter());
    writer.write(x, Data{1});
    writer.run("y", seeing("y"));
    writer.write(x, Data{3});
    writer.run("after", seeing("after"));
    gate.open();
    writer.waitForWrites();
  }
  {
    // X a task, Y a file; then X twice back to back (merged: only the newer runs).
    platform::testing::Gate gate;
    writer.run("test: hold", gate.waiter());
    writer.run("x", seeing("x first"));
    writer.write(y, Data{2});
    writer.run("x", seeing("x newer"));
    writer.run("z", seeing("z dropped"));
    writer.run("z", seeing("z kept"));
    gate.open();
    writer.waitForWrites();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"y sees x=1 y=-", "after sees x=3 y=-", "x first sees x=3 y=-",
                                           "x newer sees x=3 y=2", "z kept sees x=3 y=2"}));
}

// News of writes made comes on the queue asked, after every write asked before it, never on the
// asking thread's stack.
TEST(OrvoStoreWriter, WhenWrittenComesOnTheQueueAskedOnceTheWritesBeforeAreMade) {
  auto& writer = OrvoStoreWriter::shared();
  const std::string path = (platform::testing::tempDir() / "told").string();
  platform::testing::Gate gate;
  writer.run("test: hold", gate.waiter());
  writer.write(path, Data{7});
  bool told = false;
  bool onMain = false;
  std::optional<Data> seen;
  writer.whenWritten(platform::DispatchQueue::main(), [&] {
    told = true;
    onMain = platform::DispatchQueue::isMainQueue();
    seen = platform::FileManager::contentsAtPath(path);
  });
  EXPECT_FALSE(told);
  gate.open();
  ASSERT_TRUE(platform::RunLoop::main()->runUntil([&] { return told; }, std::chrono::seconds(20)));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(seen, Data{7});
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
