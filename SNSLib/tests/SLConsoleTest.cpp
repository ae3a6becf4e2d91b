/*
 * Tests the in-memory console log: a list capped at 500 entries that starts anew on overflow, and
 * lines stamped by a manual clock in the Shanghai zone. It also covers long messages cut on
 * character boundaries, an HTML page built from a template in the bundle, writes that append to a
 * file and empty the list, and forwarding to the shared logger. SetUp and TearDown reset the
 * console, logger, clock and calendar, so each test starts with an empty list at 08:00:00.250.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Foundation/SLConsole.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/UIDevice.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SLConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Calendar::resetDefaults();
    ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
    // The quarter second in the start time is the .250 seen in every stamp below.
    clock_ = std::make_shared<platform::ManualClock>(1367366400.25);  // 2013-05-01 08:00:00.250 Shanghai
    platform::Clock::install(clock_);
    // The rich-text page's template is read from this bundle path, so pointing it at the test
    // resources lets that page be built.
    platform::Sandbox::setBundlePath((platform::testing::sourceDir() / "resources").string());
    SLConsole::resetForTesting();
  }
  void TearDown() override {
    SLConsole::resetForTesting();
    KynLogger::resetForTesting();
    platform::Clock::useRealClock();
    platform::Calendar::resetDefaults();
  }
  std::shared_ptr<platform::ManualClock> clock_;
};

}  // namespace

TEST_F(SLConsoleTest, ListIsCappedAt500AndStartsAnewAfterwards) {
  // At the cap the list is not trimmed from the front: the next line empties it and becomes its
  // only entry.
  for (int i = 0; i < 500; ++i) SLConsole::sllog("line {}", i);
  EXPECT_EQ(SLConsole::allLogs().size(), 500u);
  EXPECT_EQ(SLConsole::allLogs().back().message, "line 499");
  SLConsole::log("501st");
  ASSERT_EQ(SLConsole::allLogs().size(), 1u);
  EXPECT_EQ(SLConsole::allLogs()[0].message, "501st");
  // Emptying by hand does not reset the count: 499 more fill the cap again.
  SLConsole::clearAllLog();
  // The count was 1 after "501st". 499 more lines take it to 500 while the list holds only 499, so
  // "again" starts the list anew.
  for (int i = 0; i < 499; ++i) SLConsole::log("x");
  EXPECT_EQ(SLConsole::allLogs().size(), 499u);
  SLConsole::log("again");
  EXPECT_EQ(SLConsole::allLogs().size(), 1u);
}

TEST_F(SLConsoleTest, FormatsTextAndDescriptions) {
  SLConsole::sllog("count {}", 7);
  clock_->advanceSeconds(1.5);
  // Outside text with format characters is kept as it is.
  SLConsole::log("reply %s %d {}");
  auto logs = SLConsole::allLogs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].message, "count 7");
  // Entries are joined as "HH:mm:ss.SSS: message" with newlines between them and none at the end;
  // the 1.5-second advance turns .250 into 01.750.
  EXPECT_EQ(SLConsole::allLogString(), "08:00:00.250: count 7\n08:00:01.750: reply %s %d {}");
}

TEST_F(SLConsoleTest, LongMessagesAreCut) {
  std::string reply(SLConsole::kMaxMessageBytes + 5000, 'a');
  SLConsole::log(reply);
  auto message = SLConsole::allLogs().at(0).message;
  // A cut message keeps at most kMaxMessageBytes of text plus a short suffix that names the
  // original size in bytes.
  EXPECT_LT(message.size(), SLConsole::kMaxMessageBytes + 32);
  EXPECT_NE(message.find("(" + std::to_string(reply.size()) + " bytes)"), std::string::npos);
  // A cut never splits a character.
  std::string chinese;
  while (chinese.size() <= SLConsole::kMaxMessageBytes) chinese += "情";
  SLConsole::log(chinese);
  auto cut = SLConsole::allLogs().at(1).message;
  // Each of these characters is three bytes in UTF-8, so a kept part whose length is a multiple of
  // three ends on a character boundary.
  EXPECT_EQ(cut.substr(0, cut.find("...")).size() % 3, 0u);
}

TEST_F(SLConsoleTest, RichTextRowsAlternateAndBreakLines) {
  platform::UIDevice::currentDevice()->setModel("iPhone");
  // Rows alternate even and odd classes, starting with even. Newlines become <br/>, angle brackets
  // are escaped, and the template's marker is replaced by the rows.
  SLConsole::log("first\nline");
  SLConsole::log("second\nline <b>");
  auto page = SLConsole::allLogWithRichTextString();
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("Device: iPhone"), std::string::npos);
  EXPECT_NE(
      page->find("<tr class=\"even\"><td class=\"time\">08:00:00.250</td><td class=\"log\">first<br/>line</td></tr>\n"
                 "<tr class=\"odd\"><td class=\"time\">08:00:00.250</td><td class=\"log\">second<br/>line "
                 "&lt;b&gt;</td></tr>"),
      std::string::npos)
      << *page;
  EXPECT_EQ(page->find("<!--logs-->"), std::string::npos);

  platform::Sandbox::setBundlePath(platform::testing::tempDir().string());
  // With no template in the bundle the page cannot be built, and no value is returned.
  EXPECT_FALSE(SLConsole::allLogWithRichTextString().has_value());
}

TEST_F(SLConsoleTest, WritesAppendToTheFileAndEmptyTheList) {
  auto path = platform::testing::tempDir() / "console.log";
  SLConsole::log("one");
  SLConsole::writeLogsToPath(path.string());
  // Each write appends the list to the file and then empties it, so the second write adds only
  // "two", after a newline.
  EXPECT_TRUE(SLConsole::allLogs().empty());
  SLConsole::log("two");
  SLConsole::writeLogsToPath(path.string());
  EXPECT_EQ(readFile(path), "08:00:00.250: one\n08:00:00.250: two");
}

TEST_F(SLConsoleTest, LinesReachTheSharedLogger) {
  SLConsole::log("to the file %n");
  // The shared logger must be flushed before its current log text shows the line, which arrives
  // with its format characters unchanged.
  KynLogger::instance()->flush();
  auto text = KynLogger::instance()->curLogString();
  EXPECT_NE(text.find("to the file %n"), std::string::npos) << text;
}
