// Two partners and the shared album: the album script played against a devserver process and two
// app hosts. A uploads three library pictures through the compose screen and both albums list them
// (B's after a pull); the one B deletes in the previewer is gone from A's next pull; the portrait A
// chooses reaches B's main page.

#include <gtest/gtest.h>

#include <fstream>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"

namespace {

// Every album listing of the log, in order: the photo ids of each.
std::vector<std::vector<std::string>> listings(const std::string& log) {
  std::vector<std::vector<std::string>> out;
  const std::regex list(R"re(\[("\d+"(,\s*"\d+")*)\])re");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), list); it != std::sregex_iterator(); ++it) {
    std::vector<std::string> ids;
    const std::string body = (*it)[1].str();
    const std::regex id(R"re("(\d+)")re");
    for (auto i = std::sregex_iterator(body.begin(), body.end(), id); i != std::sregex_iterator(); ++i) {
      ids.push_back((*i)[1].str());
    }
    out.push_back(ids);
  }
  return out;
}

TEST(TwoHostAlbum, APhotoDeletedByOnePartnerLeavesTheOthersAlbumAndAChosenPortraitReachesThePartner) {
  // Played where it lies: its pictures are named from its own folder.
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "album.twyn";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = platform::testing::tempDir() / "pictures";
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string log = out.str();
  const auto lists = listings(log);
  ASSERT_EQ(lists.size(), 3u) << log;
  EXPECT_EQ(lists[0].size(), 3u) << log;
  EXPECT_EQ(lists[1], lists[0]);  // B lists what A lists
  std::vector<std::string> rest(lists[0].begin() + 1, lists[0].end());
  EXPECT_EQ(lists[2], rest) << log;  // the newest, deleted by B, is gone
  EXPECT_NE(log.find("imagePreviewer"), std::string::npos) << log;

  // A wears her portrait of a suit; B's home info names it as the partner's.
  std::smatch owner;
  ASSERT_TRUE(std::regex_search(log, owner, std::regex(R"re("owner":\s*"(http://[^"]*/portrait/\d_female\.png)")re")))
      << log;
  const std::string chosen = owner[1].str();
  EXPECT_TRUE(std::regex_search(
      log,
      std::regex(R"re("lover":\s*")re" + std::regex_replace(chosen, std::regex(R"re([.])re"), R"re(\.)re") + "\"")))
      << log;
}

}  // namespace
