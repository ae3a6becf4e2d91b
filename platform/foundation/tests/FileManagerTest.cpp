/*
 * Tests file operations inside per-test temporary folders. Atomic replacement must keep
 * permissions and never expose partial contents. Temporary files left by killed writers must be
 * cleaned up. Folder creation, listing, attributes, moves and removal are checked, as is the
 * sandbox that lays out home folders and resolves bundle resources. The cleanup test imitates
 * in-progress writes with names containing .tmp. and this process's id.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {
// Builds a path inside the test's temporary folder.
std::string temp(const std::string& name) {
  return (platform::testing::tempDir() / name).string();
}
// Wraps the string's bytes without copying, so the string must outlive the view. The call sites
// pass temporaries, which live until the end of the enclosing call.
ByteView bytes(const std::string& s) {
  return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
}  // namespace

TEST(FileManager, AtomicReplaceKeepsOldContentOrNew) {
  std::string path = temp("file.bin");
  ASSERT_TRUE(FileManager::writeAtomically(path, bytes("first")));
  EXPECT_EQ(FileManager::contentsAtPath(path), dataFromString("first"));
  // Permissions of the replaced file are kept; explicit ones win.
  ASSERT_TRUE(FileManager::setPermissions(path, 0640));
  ASSERT_TRUE(FileManager::writeAtomically(path, bytes("second")));
  // Without a mode, the 0640 of the replaced file is kept; an explicit 0600 overrides it.
  EXPECT_EQ(FileManager::attributesOfItem(path)->permissions, 0640u);
  ASSERT_TRUE(FileManager::writeAtomically(path, bytes("third"), nullptr, 0600));
  EXPECT_EQ(FileManager::attributesOfItem(path)->permissions, 0600u);
  EXPECT_EQ(FileManager::contentsAtPath(path), dataFromString("third"));
  // No temporary files are left beside it.
  EXPECT_EQ(FileManager::contentsOfDirectory(platform::testing::tempDir().string()),
            (std::vector<std::string>{"file.bin"}));

  // A failed write (the folder is missing) leaves nothing behind and reports why.
  std::string error;
  EXPECT_FALSE(FileManager::writeAtomically(temp("missing/file.bin"), bytes("x"), &error));
  EXPECT_NE(error.find("missing"), std::string::npos);

  // Readers running alongside a writer only ever see whole contents.
  std::string a(100000, 'a'), b(200000, 'b');
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  // The reader spins until writing stops. A failed read is skipped, and any content other than the
  // three whole strings counts as torn.
  std::thread reader([&] {
    while (!done) {
      auto d = FileManager::contentsAtPath(path);
      if (!d) continue;
      std::string s = stringFromData(*d);
      if (s != a && s != b && s != "third") ++torn;
    }
  });
  // Alternating 100000-byte and 200000-byte contents makes any partial read show up as a length or
  // mix matching neither.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(FileManager::writeAtomically(path, bytes(i % 2 ? a : b)));
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

namespace {
// The temporary files of atomic writes in a folder.
std::vector<std::string> tempFilesIn(const std::string& dir) {
  std::vector<std::string> out;
  // A folder that cannot be listed counts as empty.
  for (const auto& name : FileManager::contentsOfDirectory(dir).value_or(std::vector<std::string>{}))
    if (name.find(".tmp.") != std::string::npos) out.push_back(name);
  return out;
}
}  // namespace

TEST(FileManager, AtomicWritesRemoveTempFilesOfKilledWritersButNotOfLiveOnes) {
  std::string dir = temp("killed");
  ASSERT_TRUE(FileManager::createDirectory(dir));
  std::string path = dir + "/state.bin";
  std::string big(4 << 20, 'k');

  // A writer killed in the middle of a write leaves its temporary file behind.
  std::vector<std::string> left;
  // The child rewrites a 4 MiB file forever. The parent waits up to 10 seconds for a temporary
  // file, kills the child and reaps it. A kill that lands between writes leaves nothing behind, so
  // this retries up to 50 times.
  for (int attempt = 0; attempt < 50 && left.empty(); ++attempt) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child never leaves this loop, so only SIGKILL ends it and it never runs the parent's
      // code.
      for (;;) FileManager::writeAtomically(path, bytes(big));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A busy wait with no sleep, to catch the short window while a write is open.
    while (tempFilesIn(dir).empty() && std::chrono::steady_clock::now() < deadline) {
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    left = tempFilesIn(dir);
  }
  ASSERT_FALSE(left.empty());

  // Beside it: a write under way in this process, one whose pid has been reused (not touched for
  // long), and a file that only looks a little like a temporary one.
  std::string live = "state.bin.tmp." + std::to_string(getpid()) + ".a1B2c3";
  // Same pid as live, but its times are set past kStaleTempFileAge, so it reads as left by an
  // earlier process that had this pid.
  std::string reused = "other.bin.tmp." + std::to_string(getpid()) + ".Zz9Zz9";
  std::string unrelated = "notes.tmp.backup";
  for (const auto& name : {live, reused, unrelated})
    ASSERT_TRUE(FileManager::writeInPlace(dir + "/" + name, bytes("x")));
  // One extra minute keeps the file clear of the staleness boundary.
  auto old = std::chrono::system_clock::now() - FileManager::kStaleTempFileAge - std::chrono::minutes(1);
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::chrono::system_clock::to_time_t(old);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // Both access and modification times are set to the old time.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + reused).c_str(), times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + unrelated).c_str(), times, 0), 0);

  // The next write into the folder removes what no writer will finish, and only that.
  ASSERT_TRUE(FileManager::writeAtomically(dir + "/fresh.bin", bytes("new")));
  // The killed child's file and the stale one are removed. The live write and the unrelated name
  // stay, listed in name order.
  EXPECT_EQ(tempFilesIn(dir), (std::vector<std::string>{unrelated, live}));
}

TEST(FileManager, FoldersListingRemovalAndAttributes) {
  std::string root = temp("tree");
  // Missing parent folders are created by default; with false as the second argument, a missing
  // parent makes the call fail.
  ASSERT_TRUE(FileManager::createDirectory(root + "/a/b/c"));
  EXPECT_TRUE(FileManager::createDirectory(root + "/a/b/c"));  // already there
  EXPECT_FALSE(FileManager::createDirectory(root + "/x/y", false));
  ASSERT_TRUE(FileManager::createDirectory(root + "/private", true, nullptr, 0700));
  EXPECT_EQ(FileManager::attributesOfItem(root + "/private")->permissions, 0700u);
  ASSERT_TRUE(FileManager::writeInPlace(root + "/a/f.txt", bytes("hello")));
  ASSERT_TRUE(FileManager::writeInPlace(root + "/a/b/g.txt", bytes("x")));

  bool isDirectory = false;
  EXPECT_TRUE(FileManager::fileExists(root + "/a", &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_TRUE(FileManager::fileExists(root + "/a/f.txt", &isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_FALSE(FileManager::fileExists(root + "/nothing"));
  EXPECT_EQ(FileManager::contentsOfDirectory(root + "/a"), (std::vector<std::string>{"b", "f.txt"}));
  EXPECT_FALSE(FileManager::contentsOfDirectory(root + "/nothing"));
  EXPECT_FALSE(FileManager::contentsAtPath(root + "/a"));  // a folder is not a file

  auto attributes = FileManager::attributesOfItem(root + "/a/f.txt");
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->type, FileAttributes::Type::Regular);
  EXPECT_EQ(attributes->size, 5u);
  // Modification time must fall within a minute of now. Creation time is checked only when
  // reported, and then must not be more than a second after modification.
  EXPECT_NEAR(attributes->modificationDate.timeIntervalSince1970(), static_cast<double>(::time(nullptr)), 60);
  if (attributes->creationDate) {
    EXPECT_LE(*attributes->creationDate, attributes->modificationDate.addingTimeInterval(1));
  }
  ::symlink((root + "/a/f.txt").c_str(), (root + "/link").c_str());
  // A link's attributes describe the link itself, not its target.
  EXPECT_EQ(FileManager::attributesOfItem(root + "/link")->type, FileAttributes::Type::SymbolicLink);

  ASSERT_TRUE(FileManager::moveItem(root + "/a/f.txt", root + "/moved.txt"));
  EXPECT_FALSE(FileManager::moveItem(root + "/moved.txt", root + "/a/b/g.txt"));  // destination exists
  EXPECT_EQ(FileManager::contentsAtPath(root + "/moved.txt"), dataFromString("hello"));
  EXPECT_TRUE(FileManager::removeItem(root + "/link"));
  EXPECT_TRUE(FileManager::fileExists(root + "/moved.txt"));  // the link's target stays
  // Removing a folder takes its contents with it; removing it a second time fails.
  EXPECT_TRUE(FileManager::removeItem(root + "/a"));
  EXPECT_FALSE(FileManager::fileExists(root + "/a"));
  EXPECT_FALSE(FileManager::removeItem(root + "/a"));
}

TEST(Sandbox, RootHoldsThePhoneFoldersAndTheBundleIsSeparate) {
  // Tests get a fresh home of their own without asking.
  std::string home = Sandbox::root();
  // The home path must begin with the test temporary folder's path.
  EXPECT_EQ(home.rfind(platform::testing::tempDir().string(), 0), 0u);
  for (const std::string& folder :
       {Sandbox::documentsPath(), Sandbox::libraryPath(), Sandbox::cachesPath(), Sandbox::tmpPath()}) {
    bool isDirectory = false;
    EXPECT_TRUE(FileManager::fileExists(folder, &isDirectory) && isDirectory) << folder;
  }
  EXPECT_EQ(Sandbox::cachesPath(), home + "/Library/Caches");
  EXPECT_EQ(Sandbox::pathInHome("Library/OrvoConf"), home + "/Library/OrvoConf");

  std::string other = temp("other-root/");
  // A trailing slash on the new root is dropped, and the home folders are created under it.
  ASSERT_TRUE(Sandbox::setRoot(other));
  EXPECT_EQ(Sandbox::root(), temp("other-root"));
  EXPECT_TRUE(FileManager::fileExists(Sandbox::documentsPath()));

  std::string bundle = temp("bundle");
  ASSERT_TRUE(FileManager::createDirectory(bundle + "/sub"));
  ASSERT_TRUE(FileManager::writeInPlace(bundle + "/errorCodeConfig.plist", bytes("x")));
  ASSERT_TRUE(FileManager::writeInPlace(bundle + "/sub/a.json", bytes("x")));
  ASSERT_TRUE(FileManager::writeInPlace(temp("secret"), bytes("x")));
  // Resources resolve only to files inside the bundle. A missing name, a folder, and paths that
  // escape through .. or are given as absolute all yield nothing.
  Sandbox::setBundlePath(bundle);
  EXPECT_EQ(Sandbox::pathForResource("errorCodeConfig", "plist"), bundle + "/errorCodeConfig.plist");
  EXPECT_EQ(Sandbox::pathForResource("sub/a.json"), bundle + "/sub/a.json");
  EXPECT_FALSE(Sandbox::pathForResource("missing", "plist"));
  EXPECT_FALSE(Sandbox::pathForResource("sub"));
  EXPECT_FALSE(Sandbox::pathForResource("../secret"));
  EXPECT_FALSE(Sandbox::pathForResource("sub/../../secret"));
  EXPECT_FALSE(Sandbox::pathForResource(temp("secret")));
}
