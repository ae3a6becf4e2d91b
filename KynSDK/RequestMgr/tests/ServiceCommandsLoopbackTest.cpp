// The service's remaining commands against the long-connection devserver on loopback: what each
// one tells its owner when the server answers, when the connection drops after sending and when
// the server stays silent until the request's time-out (on the manual clock); the server-list
// answer reaching the address book; the configuration request the configuration handler starts;
// a body too large for its buffer failing the request instead of going out empty; and the
// server's two log orders, answered and carried out.

#include <gtest/gtest.h>

#include <mutex>

#include "Brio/hxp/HXP_LOG.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/RequestMgr/GetTestIPRequest.h"
#include "KynSDK/RequestMgr/NewSpeedTestReportRequest.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/ServerListRequest.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"
#include "KynSDK/RequestMgr/SettingRequest.h"
#include "KynSDK/RequestMgr/SpeedTestReportRequest.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "devserver/KynLogUploadServer.h"
#include "devserver/kyn/KynDevSpeedTest.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// Every outcome a command tells its owner, as text.
class Listener : public SettingRequestDelegate, public SpeedTestReportDelegate {
 public:
  // Each callback turns its outcome into text such as "fail -808", the form the command table
  // below compares against.
  void didGetSettingSuccess(const std::string& setting) override { add("success " + setting); }
  void didGetSettingFail(int32_t code) override { add("fail " + std::to_string(code)); }
  void didGetSettingTimeout() override { add("timeout"); }
  void didSpeedTestReportSuccess() override { add("success"); }
  void didSpeedTestReportFail(int32_t code) override { add("fail " + std::to_string(code)); }

  // Replies arrive on SDK threads while the test polls outcomes(), so both sides take the mutex
  // and outcomes() returns a copy.
  void add(std::string outcome) {
    std::lock_guard lock(mutex_);
    outcomes_.push_back(std::move(outcome));
  }
  std::vector<std::string> outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> outcomes_;
};

class ServiceCommandsLoopbackTest : public kyntest::SessionFixture {
 protected:
  // The speed-test devserver holds two addresses, one numeric and one by name, which is why the
  // gettestip command expects "list 2". The setting handler answers "tuned", which becomes
  // "success tuned".
  void SetUp() override {
    SessionFixture::SetUp();
    DataStore::setCurrentUinProvider([] { return kyntest::FakeRequestLayer::kUin; });
    RequestLayer::install();
    speedTest = std::make_unique<KynDevSpeedTest>(*server);
    speedTest->setAddresses({{0x0A000001, "", 8080}, {0, "probe.example", 80}});
    HXP_SERVICE::KynCmdSettingRsp setting;
    setting.Setting = "tuned";
    server->setHandler("kyn.setting",
                       [setting](const KynDevRequest&) { return KynDevReply::with(kyntest::bareBody(setting)); });
  }
  // Sessions are cleared on the request thread before its state is reset, so nothing is torn down
  // beneath a running task.
  void TearDown() override {
    Request::performOnRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    DataStore::setCurrentUinProvider(nullptr);
    speedTest.reset();
    SessionFixture::TearDown();
  }

  // The server's orders reach the account's open TCP connection: open one first.
  void openAccountSession() {
    useCandidates({{"127.0.0.1", tcp(0)}}, {});
    auto request = SettingRequest::create();
    RequestMgr::sharedInstance()->enqueueRequest(request);
    // Finishing the request is not enough: the server must also count an open session for the
    // account, because pushed orders travel over that connection.
    ASSERT_TRUE(
        pump([&] { return request->isFinished() && server->openSessions(kyntest::FakeRequestLayer::kUin) > 0; }));
  }

  std::unique_ptr<KynDevSpeedTest> speedTest;
};

// Each row names the command as the server sees it, a factory that binds a fresh listener, and the
// single outcome text expected for each of the three server behaviours.
struct CommandCase {
  const char* command;
  std::function<std::shared_ptr<Request>(const std::shared_ptr<Listener>&)> make;
  const char* answered;
  const char* dropped;  // the connection closes once the request is sent
  const char* silent;   // no answer until the time-out
};

// kyn.speed4test appears twice because two request types send it, one with a delegate and one with
// callbacks; both end in the same outcomes. The gettestip callback reports "none" whenever no
// parsable body arrives.
const CommandCase kCommands[] = {
    {"kyn.setting",
     [](const std::shared_ptr<Listener>& listener) {
       auto request = SettingRequest::create();
       request->setDelegate(listener);
       return std::static_pointer_cast<Request>(request);
     },
     "success tuned", "fail -808", "timeout"},
    {"kyn.speed4test",
     [](const std::shared_ptr<Listener>& listener) {
       auto request = SpeedTestReportRequest::create({std::make_shared<IpInfo>(4, "10.0.0.1", 8080, "r", 1)});
       request->setDelegate(listener);
       return std::static_pointer_cast<Request>(request);
     },
     "success", "fail -808", "fail -622"},
    {"kyn.gettestip",
     [](const std::shared_ptr<Listener>& listener) {
       return std::static_pointer_cast<Request>(GetTestIPRequest::create(
           IPSpeedTestMgr::buildGetTestIpBody(4), [listener](const std::optional<std::vector<char>>& body) {
             auto list = body ? IPSpeedTestMgr::parseTestIpList(*body) : std::nullopt;
             listener->add(list ? "list " + std::to_string(list->size()) : "none");
           }));
     },
     "list 2", "none", "none"},
    {"kyn.speed4test",
     [](const std::shared_ptr<Listener>& listener) {
       return std::static_pointer_cast<Request>(NewSpeedTestReportRequest::create(
           IPSpeedTestMgr::buildReportBody({}, 4), [listener] { listener->add("success"); },
           [listener](int32_t code) { listener->add("fail " + std::to_string(code)); }));
     },
     "success", "fail -808", "fail -622"},
};

TEST_F(ServiceCommandsLoopbackTest, AnsweredOrDroppedEachCommandTellsItsOwnerOnce) {
  // Over TCP only: a dropped HTTP exchange is sent again rather than failed.
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  for (const auto& c : kCommands) {
    for (bool drop : {false, true}) {
      SCOPED_TRACE(std::string(c.command) + (drop ? " dropped" : " answered"));
      // CloseReset closes the connection once the request has been sent. The misbehaviour is
      // cleared after every pass, so the answered pass of the next command is unaffected.
      if (drop) server->misbehaveOn(c.command, KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
      auto listener = std::make_shared<Listener>();
      auto request = c.make(listener);
      RequestMgr::sharedInstance()->enqueueRequest(request);
      ASSERT_TRUE(pump([&] { return request->isFinished() && !listener->outcomes().empty(); }));
      // The extra 20 ms lets a second, duplicate outcome arrive if one were coming, so the
      // equality below checks that exactly one was told.
      settle(std::chrono::milliseconds(20));
      EXPECT_EQ(listener->outcomes(), std::vector<std::string>{drop ? c.dropped : c.answered});
      server->clearMisbehaviour();
    }
  }
  // The report of the addresses under test carries each one as the service's parser reads it.
  bool found = false;
  for (const auto& report : speedTest->reports()) {
    if (report.IpList.size() != 1) continue;
    found = true;
    EXPECT_EQ(static_cast<uint32_t>(report.IpList[0].Ip), stringToIp("10.0.0.1"));
    EXPECT_EQ(report.IpList[0].Port, 8080);
    EXPECT_EQ(report.IpList[0].Apn, 4);
    EXPECT_EQ(report.IpList[0].Remark, "r");
  }
  EXPECT_TRUE(found);
}

TEST_F(ServiceCommandsLoopbackTest, SilentServerEndsEachCommandByItsTimeout) {
  // Over TCP only: an HTTP exchange is not sent until its answer comes, and a silent server never
  // gives one (the HTTP candidate's handshake can finish first).
  useCandidates({{"127.0.0.1", tcp(0)}}, {});
  platform::ManualClockScope clock;
  // Under the manual clock, the 10 s timeout can elapse only through the explicit advance below.
  DataStore::sharedInstance()->commonParm()->setRequestTimeout(10);
  for (const auto& c : kCommands) {
    SCOPED_TRACE(c.command);
    server->misbehaveOn(c.command, KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
    const size_t before = requestsOf(c.command);
    auto listener = std::make_shared<Listener>();
    auto request = c.make(listener);
    RequestMgr::sharedInstance()->enqueueRequest(request);
    // The clock is advanced only once the server has seen this command and the send succeeded, so
    // the timer is measuring the wait for an answer rather than for sending.
    ASSERT_TRUE(pump([&] { return requestsOf(c.command) == before + 1 && request->sendSuccess(); }));
    clock->advance(platform::seconds(request->timeout()));
    ASSERT_TRUE(pump([&] { return request->isFinished() && !listener->outcomes().empty(); }));
    // Silence gives a different outcome per command: the setting request reports a timeout, both
    // speed reports fail with -622, and gettestip reports "none".
    EXPECT_EQ(listener->outcomes(), std::vector<std::string>{c.silent});
    server->clearMisbehaviour();
  }
}

TEST_F(ServiceCommandsLoopbackTest, ServerListReachesTheAddressBookAndAFailureKeepsIt) {
  HXP_SERVICE::KynCmdServerListRsp lists;
  HXP_SERVICE::KynIpInfo optimum;
  optimum.Ip = static_cast<int>(0x7F000001);
  optimum.Port = static_cast<short>(8443);
  optimum.Apn = 4;
  lists.OptimumIpList = {optimum};
  HXP_SERVICE::KynIpInfo probe;
  probe.Ip = static_cast<int>(0x0A000002);
  probe.Port = 80;
  lists.SpeedTestIpList = {probe};
  server->setHandler("kyn.serverlist",
                     [lists](const KynDevRequest&) { return KynDevReply::with(kyntest::bareBody(lists)); });

  auto request = ServerListRequest::create();
  // The server-list request is built for zero-key encryption, so it needs no account tickets.
  EXPECT_EQ(request->enc(), Request::kEncZeroKey);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return request->isFinished(); }));
  auto stored = CacheTable::sharedInstance()->getOptimumIpList();
  ASSERT_TRUE(stored && stored->size() == 1);
  EXPECT_EQ((*stored)[0]->ip(), "127.0.0.1");
  EXPECT_EQ((*stored)[0]->port(), 8443);
  EXPECT_EQ((*stored)[0]->cookie(), 1);
  auto speed = ConfigHandler::sharedInstance()->speedTestServerList();
  ASSERT_EQ(speed.size(), 1u);
  EXPECT_EQ(speed[0]->ip(), "10.0.0.2");

  // A refused fetch leaves the lists as they were.
  server->setHandler("kyn.serverlist", [](const KynDevRequest&) {
    KynDevReply reply;
    reply.kynCode = 2450;
    return reply;
  });
  auto refused = ServerListRequest::create();
  RequestMgr::sharedInstance()->enqueueRequest(refused);
  ASSERT_TRUE(pump([&] { return refused->isFinished(); }));
  EXPECT_EQ(refused->errorInfo().sdkCode, -804);
  stored = CacheTable::sharedInstance()->getOptimumIpList();
  ASSERT_TRUE(stored && stored->size() == 1);
  EXPECT_EQ(ConfigHandler::sharedInstance()->speedTestServerList().size(), 1u);
}

class ConfigListener : public KynConfigDelegate {
 public:
  void didGetConfigSuccess(const platform::Value& config) override { configs.push_back(config); }
  std::vector<platform::Value> configs;
};

TEST_F(ServiceCommandsLoopbackTest, ConfigurationHandlerStartsTheConfigurationRequest) {
  std::mutex mutex;
  std::optional<HXP_PROTOCAL::mobile_get_config_req> asked;
  // The handler runs on the server's thread, so it stores the decoded request under the mutex. Its
  // reply carries a new cookie, which the test expects to reach both the listener and the data
  // store.
  server->setHandler("kyn.getconfig", [&](const KynDevRequest& request) {
    HXP_PROTOCAL::mobile_get_config_req req;
    UnpackUvo(reinterpret_cast<const char*>(request.body.data()), static_cast<int32_t>(request.body.size()), req);
    {
      std::lock_guard lock(mutex);
      asked = req;
    }
    HXP_PROTOCAL::mobile_get_config_rsp rsp;
    rsp.Cookie = "cookie-2";
    rsp.Config["PhotoSvrList"] = {'x'};
    return KynDevReply::with(kyntest::bareBody(rsp));
  });
  auto listener = std::make_shared<ConfigListener>();
  // The app id, scene and cookie passed here must reach the server unchanged in the decoded
  // request.
  ConfigHandler::sharedInstance()->getConfig(1000005, 3, "cookie-1", listener);
  ASSERT_TRUE(pump([&] { return !listener->configs.empty(); }));
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Appid, 1000005);
    EXPECT_EQ(asked->Scene, 3);
    EXPECT_EQ(asked->Cookie, "cookie-1");
  }
  EXPECT_EQ(listener->configs[0]["cookies"].string(), "cookie-2");
  EXPECT_TRUE(ConfigHandler::sharedInstance()->hadGetConfig());
  EXPECT_EQ(DataStore::sharedInstance()->configCookie(), std::optional<std::string>("cookie-2"));
}

TEST_F(ServiceCommandsLoopbackTest, BodyTooLargeForItsBufferFailsInsteadOfGoingOutEmpty) {
  // A 5000-character cookie overflows the request's body buffer. The request finishes with
  // kSendFailed and its body marked refused, the server never sees kyn.getconfig, and the handler
  // is not marked as having fetched configuration.
  auto request = GetConfigRequest::create(1000005, 2, std::string(5000, 'c'));
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return request->isFinished(); }));
  EXPECT_TRUE(request->busiDataRefused());
  EXPECT_EQ(request->errorInfo().sdkCode, Request::kSendFailed);
  EXPECT_EQ(requestsOf("kyn.getconfig"), 0u);
  EXPECT_FALSE(ConfigHandler::sharedInstance()->hadGetConfig());
}

TEST_F(ServiceCommandsLoopbackTest, LogControlOrderIsAnsweredAndSetsTheLevel) {
  openAccountSession();
  HXP_LOG::KynCmdLogControlReq order;
  order.LogLevel = 2;
  order.Duration = 3600;
  const size_t before = requestsOf("kyn.logcontrol");
  // pushRaw returns the number of connections it reached, which is the one the account opened.
  ASSERT_EQ(server->pushRaw(kyntest::FakeRequestLayer::kUin, "kyn.logcontrol", kyntest::bareBody(order)), 1u);
  ASSERT_TRUE(pump([&] { return requestsOf("kyn.logcontrol") == before + 1; }));
  EXPECT_EQ(KynLogger::instance()->logLevel(), 2);

  // Each client answer is decoded as the reply type: status 0, a time within 5 s of now, and B2
  // encryption.
  for (const auto& request : server->requests()) {
    if (request.command() != "kyn.logcontrol") continue;
    HXP_LOG::KynCmdLogControlRsp answer;
    ASSERT_EQ(UnpackUvo(reinterpret_cast<const char*>(request.body.data()), static_cast<int32_t>(request.body.size()),
                        answer),
              0);
    EXPECT_EQ(answer.Status, 0);
    EXPECT_NEAR(answer.Time, platform::Date::now().timeIntervalSince1970(), 5);
    EXPECT_EQ(request.head.enc, Request::kEncB2);
  }
  // The server's answer ends the reply request.
  EXPECT_TRUE(pump([&] { return RequestMgr::sharedInstance()->pendingRequestCount() == 0; }));

  // An order the client cannot read is dropped unanswered.
  ASSERT_EQ(server->pushRaw(kyntest::FakeRequestLayer::kUin, "kyn.logcontrol", platform::dataFromString("junk")), 1u);
  settle();
  EXPECT_EQ(requestsOf("kyn.logcontrol"), before + 1);
}

TEST_F(ServiceCommandsLoopbackTest, LogOrdersOutsideTheAccountsKeyAreDropped) {
  openAccountSession();
  const int32_t level = KynLogger::instance()->logLevel();
  HXP_LOG::KynCmdLogControlReq control;
  // The pushed level differs from the current one, so a forged order that was obeyed would show up
  // as a changed level.
  control.LogLevel = level == 4 ? 1 : 4;
  control.Duration = 3600;
  HXP_LOG::KynCmdLogUploadReq upload;
  upload.Time = 1;
  upload.Ip = static_cast<int>(0x7F000001);
  upload.Port = 9;
  // Both orders are sent once unencrypted and once under the well-known zero key; none of them may
  // be answered or acted on.
  for (uint8_t enc : {kKynEncNone, kKynEncWellKnownZeroKey}) {
    SCOPED_TRACE(static_cast<int>(enc));
    ASSERT_EQ(server->pushRaw(kyntest::FakeRequestLayer::kUin, "kyn.logcontrol", kyntest::bareBody(control), enc), 1u);
    ASSERT_EQ(server->pushRaw(kyntest::FakeRequestLayer::kUin, "kyn.logupload", kyntest::bareBody(upload), enc), 1u);
  }
  // A keyed order behind them on the same connection is taken: the forged ones came first.
  HXP_LOG::KynCmdLogControlReq genuine = control;
  genuine.LogLevel = level;
  ASSERT_EQ(server->pushRaw(kyntest::FakeRequestLayer::kUin, "kyn.logcontrol", kyntest::bareBody(genuine)), 1u);
  ASSERT_TRUE(pump([&] { return requestsOf("kyn.logcontrol") == 1; }));
  settle();
  EXPECT_EQ(requestsOf("kyn.logcontrol"), 1u);
  EXPECT_EQ(requestsOf("kyn.logupload"), 0u);
  EXPECT_EQ(KynLogger::instance()->logLevel(), level);
  EXPECT_FALSE(LogReport::sharedInstance()->isUploading());
}

TEST_F(ServiceCommandsLoopbackTest, LogUploadOrderIsAnsweredAndTheLogsReachTheOrderedServer) {
  // The upload server opens the packets as the long-connection server would and answers code 0.
  auto decoder = std::make_shared<KynDevServer>("decoder");
  KynLogUploadServer uploads;
  uploads.setResponder([decoder](const platform::Data& packet) -> std::optional<platform::Data> {
    auto session = decoder->openSession(KynDevRequest::Transport::Http, 0, nullptr);
    auto answer = decoder->handlePacket(*session, packet);
    if (answer.frames.empty()) return std::nullopt;
    return answer.frames.front();
  });
  ASSERT_TRUE(uploads.start());
  // The server swallows the client's answer to the upload order without replying.
  server->setHandler("kyn.logupload", [](const KynDevRequest&) { return KynDevReply::none(); });
  std::atomic<int> events{0};
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      RequestLayer::kUploadLogEvent, platform::Value(), [&](const platform::Notification&) { events++; });

  openAccountSession();
  // An upload with nothing collected goes to the backup report server: the same one here.
  CacheTable::sharedInstance()->setBackupRptIpList(
      IpInfoList{std::make_shared<IpInfo>(IpInfoMgr::getApn(), "127.0.0.1", uploads.port(), "", 5)});
  IpInfoMgr::resetForTesting();  // the address book reads its lists anew
  const int32_t now = static_cast<int32_t>(platform::Date::now().timeIntervalSince1970());
  HXP_LOG::KynCmdLogUploadReq order;
  order.Time = 77;
  order.Priority = 0;
  order.ReportLogLevel = 3;
  // The report window runs from an hour before now to a minute after.
  order.ReportBeginTime = now - 3600;
  order.ReportEndTime = now + 60;
  order.Ip = static_cast<int>(0x7F000001);
  order.Port = static_cast<short>(uploads.port());
  ASSERT_EQ(server->pushRaw(kyntest::FakeRequestLayer::kUin, "kyn.logupload", kyntest::bareBody(order)), 1u);

  // The order is answered first, then one upload reaches the upload server, and uploading ends.
  // The upload event must fire exactly once.
  ASSERT_TRUE(pump([&] { return requestsOf("kyn.logupload") == 1; }));
  ASSERT_TRUE(uploads.waitForUploads(1, std::chrono::seconds(10)));
  ASSERT_TRUE(pump([&] { return !LogReport::sharedInstance()->isUploading(); }));
  EXPECT_EQ(events.load(), 1);

  // The decoder opened exactly one packet, a kyn.forceReportLog under zero-key encryption.
  auto opened = decoder->requests();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].command(), "kyn.forceReportLog");
  EXPECT_EQ(opened[0].head.enc, Request::kEncZeroKey);
  // Under the all-zero key the account's ticket stays at home.
  EXPECT_TRUE(opened[0].upstream.Token.Key.empty());
  EXPECT_TRUE(opened[0].head.ticket.empty());
  uploads.stop();
}

}  // namespace
