#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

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
    auto base = std::filesystem::temp_directory_path();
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
  platform::Sandbox::setDefaultRootProvider([] { return (platform::testing::tempDir() / "home").string(); });
  ::testing::UnitTest::GetInstance()->listeners().Append(new platform::testing::CleanPlatform);
  // Tests never reach the outside network: every host name leads to loopback.
  platform::NetworkSandbox::setLoopbackOnly(true);
  // Leaves through main like any program: the state that background queues may still use at exit
  // is never destroyed (platform::Immortal), and the leak check runs at exit.
  return RUN_ALL_TESTS();
}
