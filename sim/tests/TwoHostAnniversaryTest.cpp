// An anniversary the two partners share: the anniversary-day script played against a devserver
// process and two app hosts. A's new anniversary reaches B's list and detail (one day to go);
// the next day B's home shows the day's card once, and its "写记录" opens the compose screen over the
// timeline; B's game score reaches the messaging app.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

TEST(TwoHostAnniversary, ANewAnniversaryReachesThePartnerAndItsDayBringsTheCardOnce) {
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "anniversary-day.twyn";
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();

  // B's detail: the name and one day to go.
  const auto detail = text.find("B {\"cmd\":\"tree\"}");
  ASSERT_NE(detail, std::string::npos) << text;
  const std::string detailTree = text.substr(detail, text.find("B {\"cmd\":\"render\"", detail) - detail);
  EXPECT_NE(detailTree.find("第一次旅行"), std::string::npos) << detailTree;
  EXPECT_NE(detailTree.find("text=\"1\""), std::string::npos) << detailTree;
  // The card's greeting names the anniversary.
  EXPECT_NE(text.find("今天是你们第一次旅行的日子！"), std::string::npos) << text;
  // The score link B's messaging app received.
  EXPECT_NE(text.find("moatkeep.html?sex=F&num=120&rank=3"), std::string::npos) << text;
  for (const auto& [host, name] :
       {std::pair{"A", "list-a"}, {"B", "detail-b"}, {"B", "card-b"}, {"B", "write-record-b"}, {"B", "score-card-b"}}) {
    EXPECT_TRUE(std::filesystem::exists(keptPicture(pictures, host, name))) << name;
  }
  // "写记录" on the card: the diary compose screen with the anniversary's suggestion.
  EXPECT_NE(text.find("newRecord"), std::string::npos) << text;
  auto picture = platform::Image::imageWithContentsOfFile(keptPicture(pictures, "B", "write-record-b"));
  ASSERT_TRUE(picture);
  platform::testing::expectMatchesGolden(*picture,
                                         platform::testing::sourceDir() / "sim/tests/goldens/write-record-b.png");
}

}  // namespace
