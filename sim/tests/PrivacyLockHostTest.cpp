// The privacy lock on an app host against a devserver process: leaving the app on the settings'
// switch-off screen still asks for the code on the way back, on the unlock screen (no way back);
// a push's screen answered while the lock shows waits behind it and opens once the code is typed.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

TEST(PrivacyLockHost, ComingBackAsksForTheCodeAndPushesWaitBehindTheLock) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "privacy-lock.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  for (const char* name : {"switch-off", "unlock", "push-behind-lock", "store"})
    EXPECT_TRUE(std::filesystem::exists(keptPicture(pictures, "A", name))) << name;
}

}  // namespace
