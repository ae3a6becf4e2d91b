/*
 * Brings up an in-process devserver world with a CGI backend, a resource server and an upload
 * server, then logs in the test account and the couple. The helpers all lean on that world. call()
 * sends one request from a fresh THLoveRecordService and pumps the main loop until its block
 * fires. serverRecords() and partnerWrites() read and write the couple's shares directly in the
 * backend. deliverLastPush() feeds the backend's latest push into the app's notification center.
 * SetUp's order is needed: the world starts before the backend installs into it and before login,
 * and the upload server is given the world, the resource server and the backend before it starts.
 */
#pragma once
// The love records against the devserver on loopback, in process: 10001 logs in to the world; the
// partner (10002) acts through the backend's server-side requests. The upload server publishes
// pictures on a resource server and enters record pictures into the couple's album.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KynSDK/RequestMgr/Request.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/tests/LoveRecordsTestSupport.h"
#include "app/shell/push/THNotificationCenter.h"
#include "app/shell/tests/NotificationCenterTestAccess.h"
#include "devserver/HttpResourceServer.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "devserver/upload/UploadDevServer.h"
#include "devserver/world/DevWorld.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsSettings.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"
#include "upload/tests/UploadLoopbackConfig.h"

class LoveRecordsLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture reports the network as WiFi with no BSSID, so the request and upload paths see a
    // reachable network.
    platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
    platform::Reachability::setWifiBSSID(std::nullopt);
    platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
    DevWorld::Options options;
    options.kynHttpPorts = {};
    world = std::make_unique<DevWorld>(options);
    ASSERT_TRUE(world->start());
    backend = std::make_unique<CgiBackend>();
    backend->installIn(*world);
    auto service = snstest::loginServiceForWorld(*world);
    ASSERT_TRUE(snstest::logInWorldTestAccount(*service));
    // The request service is pointed at the "KYNLoader" class after login, so requests go to the
    // world.
    ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("KYNLoader"));
    ASSERT_TRUE(resources.start());
    uploadServer.useWorld(*world);
    uploadServer.publishTo(&resources);
    // Record pictures uploaded here are also entered into the couple's album through the backend.
    uploadServer.addRecordPicturesToAlbums(*backend);
    ASSERT_TRUE(uploadServer.start());
    // The uploader is directed to this test's upload server port, which is only known once it has
    // started.
    uploadtest::useLoopbackUploadPorts({uploadServer.port()});
    // The store is installed before the couple logs in.
    lovetest::installStore();
    lovetest::logInCouple();
  }
  void TearDown() override {
    SNSFileUploader::resetForTesting();
    SNSLoginService::resetForTesting();
    // The session manager is cleared through Request::performOnRequestThread rather than directly
    // on the test thread.
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    uploadServer.stop();
    resources.stop();
    world->stop();
    // Stopping the servers can leave work on the main loop; it is drained before the graphics
    // settings are reset.
    platform::RunLoop::main()->drain();
    platform::GraphicsSettings::resetForTesting();
  }
  bool pump(const std::function<bool()>& done) { return snstest::pumpMainLoop(done); }

  // One request of a fresh service, answered.
  std::shared_ptr<THLoveRecordServiceResponse> call(
      const std::function<void(THLoveRecordService&, THLoveRecordService::Block)>& send) {
    std::shared_ptr<THLoveRecordServiceResponse> got;
    auto service = std::make_shared<THLoveRecordService>();
    // The block only stores the response; got is captured by reference and is read after the pump.
    send(*service, [&](const auto& r) { got = r; });
    // If the pump gives up before an answer, the expectation fails and the returned pointer is
    // null.
    EXPECT_TRUE(pump([&] { return got != nullptr; }));
    return got;
  }
  std::vector<CgiCoupleWorld::Share> serverRecords() {
    // Reads the shares of 10001's couple inside withWorld and returns them as a copy of the
    // vector.
    return backend->withWorld([](CgiCoupleWorld& w) { return w.coupleOf(10001)->shares; });
  }
  // The partner writes a record through the backend, as its app would.
  CgiReply partnerWrites(const std::string& content, const std::string& localId = "", const std::string& richval = "") {
    CgiRequest request;
    request.cgi = THLoveRecordService::kWriteCgi;
    request.method = "POST";
    request.uin = 10002;
    // Priv "3" and type "501" are the values the app sends for an unset priv and a type of 0 (see
    // WriteParameters).
    request.params = {{"content", content}, {"priv", "3"}, {"type", "501"}};
    // Empty localId and richval mean the parameter is left out, not sent empty.
    if (!localId.empty()) request.params["localid"] = localId;
    if (!richval.empty()) request.params["richval"] = richval;
    return backend->act(request);
  }
  // The last push the backend sent, through the app's push entry.
  void deliverLastPush() {
    auto sent = backend->sentPushes();
    ASSERT_FALSE(sent.empty());
    // The recorded push is rebuilt as an OutgoingPush, and pushMessage stamps it with the current
    // wall time in whole seconds.
    CgiCoupleWorld::OutgoingPush push{sent.back().to, sent.back().type, sent.back().alert, sent.back().data};
    THNotificationCenterTestAccess::pushArrived(
        *THNotificationCenter::defaultCenter(),
        CgiBackend::pushMessage(push, static_cast<int64_t>(platform::Clock::wallTime())));
  }

  std::unique_ptr<DevWorld> world;
  std::unique_ptr<CgiBackend> backend;
  HttpResourceServer resources;
  UploadDevServer uploadServer;
};
