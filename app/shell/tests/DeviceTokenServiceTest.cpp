// The device-token service and the dispatcher's token calls against the devserver's setting CGI
// on loopback: the token as hexadecimal, each request answering its own block, no account, and no
// token in logs.

#include "SNSLib/tests/CgiLoopbackSupport.h"

#include <algorithm>

#include "KynSDK/KSLogger/KynLogger.h"
#include "app/shell/THAccount.h"
#include "app/shell/push/THApnDeviceTokenService.h"
#include "app/shell/push/THNotificationCenter.h"

namespace {

// Each test starts with account 10001 signed in. pushKey reads the push key that the backend world
// stored for that user.
class DeviceTokenServiceTest : public cgitest::CgiLoopbackTest {
 protected:
  void SetUp() override {
    CgiLoopbackTest::SetUp();
    THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  }
  std::string pushKey() {
    return backend->withWorld([](CgiCoupleWorld& w) { return w.user(10001)->pushKey; });
  }
};

TEST_F(DeviceTokenServiceTest, SubmitAndClearEachAnswerTheirOwnBlock) {
  // tokenText writes each byte as two lowercase hexadecimal digits, so {0x01, 0xab, 0xff} becomes
  // "01abff". A missing token gives an empty string.
  EXPECT_EQ(THApnDeviceTokenService::tokenText(platform::Data{0x01, 0xab, 0xff}), "01abff");
  EXPECT_EQ(THApnDeviceTokenService::tokenText(std::nullopt), "");

  auto service = THApnDeviceTokenService::sharedService();
  std::vector<std::string> heard;
  // Submit and clear both go to twyn_applekey_set, as the request count below shows, and each
  // block hears its own request's code.
  service->submitDeviceToken(platform::Data{0x01, 0xab, 0xff}, [&](const auto& r) {
    heard.push_back("submit " + std::to_string(r->code()));
  });
  service->clearDeviceTokenWithResponseBlock([&](const auto& r) { heard.push_back("clear " + std::to_string(r->code())); });
  ASSERT_TRUE(pump([&] { return heard.size() == 2; }));
  // The two answers may come back in either order, so the heard list is sorted before comparing.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"clear 0", "submit 0"}));
  EXPECT_EQ(backend->requestCount("twyn_applekey_set"), 2u);

  heard.clear();
  service->submitDeviceToken(platform::Data{0x01, 0xab, 0xff}, [&](const auto&) { heard.push_back("submit"); });
  ASSERT_TRUE(pump([&] { return heard.size() == 1; }));
  // The stored key is the hexadecimal text of the submitted bytes.
  EXPECT_EQ(pushKey(), "01abff");
  // A nil token goes as an empty key.
  service->submitDeviceToken(std::nullopt, [&](const auto&) { heard.push_back("submit"); });
  ASSERT_TRUE(pump([&] { return heard.size() == 2; }));
  EXPECT_EQ(pushKey(), "");
}

// Two submits in flight at once: each caller hears once, by its own request's answer.
TEST_F(DeviceTokenServiceTest, TwoSubmitsInFlightAreEachAnsweredOnce) {
  auto service = THApnDeviceTokenService::sharedService();
  int first = 0;
  int second = 0;
  service->submitDeviceToken(platform::Data{1}, [&](const auto&) { ++first; });
  service->submitDeviceToken(platform::Data{2}, [&](const auto&) { ++second; });
  // Waits until both requests were made and each block was called once.
  ASSERT_TRUE(pump([&] { return backend->requestCount("twyn_applekey_set") == 2 && first == 1 && second == 1; }));
  // Draining the main run loop afterwards lets any late duplicate arrive, so the counts that
  // follow show that no block was called twice.
  platform::RunLoop::main()->drain();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST_F(DeviceTokenServiceTest, WithoutAnAccountNothingIsSent) {
  // The account source now reports no one signed in.
  THAccount::setSource({[] { return false; }, [] { return std::optional<std::string>(); }});
  std::shared_ptr<THBaseServiceResponse> got;
  THApnDeviceTokenService::sharedService()->submitDeviceToken(platform::Data{1}, [&](const auto& r) { got = r; });
  // The answer is checked straight after the call, with no pumping, so without an account the
  // block is called synchronously with kNoAccountCode.
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->code(), THApnDeviceTokenService::kNoAccountCode);
  EXPECT_EQ(backend->requestCount("twyn_applekey_set"), 0u);
}

TEST_F(DeviceTokenServiceTest, TheDispatcherSubmitsAndDropsWithoutLoggingTheToken) {
  auto center = THNotificationCenter::defaultCenter();
  center->submitDeviceToken(platform::Data{0xde, 0xad, 0xbe, 0xef});
  ASSERT_TRUE(pump([&] { return pushKey() == "deadbeef"; }));
  bool cleared = false;
  // Dropping the token clears the key stored on the backend.
  center->dropDeviceTokenWithBlock([&](const auto& r) { cleared = r->success(); });
  ASSERT_TRUE(pump([&] { return cleared; }));
  EXPECT_EQ(pushKey(), "");
  auto logger = KynLogger::instance();
  // The log is flushed before it is read. The submit message must be there, but the hexadecimal
  // token must appear nowhere in it.
  logger->flush();
  const std::string written = logger->curLogString();
  EXPECT_NE(written.find("Going to submit device token"), std::string::npos);
  EXPECT_EQ(written.find("deadbeef"), std::string::npos);
}

}  // namespace
