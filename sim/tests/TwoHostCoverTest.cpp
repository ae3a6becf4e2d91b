// Two partners and the home cover: the cover script played against a devserver process and two
// app hosts. A's cover goes through the library, crop and filter screens to the upload server and
// the picture wall; B's next main page carries it, and none after A deleted it.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

TEST(TwoHostCover, ACoverAddedByOnePartnerReachesTheOthersMainPageAndLeavesWithTheDelete) {
  // Played where it lies, from the build folder: its picture is named from the script's own folder.
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "cover.twyn";

  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string log = out.str();

  // A's home info holds the uploaded picture's address with "800"; B's main page the same
  // address (its own size suffix), and after the delete nothing.
  std::smatch a;
  ASSERT_TRUE(std::regex_search(log, a, std::regex("(http://\\S+)800\n"))) << log;
  const std::string uploaded = a[1].str();
  EXPECT_NE(log.find(uploaded + "400\n"), std::string::npos) << log;
  const auto deleted = log.find("删除图片成功");
  ASSERT_NE(deleted, std::string::npos);
  EXPECT_EQ(log.find(uploaded, deleted), std::string::npos) << log;
  for (const char* name : {"crop-a", "filter-a"})
    EXPECT_TRUE(std::filesystem::exists(keptPicture(pictures, "A", name))) << name;
}

}  // namespace
