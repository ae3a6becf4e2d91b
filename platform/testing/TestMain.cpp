#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

#include <unistd.h>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Carrier.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NetworkSandbox.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecureItemStore.h"
#include "platform/foundation/URLOpener.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestSupport.h"

namespace platform::testing {

namespace {
std::mutex gHooksMutex;
std::vector<std::function<void()>>& hooks() {
  static std::vector<std::function<void()>> h;
  return h;
}
// The test's own temporary folder: made on first use, removed when the test ends. A background
// queue still busy with the test before (a log written after its upload failed) may ask for it
// while the main thread starts the next test, so it is read and set under a lock.
std::mutex gTempDirMutex;
std::filesystem::path gTempDir;

// The tests' folders are made inside one folder of the process, removed when the process leaves:
// a write that a background writer makes after its test ended (a store flushed on the writer's
// thread, a configuration saved late) makes its test's folder again, and it goes with this one.
// Made in main before any test, so that its removal at exit comes after every late write made at
// exit (those handlers are registered later, so they run first).
std::filesystem::path gProcessFolder;
pid_t gProcessFolderOwner = 0;

void removeProcessFolder() {
  // A child forked from a test leaves through exit too; the folder is its parent's.
  if (::getpid() != gProcessFolderOwner) return;
  std::error_code ec;
  std::filesystem::remove_all(gProcessFolder, ec);
}

void makeProcessFolder() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto p = base / ("twyn-tests-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      gProcessFolder = p;
      break;
    }
    if (ec && ec != std::errc::file_exists) {
      std::fprintf(stderr, "cannot make the tests' temporary folder %s: %s\n", p.c_str(), ec.message().c_str());
      std::exit(2);
    }
  }
  gProcessFolderOwner = ::getpid();
  std::atexit(removeProcessFolder);
}

std::filesystem::path processFolder() {
  if (gProcessFolder.empty()) makeProcessFolder();
  return gProcessFolder;
}

class CleanPlatform : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    Clock::useRealClock();
    Calendar::resetDefaults();
    RunLoop::resetMain();
    // Each test gets its own home folder (made on first use) and the source tree's bundle.
    Sandbox::resetForTesting();
    Sandbox::setBundlePath((sourceDir() / "resources").string());
    NotificationCenter::resetForTesting();
    UserDefaults::resetForTesting();
    SecureItemStore::resetForTesting();
    Device::resetForTesting();
    Carrier::resetForTesting();
    Reachability::resetForTesting();
    Pasteboard::resetForTesting();
    URLOpener::resetForTesting();
    std::vector<std::function<void()>> copy;
    {
      std::lock_guard lock(gHooksMutex);
      copy = hooks();
    }
    for (auto& h : copy) h();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    // Tasks left on the main loop may hold objects of the test; run them out before the next test.
    RunLoop::main()->drain();
    UserDefaults::resetForTesting();  // no background save into the folder removed below
    Clock::useRealClock();
    std::lock_guard lock(gTempDirMutex);
    if (!gTempDir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(gTempDir, ec);
      gTempDir.clear();
    }
  }
};
}  // namespace

std::filesystem::path tempDir() {
  std::lock_guard lock(gTempDirMutex);
  if (gTempDir.empty()) {
    std::random_device rd;
    auto base = processFolder();
    for (;;) {
      auto p = base / ("twyn-test-" + std::to_string(rd()));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) {
        gTempDir = p;
        break;
      }
    }
  }
  return gTempDir;
}

void addResetHook(std::function<void()> hook) {
  std::lock_guard lock(gHooksMutex);
  hooks().push_back(std::move(hook));
}

std::filesystem::path sourceDir() {
  if (const char* env = std::getenv("TWYN_SOURCE_DIR")) return env;
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

}  // namespace platform::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::testing::processFolder();
  platform::Sandbox::setDefaultRootProvider([] { return (platform::testing::tempDir() / "home").string(); });
  ::testing::UnitTest::GetInstance()->listeners().Append(new platform::testing::CleanPlatform);
  // Tests never reach the outside network: every host name leads to loopback.
  platform::NetworkSandbox::setLoopbackOnly(true);
  // Leaves through main like any program: the state that background queues may still use at exit
  // is never destroyed (platform::Immortal), and the leak check runs at exit.
  return RUN_ALL_TESTS();
}
