// Love records between two partners: the records script played against a devserver process and
// two app hosts. A's diary with one photo and photo record with three reach the server and B's
// timeline; B comments and A replies; a refused write is sent again from the retry sheet; a record
// that never reached the server takes no comment and is deleted without a request.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"
#include "sim/tests/ScriptPictures.h"

namespace {

size_t countOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

TEST(TwoHostRecords, RecordsWrittenByOnePartnerReachTheOthersTimeline) {
  // The script names its pictures from the source tree's root.
  const auto script =
      scriptFromRepositoryRoot(platform::testing::sourceDir(), platform::testing::tempDir(), "records.twyn");
  const auto pictures = platform::testing::tempDir() / "pictures";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = pictures;
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
  const std::string text = out.str();

  // Two sends, then the retried one: three banners of success, two of failure.
  EXPECT_EQ(countOf(text, "记录发送失败"), 2u) << text;
  // The deleted record never reached the server: the server counts no request between the two
  // states around its deletion.
  const auto first = text.find("server {\"cmd\":\"state\"}");
  ASSERT_NE(first, std::string::npos) << text;
  const auto second = text.find("server {\"cmd\":\"state\"}", first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  auto requestsAfter = [&](size_t at) {
    const auto field = text.find("\"requests\":", at);
    return field == std::string::npos ? -1 : std::stoll(text.substr(field + 11, 12));
  };
  EXPECT_GT(requestsAfter(first), 0) << text;
  EXPECT_EQ(requestsAfter(first), requestsAfter(second)) << text;
  // The comment on the record that never reached the server was refused on A's screen.
  EXPECT_NE(text.find("\"text\":\"记录没有上传成功，不能评论\""), std::string::npos) << text;
  for (const auto& [host, name] : {std::pair{"A", "diary-a"},
                                   {"A", "uploading-a"},
                                   {"A", "timeline-a"},
                                   {"B", "timeline-b"},
                                   {"B", "comment-b"},
                                   {"A", "reply-a"},
                                   {"A", "failed-a"}}) {
    EXPECT_TRUE(std::filesystem::exists(keptPicture(pictures, host, name))) << name;
  }
}

}  // namespace
