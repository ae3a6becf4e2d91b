// The README's main job through the harness: the first-session script played against a devserver
// process and an app host running the app shell; every step works, each screen's tree is printed,
// the password typed is never echoed, and the login and home screens are drawn as their reviewed
// goldens and kept with the run's contact sheet.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "analytics/EVRConfig.h"
#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

TEST(FirstSession, LogsInAsThePairedDemoAccountAndLandsOnTheHomeScreen) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "first-session.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  options.keep = true;  // the host's log is read below
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();
  // Nothing went to a port nobody chose: the host's log holds no load of the analytics SDK's
  // built-in report address (a refused load is logged with its address).
  const std::string keptMarker = "kept the run's scratch folder (logs, sandboxes): ";
  const auto kept = text.find(keptMarker);
  ASSERT_NE(kept, std::string::npos) << text;
  const std::filesystem::path scratch =
      text.substr(kept + keptMarker.size(), text.find('\n', kept) - kept - keptMarker.size());
  std::ifstream hostLog(scratch / "A.log");
  const std::string log((std::istreambuf_iterator<char>(hostLog)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(scratch);
  ASSERT_FALSE(log.empty());
  const std::string analytics = EVRConfig::kDefaultReportURL;
  EXPECT_EQ(log.find(analytics.substr(analytics.find("//") + 2)), std::string::npos) << "the host reached " << analytics;
  // The screens in order: the login screen's form, then the couple on the home screen.
  const auto loginForm = text.find("placeholder=\"帐号\"");
  const auto home = text.find("text=\"阿远\" tag=300");
  ASSERT_NE(loginForm, std::string::npos) << text;
  ASSERT_NE(home, std::string::npos) << text;
  EXPECT_LT(loginForm, home);
  EXPECT_NE(text.find("10001_10002"), std::string::npos) << text;
  // The account typed is shown; the password typed into the secure field never is.
  EXPECT_NE(text.find(R"x("tag":101,"value":10001)x"), std::string::npos) << text;
  EXPECT_NE(text.find(R"x("tag":102,"value":"(hidden)")x"), std::string::npos) << text;
  EXPECT_EQ(text.find("twyn-pass-1234"), std::string::npos) << text;
  EXPECT_TRUE(platform::Image::imageWithContentsOfFile(pictures / "contact.png"));

  expectKeptPicturesMatchGoldens(pictures, platform::testing::sourceDir() / "sim" / "tests" / "goldens",
                                 {{"A", "login"}, {"A", "guide"}, {"A", "home"}});
}

}  // namespace
