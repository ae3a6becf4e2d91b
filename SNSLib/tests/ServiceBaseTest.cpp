// The reply base's code/message rule, the server-time offset, the code tables and the JSON
// accessors.

#include <gtest/gtest.h>

#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "SNSLib/Service/SNSErrorCodeUtil.h"
#include "SNSLib/Service/SNSReturnCodeUtil.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THDateUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"

namespace {

using platform::Value;

// Both setup and teardown clear the error-code table and the date offset, so no static state
// carries from one test to the next. The table import is asserted, because every expected message
// comes from it.
class ServiceBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SNSErrorCodeUtil::resetForTesting();
    THDateUtil::resetForTesting();
    ASSERT_TRUE(SNSErrorCodeUtil::importConfigWithName("errorCodeConfig.plist"));
  }
  void TearDown() override {
    SNSErrorCodeUtil::resetForTesting();
    THDateUtil::resetForTesting();
  }
  // A parse failure gives an empty Value instead of throwing, so the "" and non-object bodies
  // reach setSourceData.
  static Value json(const std::string& text) { return platform::Json::parse(text).value_or(Value()); }
};

TEST_F(ServiceBaseTest, CodeAndMessageRule) {
  // The optional is dereferenced, so the imported table must have a text for -500.
  const std::string fallback = *SNSErrorCodeUtil::messageWithCode(-500);
  struct Case {
    const char* body;
    int32_t code;
    std::optional<std::string> message;
  } cases[] = {
      {R"({"code":0,"message":"ok"})", 0, "ok"},
      {R"({"code":1002})", 1002, SNSErrorCodeUtil::messageWithCode(1002)},
      {R"({"code":4242})", 4242, fallback},  // no text for the code: the -500 text
      {R"({"code":"0"})", -500, fallback},   // a code that is not a number
      {R"({"message":"x"})", -500, fallback},
      {R"([1,2])", -500, fallback},
      {"", -500, fallback},
  };
  // Each row expects success exactly when the code is 0. A code without a message takes the table
  // text; an unknown code keeps its number but takes the -500 text; a non-numeric code, a missing
  // code, an array or an unparsable body all become -500.
  for (const auto& c : cases) {
    THBaseServiceResponse reply;
    reply.setSourceData(json(c.body));
    EXPECT_EQ(reply.code(), c.code) << c.body;
    EXPECT_EQ(reply.message(), c.message) << c.body;
    EXPECT_EQ(reply.success(), c.code == 0) << c.body;
  }
  // Keeps the table meaningful: if code 1002 had the fallback text, its row could not tell a table
  // lookup from the fallback.
  EXPECT_NE(SNSErrorCodeUtil::messageWithCode(1002), fallback);

  // A failed request: the loader's code, no message.
  SNSResponseProtocol failed;
  failed.setIsSuccess(false);
  failed.setErrorCode(-622);
  // A failed load keeps the loader's error code (-622 here) and carries no message.
  auto reply = THBaseService().responseWithResponseProtocol(failed);
  EXPECT_EQ(reply->code(), -622);
  EXPECT_FALSE(reply->message());
  EXPECT_FALSE(reply->cancelled());

  // A withdrawn request keeps its cancellation code through the service's reply.
  failed.setErrorCode(SNSResponseProtocol::kCancelledCode);
  // Asserted first, so a failing reply check points at the service and not at the protocol's
  // cancellation flag.
  ASSERT_TRUE(failed.isCancelled());
  reply = THBaseService().responseWithResponseProtocol(failed);
  EXPECT_TRUE(reply->cancelled());
  EXPECT_FALSE(reply->success());
  EXPECT_FALSE(reply->message());
}

TEST_F(ServiceBaseTest, ErrorTableImportKeepsTheEarlierTableOnFailure) {
  // A failed import returns false and leaves the table from SetUp in place; only the reset empties
  // it.
  EXPECT_FALSE(SNSErrorCodeUtil::importConfigWithName("no-such-file.plist"));
  EXPECT_TRUE(SNSErrorCodeUtil::messageWithCode(0));
  SNSErrorCodeUtil::resetForTesting();
  EXPECT_FALSE(SNSErrorCodeUtil::messageWithCode(0));
  // Nothing imports a report-code file: every CGI reports 0.
  EXPECT_EQ(SNSReturnCodeUtil::reportCodeWithCGIPath(THBaseService::cgiPathWithCgiName("twyn_app_mainpage")), 0);
}

TEST_F(ServiceBaseTest, ServerTimeOffsetFromTsIn64Bits) {
  platform::ManualClockScope clock;
  // Wall time 1700000000.75 with ts 1700000100 gives an offset of exactly 100, from whole seconds,
  // and a server timestamp of 1700000100.75.
  clock->setWallTime(1'700'000'000.75);
  SNSResponseProtocol fresh;
  fresh.setIsSuccess(true);
  fresh.setRawData(platform::dataFromString(R"({"code":0,"ts":1700000100})"));
  THBaseService::correctServerTimeWithResponseProtocal(fresh);
  EXPECT_DOUBLE_EQ(THDateUtil::timeintervalOffset(), 100);
  EXPECT_DOUBLE_EQ(THDateUtil::serverTimestamp(), 1'700'000'100.75);

  // Served from the cache, or without ts: unchanged.
  SNSResponseProtocol cached;
  cached.setReadFromCache(true);
  cached.setRawData(platform::dataFromString(R"({"code":0,"ts":1})"));
  // A cached reply and a ts of 0 both leave the offset at 100.
  THBaseService::correctServerTimeWithResponseProtocal(cached);
  SNSResponseProtocol noTs;
  noTs.setRawData(platform::dataFromString(R"({"code":0,"ts":0})"));
  THBaseService::correctServerTimeWithResponseProtocal(noTs);
  EXPECT_DOUBLE_EQ(THDateUtil::timeintervalOffset(), 100);

  // A server time past 2038 does not wrap.
  SNSResponseProtocol late;
  // 4102444800 is above INT32_MAX (2147483647), so ts must be read in 64 bits; the expected offset
  // is 2402444800.
  late.setRawData(platform::dataFromString(R"({"code":0,"ts":4102444800})"));
  THBaseService::correctServerTimeWithResponseProtocal(late);
  EXPECT_DOUBLE_EQ(THDateUtil::timeintervalOffset(), 4102444800.0 - 1'700'000'000.0);
}

TEST_F(ServiceBaseTest, CgiPath) {
  auto url = THBaseService::cgiPathWithCgiName("twyn_app_mainpage");
  // rfind from position 0 checks the prefix only.
  EXPECT_EQ(url.rfind("http://", 0), 0u);
  EXPECT_NE(url.find("/v2/cgi-bin/twyn_app_mainpage"), std::string::npos);
}

TEST_F(ServiceBaseTest, ConvertAccessors) {
  Value array = json("[1,2]");
  // Indexes -1 and 2 fall outside [1,2] and give null instead of failing.
  EXPECT_TRUE(SNSConvertUtil::objectInArray(array, -1).isNull());
  EXPECT_TRUE(SNSConvertUtil::objectInArray(array, 2).isNull());
  EXPECT_EQ(SNSConvertUtil::objectInArray(array, 1).int64Value(), 2);
  EXPECT_EQ(SNSConvertUtil::intFromValue(Value(), 7), 7);
  // A numeric string parses; null, an array and "abc" fall back to the default 7.
  EXPECT_EQ(SNSConvertUtil::intFromValue(Value("12"), 7), 12);
  EXPECT_EQ(SNSConvertUtil::intFromValue(array, 7), 7);
  EXPECT_EQ(SNSConvertUtil::intFromValue(Value("abc"), 7), 7);
  EXPECT_EQ(SNSConvertUtil::stringWithObject(Value(5)), "5");
  EXPECT_FALSE(SNSConvertUtil::stringWithObject(Value()));
  EXPECT_DOUBLE_EQ(SNSConvertUtil::doubleFromValue(Value("2.5"), 0), 2.5);
  EXPECT_TRUE(SNSConvertUtil::boolFromValue(Value(), true));
  EXPECT_FALSE(SNSConvertUtil::boolFromValue(Value(0), true));
  // numberWithObject does not convert strings, unlike intFromValue and doubleFromValue.
  EXPECT_TRUE(SNSConvertUtil::numberWithObject(Value("1")).isNull());
  EXPECT_TRUE(SNSConvertUtil::dictionaryWithObject(array).isNull());
  EXPECT_EQ(SNSConvertUtil::stringFromValue(Value(), "d"), "d");
}

}  // namespace
