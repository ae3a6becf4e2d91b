// A record sent from the shared album enters the timeline that opened the album: the script played
// against a devserver process and one app host. The timeline lists the record when the album goes,
// without a pull.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/testing/TestSupport.h"
#include "sim/harness/ScriptRunner.h"

namespace {

TEST(OneHostAlbumTimeline, ARecordSentFromTheAlbumIsOnTheTimelineWithoutAPull) {
  // Played where it lies: its picture is named from the script's own folder.
  const auto script = platform::testing::sourceDir() / "sim" / "scripts" / "album-timeline.twyn";
  std::ostringstream out;
  ScriptRunner::Options options;
  options.pictures = platform::testing::tempDir() / "pictures";
  ASSERT_EQ(runScriptFile(script.string(), out, options), 0) << out.str();
}

}  // namespace
