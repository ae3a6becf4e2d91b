// Sharing an anniversary card end to end: the account logs in to the devserver world, the card
// goes to the upload server through the app's uploader, and the share post goes to the CGI
// backend under the default command with the uploaded picture's address.

#include <gtest/gtest.h>

#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/DNSMgr/KynDNSRequest.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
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

std::shared_ptr<platform::Image> anniversaryShareCard() {
  const int w = 32, h = 20;
  platform::Data pixels(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 13) & 0xff);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xff;
  return platform::Image::imageWithPixels(w, h, std::move(pixels));
}

class AnniversaryShareTest : public ::testing::Test {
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
    THAccount::setSource({[] { return true; },
                          [] { return std::optional<std::string>(std::to_string(OrvoLoginServer::kTestUin)); }});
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

TEST_F(AnniversaryShareTest, TheCardIsUploadedAndThenPosted) {
  auto service = std::make_shared<THAnniversaryService>();
  std::shared_ptr<THAnniversaryResponse> got;
  service->sharedAnniversaryWithImage(anniversaryShareCard(), 3, "纪念日", "我们的纪念日", "在一起1000天",
                                      [&](const auto& r) { got = r; });
  ASSERT_TRUE(service->shareUploadIndex().has_value());
  EXPECT_GE(*service->shareUploadIndex(), 2);  // the uploader never hands out 0
  ASSERT_TRUE(pump([&] { return got != nullptr; }));
  ASSERT_EQ(got->code(), 0) << got->message().value_or("");
  const std::string url = got->sourceData()["pic_url"].string();
  ASSERT_GT(url.size(), 5u);
  EXPECT_EQ(url.substr(url.size() - 5), "/p800");
  EXPECT_EQ(got->sourceData()["albumID"].string(), "album");
  EXPECT_EQ(got->sourceData()["picID"].string().rfind("photo-", 0), 0u);
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kShareCgi), 1u);
  auto shares = backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(OrvoLoginServer::kTestUin)->shares; });
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].text, "在一起1000天");
}

TEST_F(AnniversaryShareTest, OtherUploadsAndFailuresOfOtherIndexesAreNotThisShare) {
  auto service = std::make_shared<THAnniversaryService>();
  int calls = 0;
  service->sharedAnniversaryWithImage(nullptr, 3, "", "", "", [&](const auto&) { ++calls; });
  EXPECT_FALSE(service->shareUploadIndex().has_value());
  std::shared_ptr<THAnniversaryResponse> got;
  service->sharedAnniversaryWithImage(anniversaryShareCard(), 3, "", "t", "c", [&](const auto& r) { got = r; });
  const int64_t index = *service->shareUploadIndex();
  auto uploader = SNSFileUploader::sharedUploader();
  // Another upload's answer (index 0 included), and a voice answer: no post.
  service->successUpload(*uploader, std::make_shared<THUploadPicInfoResp>(), 0, 0);
  service->successUpload(*uploader, std::make_shared<THUploadPicInfoResp>(), 1, index);
  service->failUpload(*uploader, SNSFileUploadError{-1, "x"}, index + 1);
  EXPECT_EQ(got, nullptr);
  // This upload failing ends the share with -404 and no post.
  service->failUpload(*uploader, SNSFileUploadError{-1, "x"}, index);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->code(), THAnniversaryService::kTransferFailedCode);
  EXPECT_EQ(calls, 0);
  platform::RunLoop::main()->drain();
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kShareCgi), 0u);
}

}  // namespace
