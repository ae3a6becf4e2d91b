// Sharing an anniversary card end to end: the account logs in to the devserver world, the card
// goes to the upload server through the app's uploader, and the share post goes to the CGI
// backend under the default command with the uploaded picture's address; a share outlived by its account,
// or overlapped by another, is answered once and never posted for the account of now.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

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
#include "SNSLib/Foundation/SLDateUtil.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Login/SNSLoginServiceDelegate.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/anniversary/screens/THAnniversaryKestrelSharedViewController.h"
#include "app/anniversary/screens/THAnniversaryShareViewController.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "app/shell/navigator/THViewControllerNavigator.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UITester.h"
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

// The share screens: the card drawn and taken as a picture, the words edited on the social-space
// screen, the picture uploaded and the post sent; a failed upload posts nothing and keeps the
// screen and the words for another try.
TEST_F(AnniversaryShareTest, TheKestrelScreenPublishesTheCardOrKeepsTheWords) {
  platform::UITester tester{platform::UITester::ClockMode::Real};
  auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  nav->setNavigationBarHidden(true);
  auto navigator = THViewControllerNavigator::initWithNavigationViewController(nav);
  tester.setRootViewController(nav);
  auto home = std::make_shared<THHomeInfo>();
  home->userInfo = std::make_shared<THUserInfo>();
  home->userInfo->setNickname(std::string("阿远"));
  home->pairInfo = std::make_shared<THUserInfo>();
  home->pairInfo->setNickname(std::string("小葵"));
  THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
  auto wedding = THAnniversaryDataBase::sharedDataBase()->newAnniversaryData();
  wedding->setIdentifier(4);
  wedding->setType(kTHAnniversaryWedding);
  wedding->setName("结婚纪念日");
  wedding->setDate(SLDateUtil::dateWithYear(2020, 5, 20));
  navigator->navigateWithIdentifier("anniversaryShared", platform::Value(std::shared_ptr<platform::ValueObject>(wedding)));
  tester.pump(0.3);
  auto share = std::dynamic_pointer_cast<THAnniversaryShareViewController>(nav->topViewController());
  ASSERT_NE(share, nullptr);

  share->handleKestrelBtnTapped();
  tester.pump(0.3);
  auto kestrel = std::dynamic_pointer_cast<THAnniversaryKestrelSharedViewController>(nav->topViewController());
  ASSERT_NE(kestrel, nullptr);
  EXPECT_EQ(kestrel->textView()->text(), "今天是我们的纪念日");
  EXPECT_EQ(kestrel->navBarTitle()->text(), "分享纪念日");
  EXPECT_EQ(kestrel->shareType(), 2);
  ASSERT_NE(kestrel->uploadImagePreviewer()->image(), nullptr);

  auto alertShowing = [](const std::string& message) {
    for (const auto& a : platform::AlertView::visibleAlerts()) {
      if (a->message() == message) return true;
    }
    return false;
  };
  // The upload server is gone: nothing is posted, the words and the screen stay.
  uploadServer.stop();
  kestrel->textView()->setText("五周年快乐 & <b>不是标记</b>");
  kestrel->handlePublishBtnTapped();
  EXPECT_FALSE(kestrel->publishButton()->isEnabled());
  ASSERT_TRUE(tester.waitUntil([&] { return alertShowing(THAnniversaryKestrelSharedViewController::kFailedText); },
                               std::chrono::seconds(60)));
  EXPECT_TRUE(kestrel->publishButton()->isEnabled());
  EXPECT_EQ(kestrel->textView()->text(), "五周年快乐 & <b>不是标记</b>");
  EXPECT_EQ(nav->topViewController(), kestrel);
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kShareCgi), 0u);
  for (const auto& a : platform::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);

  // Back: the card is uploaded, then posted with the words as they stand.
  ASSERT_TRUE(uploadServer.start());
  uploadtest::useLoopbackUploadPorts({uploadServer.port()});
  std::mutex mutex;
  std::map<std::string, std::string> posted;
  backend->setHandler(THAnniversaryService::kShareCgi, [&](const CgiRequest& r, CgiCoupleWorld&) {
    std::lock_guard lock(mutex);
    posted = r.params;
    return CgiReply::ok();
  });
  kestrel->handlePublishBtnTapped();
  ASSERT_TRUE(tester.waitUntil([&] { return alertShowing(THAnniversaryKestrelSharedViewController::kSharedText); },
                               std::chrono::seconds(60)));
  EXPECT_EQ(backend->requestCount(THAnniversaryService::kShareCgi), 1u);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(posted["reason"], "五周年快乐 & <b>不是标记</b>");
    EXPECT_EQ(posted["title"], "Twynhome纪念日");
    EXPECT_EQ(posted["content"], "与爱相随，记录属于我们的纪念日");
    EXPECT_EQ(posted["share_ctrl"], "2");
    EXPECT_EQ(posted["kestrel"], "1");
    ASSERT_GT(posted["pic_url"].size(), 3u);
    EXPECT_EQ(posted["pic_url"].substr(posted["pic_url"].size() - 3), "800");
  }
  tester.pump(0.5);
  EXPECT_EQ(nav->topViewController(), share);
}

// A share whose upload ends after the account that shared it left: the post that follows the upload
// is the sharing account's, so it is not sent for the account of now, and the caller hears a
// failure once.
// The card is shared by 10001; before its upload ends another account signs in on the device.
TEST_F(AnniversaryShareTest, AnUploadEndingAfterTheAccountChangedPostsNothing) {
  auto service = std::make_shared<THAnniversaryService>();
  std::vector<std::shared_ptr<THAnniversaryResponse>> heard;
  service->sharedAnniversaryWithImage(anniversaryShareCard(), 3, "纪念日", "我们的纪念日", "在一起1000天",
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
TEST_F(AnniversaryShareTest, EachOfTwoOverlappingSharesIsAnsweredOnce) {
  auto service = std::make_shared<THAnniversaryService>();
  std::vector<std::shared_ptr<THAnniversaryResponse>> first, second;
  service->sharedAnniversaryWithImage(anniversaryShareCard(), 3, "纪念日", "我们的纪念日", "在一起1000天",
                                      [&](const auto& r) { first.push_back(r); });
  ASSERT_TRUE(service->shareUploadIndex().has_value());
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("20002"); }});
  service->sharedAnniversaryWithImage(anniversaryShareCard(), 3, "纪念日", "我们的纪念日", "在一起2000天",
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
