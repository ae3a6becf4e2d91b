/*
 * Tests the logger. Every formatted line goes to the error-log sink, and only lines within the
 * chosen level are echoed to a delegate. Two recorders capture the sink's lines and the delegate's
 * calls. The fixture resets the logger before and after each test and installs a fresh sink, so
 * levels, delegates and captured lines never carry over between tests.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvFactory.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_0x2.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv_Buff.h"
#include "KynSDK/extern/OrvoSDK/tests/FakePlatformFacts.h"
#include "platform/foundation/Clock.h"
#include "platform/testing/TestSupport.h"

namespace {

struct LogCapturingSink : OrvoErrorLogSink {
  int32_t writeLog(const std::string& line) override {
    lines.push_back(line);
    return 0;
  }
  uint32_t uin_() const override { return uin; }
  std::vector<std::string> lines;
  uint32_t uin = 0;
};

struct CapturingDelegate : OrvoLogProtocol_v2 {
  void log(const std::string& file, const std::string& func, int32_t line, const std::string& msg) override {
    calls.push_back(file + "|" + func + "|" + std::to_string(line) + "|" + msg);
  }
  std::vector<std::string> calls;
};

class OrvoLogTest : public ::testing::Test {
 protected:
  // The reset must come before the sink is installed, or the reset would remove it.
  void SetUp() override {
    OrvoLog::resetForTesting();
    OrvoLog::setErrorLogSink(sink);
  }
  void TearDown() override { OrvoLog::resetForTesting(); }
  std::shared_ptr<LogCapturingSink> sink = std::make_shared<LogCapturingSink>();
};

TEST_F(OrvoLogTest, EveryLineGoesToTheErrorLogAndIsEchoedByLevel) {
  auto delegate = std::make_shared<CapturingDelegate>();
  OrvoLog::setLogDelegate(delegate);

  // A level-3 line with the level at 2 still reaches the sink but is not echoed. At level 3, it is
  // echoed with the file, function, line and message.
  OrvoLog::setLogLevel(2);
  ORVO_LOG(3, "progress {}", 1);
  EXPECT_EQ(sink->lines.size(), 1u);
  EXPECT_TRUE(delegate->calls.empty());

  OrvoLog::setLogLevel(3);
  ORVO_LOG(3, "progress {}", 2);
  EXPECT_EQ(sink->lines.size(), 2u);
  ASSERT_EQ(delegate->calls.size(), 1u);
  EXPECT_NE(delegate->calls[0].find("LogTest.cpp|"), std::string::npos);
  EXPECT_TRUE(delegate->calls[0].ends_with("|progress 2"));

  // The delegate is not retained.
  delegate.reset();
  // After the only strong reference is gone, logging continues without the delegate and still
  // reaches the sink.
  ORVO_LOG(1, "to the console");
  EXPECT_EQ(sink->lines.size(), 3u);
}

TEST_F(OrvoLogTest, LineCarriesDateThreadFileLineFunctionAndUin) {
  // The fractional part of the clock, .25 seconds, appears as .250 in the line's timestamp.
  platform::ManualClockScope clock(1388534400.25);  // 2014-01-01 00:00:00.250 UTC
  sink->uin = 12345;
  ORVO_LOG(4, "hello {}", "world");
  ASSERT_EQ(sink->lines.size(), 1u);
  const std::string& line = sink->lines[0];
  // Expected layout: date with milliseconds, hex thread id, file base name, line number, then the
  // uin right-aligned in ten columns before the message.
  std::regex shape(
      R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.250\]\[[0-9a-f]+\]\[LogTest\.cpp\]\[\d+\].*\[     12345\] hello world)");
  EXPECT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST_F(OrvoLogTest, TicketKeyAndCodeBytesNeverReachALine) {
  OrvoLog::setLogLevel(4);
  auto delegate = std::make_shared<CapturingDelegate>();
  OrvoLog::setLogDelegate(delegate);
  FakePlatformFactsScope facts;
  facts->ksids["42"] = platform::dataFromString("KSIDSECRET");

  // The session signature, the ksid fetched for account 42 during the 0x108 setup, and the code
  // all contain "SECRET". No captured line may show them as text or as hex.
  OrvoTlv_Buff session(0x104);
  session.setAcSigBuff(platform::dataFromString("SESSIONSECRET"));
  platform::Data out;
  session.encode(out);
  OrvoTlvFactory::initTlvWithTag(0x108, "42");
  OrvoTlv_0x2 answer;
  answer.setSCode("CODESECRET");
  answer.encode(out);

  ASSERT_FALSE(sink->lines.empty());
  bool sawSession = false;
  for (const auto& line : sink->lines) {
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_EQ(line.find(platform::hexString(platform::dataFromString("SECRET"))), std::string::npos) << line;
    // The session signature is logged only by its length: "SESSIONSECRET" is 13 bytes.
    sawSession |= line.find("Sig session  :  13 bytes") != std::string::npos;
  }
  EXPECT_TRUE(sawSession);
  for (const auto& call : delegate->calls) EXPECT_EQ(call.find("SECRET"), std::string::npos) << call;
}

}  // namespace
