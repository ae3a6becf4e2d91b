// Sharing an anniversary card whose upload ends after the account that shared it left: the post
// that follows the upload is the sharing account's, so it is not sent for the account of now, and
// the caller hears a failure once. And two shares whose uploads overlap are each answered once.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/anniversary/tests/AnniversaryTestSupport.h"
#include "app/shell/THAccount.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/upload/UploadDevServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"
#include "upload/tests/UploadLoopbackConfig.h"

namespace {

std::shared_ptr<platform::Image> anniversaryShareOwnerCard() {
  const int w = 32, h = 20;
  platform::Data pixels(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 13) & 0xff);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xff;
  return platform::Image::imageWithPixels(w, h, std::move(pixels));
}

class AnniversaryShareOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::Reachability::setWifiBSSID(std::nullopt);
    DevWorld::Options options;
    options.kynHttpPorts = {};
    world = std::make_unique<DevWorld>(options);
    ASSERT_TRUE(world->start());
    backend = std::make_unique<CgiBackend>();
    backend->installIn(*world);
    auto service = snstest::loginServiceForWorld(*world);
    ASSERT_TRUE(snstest::logInWorldTestAccount(*service));
    THAccount::setSource(
        {[] { return true; }, [] { return std::optional<std::string>(std::to_string(OrvoLoginServer::kTestUin)); }});
    ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("KYNLoader"));

    uploadServer.useWorld(*world);
    ASSERT_TRUE(uploadServer.start());
    uploadtest::useLoopbackUploadPorts({uploadServer.port()});
    annivtest::installAnniversaryStore();
  }
  void TearDown() override {
    SNSFileUploader::resetForTesting();
    SNSLoginService::resetForTesting();
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    uploadServer.stop();
    world->stop();
    platform::RunLoop::main()->drain();
  }
  bool pump(const std::function<bool()>& done) { return snstest::pumpMainLoop(done); }

  std::unique_ptr<DevWorld> world;
  std::unique_ptr<CgiBackend> backend;
  UploadDevServer uploadServer;
};

// The card is shared by 10001; before its upload ends another account signs in on the device.
TEST_F(AnniversaryShareOwnerTest, AnUploadEndingAfterTheAccountChangedPostsNothing) {
  auto service = std::make_shared<THAnniversaryService>();
  std::vector<std::shared_ptr<THAnniversaryResponse>> heard;
  service->sharedAnniversaryWithImage(anniversaryShareOwnerCard(), 3, "纪念日", "我们的纪念日", "在一起1000天",
                                      [&](const auto& r) { heard.push_back(r); });
  ASSERT_TRUE(service->shareUploadIndex().has_value());
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("20002"); }});
  ASSERT_TRUE(pump([&] { return !heard.empty(); }));
  platform::RunLoop::main()->drain();
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kShareCgi), 0u)
      << "the card of the account before was posted under the account of now";
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0]->code(), 0);
}

// Two shares whose uploads overlap (a second tap, or the next account sharing while the first
// account's card still uploads): each caller hears its own share once, and the first card is never
// posted for the account of now.
TEST_F(AnniversaryShareOwnerTest, EachOfTwoOverlappingSharesIsAnsweredOnce) {
  auto service = std::make_shared<THAnniversaryService>();
  std::vector<std::shared_ptr<THAnniversaryResponse>> first, second;
  service->sharedAnniversaryWithImage(anniversaryShareOwnerCard(), 3, "纪念日", "我们的纪念日", "在一起1000天",
                                      [&](const auto& r) { first.push_back(r); });
  ASSERT_TRUE(service->shareUploadIndex().has_value());
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("20002"); }});
  service->sharedAnniversaryWithImage(anniversaryShareOwnerCard(), 3, "纪念日", "我们的纪念日", "在一起2000天",
                                      [&](const auto& r) { second.push_back(r); });
  pump([&] { return !first.empty() && !second.empty(); });
  platform::RunLoop::main()->drain();
  EXPECT_LE(backend->requestCount(THAnniversaryService::kShareCgi), 1u);
  EXPECT_EQ(first.size(), 1u) << "the first share's caller never hears of it";
  if (!first.empty()) {
    EXPECT_NE(first[0]->code(), 0);
  }
  EXPECT_EQ(second.size(), 1u);
}

}  // namespace
