// The login bridge end to end: the account SDK logs in against the devserver's login server, the
// bridge fetches B2 with "kyn.login" from the long-connection devserver under the issued ST
// ticket, stores it, and later renews the A2 ticket by exchange and logs out with "kyn.logoff".

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "KynSDK/Common/tests/RequestThreadHandOver.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/LoginMgr/tests/LoginMgrTestSupport.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "devserver/KynLogUploadServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/testing/Gate.h"

namespace {

using namespace logintest;

class LoginMgrLoopbackTest : public LoginFixture {};

TEST_F(LoginMgrLoopbackTest, PasswordLoginFetchesAndStoresB2) {
  int relogins = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      Request::kNeedReloginNotification, platform::Value(), [&](const platform::Notification&) { ++relogins; });

  ASSERT_EQ(startLogin(), 0);
  EXPECT_EQ(mgr->loginRes(), 2);
  EXPECT_TRUE(mgr->hasLoginTimer());
  ASSERT_TRUE(waitForEvents(1));

  ASSERT_EQ(delegate->names(), std::vector<std::string>{"succeed"});
  const LoginEvent& event = delegate->events[0];
  EXPECT_EQ(event.sdkcode(), 0);
  EXPECT_EQ((*event.dict)["kyncode"].int64Value(), 0);
  ASSERT_TRUE(event.info);
  EXPECT_EQ(event.info->dwUserUin(), kUin);
  EXPECT_EQ(event.info->sNickName(), OrvoLoginServer::kTestNick);

  EXPECT_EQ(mgr->loginRes(), 1);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_FALSE(mgr->hasLoginTimer());
  EXPECT_EQ(mgr->curAccount(), kUinText);
  EXPECT_EQ(mgr->getCurUin(), kUin);
  EXPECT_EQ(DataStore::sharedInstance()->getCurUin(), kUin);

  // The B2 ticket and key the server issued, in the bridge's record and in the packer's keys.
  auto issued = server->accounts().latestB2(kUin);
  ASSERT_TRUE(issued);
  EXPECT_EQ(mgr->getB2(), issued->first);
  EXPECT_EQ(mgr->getB2Key(), issued->second.key);
  KynLoginKeys keys = KynLoginKeys::current();
  EXPECT_EQ(keys.b2, issued->first);
  EXPECT_EQ(keys.b2Key, issued->second.key);
  EXPECT_TRUE(keys.a2 && !keys.a2->empty());
  EXPECT_EQ(keys.stKey ? keys.stKey->size() : 0u, 16u);
  EXPECT_EQ(mgr->getMemSigByType(LoginMgr::kSigTGT), keys.a2);
  EXPECT_EQ(mgr->getMemSigByType(LoginMgr::kSigST), keys.st);
  EXPECT_FALSE(mgr->oldGTB2());  // nothing was stored before
  EXPECT_EQ(DataStore::sharedInstance()->uid(), platform::dataFromString(KynDevAccounts::uidOf(kUin)));

  // The stored record carries the account and its uin.
  platform::Value record = CacheTable::sharedInstance()->dataForKey("b2");
  EXPECT_EQ(record["account"].string(), kUinText);
  EXPECT_EQ(record["uin"].string(), kUinText);
  EXPECT_EQ(CacheTable::sharedInstance()->dataForKey("gtb2")["gtb2"].data(), issued->second.key);

  // The login flag now reflects the remembered password ticket.
  ASSERT_TRUE(mgr->hasPwdSig(kUinText));
  {
    EXPECT_EQ(mgr->getLoginFlag(kUinText, false, true, true, false), 8);
    EXPECT_EQ(mgr->getLoginFlag(kUinText, false, true, false, false), 7);
    EXPECT_EQ(mgr->getLoginFlag(kUinText, false, false, true, false), 6);
    EXPECT_EQ(mgr->getLoginFlag(kUinText, false, true, true, true), 5);
    EXPECT_EQ(mgr->getLoginFlag(kUinText, true, true, true, true), 4);
  }

  // A second login keeps the first B2 as the old one.
  ASSERT_EQ(startLogin(true), 0);
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(delegate->events[1].name, "succeed");
  EXPECT_EQ(mgr->oldGTB2(), issued->second.key);
  EXPECT_EQ(mgr->oldB2(), issued->first);
  EXPECT_NE(mgr->getB2(), issued->first);

  // Neither the password nor the tickets reach the log.
  const std::string text = loggedText();
  EXPECT_NE(text.find("[LoginMgr] storeB2:32, gtB2:16"), std::string::npos);
  EXPECT_EQ(text.find(kPassword), std::string::npos);
  EXPECT_EQ(relogins, 0);
}

// The app hears of the login once the table that holds B2 and the login's result is on disk, so a
// process killed right after still finds itself logged in; the main thread does not wait for it.
// The stores' writer is held from the moment the server answers "kyn.login".
TEST_F(LoginMgrLoopbackTest, TheAppHearsOfTheLoginOnceTheTableHoldingItIsOnDisk) {
  platform::testing::Gate gate;
  std::atomic<bool> held{false};
  server->setHandler("kyn.login", [&](const KynDevRequest& request) {
    OrvoStoreWriter::shared().run("test: hold", gate.waiter());
    held = true;
    return server->builtInReply(request);
  });
  ASSERT_EQ(startLogin(), 0);
  // The reply is taken (the result is 1 in memory) while nothing of it can reach the disk.
  ASSERT_TRUE(pump([&] { return held && mgr->loginRes() == 1; }, 20s));
  EXPECT_TRUE(delegate->events.empty()) << "told before the table was written";
  gate.open();
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_EQ(delegate->names(), std::vector<std::string>{"succeed"});
  auto bytes = platform::FileManager::contentsAtPath(CacheTable::dataFilePath());
  ASSERT_TRUE(bytes);
  auto table = platform::KeyedUnarchiver::unarchiveObject(*bytes);
  ASSERT_TRUE(table && table->isDictionary());
  EXPECT_EQ((*table)[LoginMgr::kLoginResKey].int64Value(), 1);
  EXPECT_EQ((*table)["b2"]["b2"].data(), mgr->getB2());
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
}

TEST_F(LoginMgrLoopbackTest, PictureCodeLogin) {
  orvo->login().requireSteps(kUin, {OrvoLoginStep::pictureCode("k7pq")});
  ASSERT_EQ(startLogin(), 0);
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_EQ(delegate->names(), std::vector<std::string>{"picture"});
  EXPECT_EQ(delegate->events[0].picture, OrvoLoginStep::pictureCode("k7pq").picture);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kLogin);

  // A wrong code brings a new picture; the right one completes the login.
  mgr->checkVerifyCode("zzzz");
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(delegate->events[1].name, "picture");
  mgr->checkVerifyCode("k7pq");
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_EQ(delegate->events[2].name, "succeed");
  EXPECT_EQ(mgr->loginRes(), 1);
  EXPECT_TRUE(mgr->getB2());
}

TEST_F(LoginMgrLoopbackTest, WrongPasswordAndUnreachableServerAreReportedWithTheirCodes) {
  // Wrong password: the server's refusal, bizcode the SDK's result, the account cleared.
  ASSERT_EQ(mgr->login(kUinText, platform::Value(std::string("not-it")), false, true, true, true, delegate), 0);
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_EQ(delegate->events[0].name, "failed");
  EXPECT_EQ(delegate->events[0].account, kUinText);
  EXPECT_NE(delegate->events[0].sdkcode(), 0);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  EXPECT_EQ(mgr->loginRes(), 0);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_FALSE(mgr->hasLoginTimer());
}

TEST_F(LoginMgrLoopbackTest, LoginWithoutNetworkFailsAtOnce) {
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::NotReachable);
  EXPECT_EQ(startLogin(), LoginMgr::kErrNetwork);
  ASSERT_EQ(delegate->names(), std::vector<std::string>{"failed"});
  EXPECT_EQ(delegate->events[0].sdkcode(), -704);
  EXPECT_EQ(delegate->events[0].bizcode(), 19);
  EXPECT_EQ(delegate->events[0].account, kUinText);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  EXPECT_EQ(mgr->loginRes(), 0);
  EXPECT_FALSE(mgr->hasLoginTimer());
  EXPECT_EQ(loginRequests(9), 0u);
  platform::Reachability::setNetworkStatus(platform::Reachability::Status::ReachableViaWiFi);
}

TEST_F(LoginMgrLoopbackTest, TimeOutDuringTheB2FetchIsReportedOnceThroughTheCancelledRequest) {
  server->misbehaveOn("kyn.login", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
  ASSERT_EQ(startLogin(), 0);
  ASSERT_TRUE(pump([&] { return mgr->loginState() == LoginMgr::kB2Fetch && requestsOf("kyn.login") == 1; }));
  auto b2 = mgr->b2Req();
  ASSERT_TRUE(b2);

  mgr->loginTimeOut();
  settle();
  ASSERT_EQ(delegate->names(), std::vector<std::string>{"failed"});
  EXPECT_FALSE(delegate->events[0].dict);  // the cancelled fetch carries no dictionary
  EXPECT_EQ(delegate->events[0].account, kUinText);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  EXPECT_EQ(mgr->loginRes(), 0);
  EXPECT_FALSE(mgr->b2Req());
  EXPECT_TRUE(b2->isFinished());
  EXPECT_FALSE(mgr->hasLoginTimer());
}

TEST_F(LoginMgrLoopbackTest, LoginTimerFiresAfter120SecondsWhileThePictureWaits) {
  platform::ManualClockScope clock;
  orvo->login().requireSteps(kUin, {OrvoLoginStep::pictureCode("k7pq")});
  ASSERT_EQ(startLogin(), 0);
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_EQ(delegate->events[0].name, "picture");

  clock->advance(platform::seconds(119));
  EXPECT_EQ(delegate->events.size(), 1u);
  clock->advance(platform::seconds(1));
  settle();
  ASSERT_EQ(delegate->names(), (std::vector<std::string>{"picture", "failed"}));
  EXPECT_EQ(delegate->events[1].sdkcode(), -601);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  // A code typed afterwards is dropped.
  const size_t before = orvo->login().requestCount();
  mgr->checkVerifyCode("k7pq");
  settle();
  EXPECT_EQ(orvo->login().requestCount(), before);
  EXPECT_EQ(delegate->events.size(), 2u);
}

TEST_F(LoginMgrLoopbackTest, LogoutSendsLogoffWhileEverythingElseIsRefused) {
  loginFully();
  mgr->logout();
  EXPECT_EQ(mgr->loginState(), LoginMgr::kLoggingOut);
  EXPECT_TRUE(RequestMgr::sharedInstance()->isLogOuting());

  // Another request now is refused with -607.
  class Refused : public KynTransferDelegate {
   public:
    void didReceviedData(const std::shared_ptr<KynBizRecvData>&) override {}
    void didSendDataFail(const platform::Value& dict, int32_t) override { code = dict["sdkcode"].int64Value(); }
    int64_t code = 0;
  };
  auto refused = std::make_shared<Refused>();
  auto other = TransferRequest::create(platform::dataFromString("x"), "twyn.cgireq");
  other->setDelegate(refused);
  RequestMgr::sharedInstance()->enqueueRequest(other);

  ASSERT_TRUE(pump([&] { return mgr->loginState() == LoginMgr::kIdle; }));
  EXPECT_EQ(requestsOf("kyn.logoff"), 1u);
  EXPECT_EQ(refused->code, -607);
  EXPECT_FALSE(RequestMgr::sharedInstance()->isLogOuting());
  EXPECT_EQ(mgr->loginRes(), 0);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  EXPECT_TRUE(delegate->events.empty());
}

TEST_F(LoginMgrLoopbackTest, FailedLogoffClearsTheLoginAllTheSame) {
  loginFully();
  server->misbehaveOn("kyn.logoff", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::CloseReset));
  mgr->logout();
  ASSERT_TRUE(pump([&] { return mgr->loginState() == LoginMgr::kIdle; }));
  EXPECT_EQ(mgr->loginRes(), 0);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  EXPECT_FALSE(RequestMgr::sharedInstance()->isLogOuting());
}

TEST_F(LoginMgrLoopbackTest, ExpiredA2IsRenewedByExchangeAndTheRequestSentAgain) {
  loginFully();
  const auto a2Before = mgr->getMemSigByType(LoginMgr::kSigTGT);
  const size_t exchangesBefore = loginRequests(10);
  std::atomic<int> calls{0};
  server->setBusinessHandler([&](const KynDevRequest&) {
    KynDevReply reply = KynDevReply::with(platform::dataFromString("renewed"));
    if (calls++ == 0) reply.kynCode = 1905;
    return reply;
  });
  auto transfer = std::make_shared<kyntest::TransferAnswers>();
  auto request = TransferRequest::create(platform::dataFromString("x"), "twyn.cgireq");
  request->setTimeout(20);
  request->setDelegate(transfer);
  RequestMgr::sharedInstance()->enqueueRequest(request);
  ASSERT_TRUE(pump([&] { return !transfer->replies.empty() || !transfer->failures.empty(); }, 20s));
  EXPECT_EQ(transfer->replies, std::vector<std::string>{"renewed"});
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(loginRequests(10), exchangesBefore + 1);
  EXPECT_NE(mgr->getMemSigByType(LoginMgr::kSigTGT), a2Before);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_TRUE(delegate->events.empty());  // an exchange does not speak to the login delegate
}

TEST_F(LoginMgrLoopbackTest, ExchangeConflictsAndAccounts) {
  loginFully();
  const size_t exchangesBefore = loginRequests(10);
  // Another account is refused without touching the state.
  EXPECT_EQ(mgr->getOrvoSig(std::string("20002"), LoginMgr::kCheckA2SigMap, "test"), -701);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  // A second exchange while one runs answers 0 and does nothing.
  EXPECT_EQ(mgr->getOrvoSig(kUinText, LoginMgr::kCheckA2SigMap, "test"), 0);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kExchange);
  EXPECT_EQ(mgr->getOrvoSig(kUinText, LoginMgr::kCheckA2SigMap, "test"), 0);
  ASSERT_TRUE(pump([&] { return mgr->loginState() == LoginMgr::kIdle; }));
  EXPECT_EQ(loginRequests(10), exchangesBefore + 1);
  // Back to idle: the next renewal starts.
  EXPECT_EQ(mgr->getOrvoSig(kUinText, LoginMgr::kRenewSigMap, "test"), 0);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kExchange);
  ASSERT_TRUE(pump([&] { return mgr->loginState() == LoginMgr::kIdle; }));
  EXPECT_EQ(loginRequests(10), exchangesBefore + 2);
  EXPECT_EQ(mgr->loginRes(), 1);
  EXPECT_TRUE(delegate->events.empty());
}

TEST_F(LoginMgrLoopbackTest, RefusedExchangeAsksForARelogin) {
  loginFully();
  int relogins = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
      Request::kNeedReloginNotification, platform::Value(), [&](const platform::Notification&) { ++relogins; });
  OrvoLoginScript refuse;
  refuse.subCommand = 10;
  refuse.replyCode = 16;
  orvo->login().script(refuse);
  EXPECT_EQ(mgr->getOrvoSig(kUinText, LoginMgr::kCheckA2SigMap, "test"), 0);
  ASSERT_TRUE(pump([&] { return relogins > 0; }));
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_EQ(mgr->loginRes(), 0);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  EXPECT_TRUE(delegate->events.empty());
}

TEST_F(LoginMgrLoopbackTest, LoginTimerCancelsAB2FetchThatGetsNoAnswer) {
  // The picture step holds the login while the clock moves; the B2 fetch then starts 70 seconds
  // in, and the login timer (120 seconds) ends it before its own 60-second time-out.
  platform::ManualClockScope clock;
  orvo->login().requireSteps(kUin, {OrvoLoginStep::pictureCode("k7pq")});
  server->misbehaveOn("kyn.login", KynDevMisbehaviour::of(KynDevMisbehaviour::Kind::Silence));
  ASSERT_EQ(startLogin(), 0);
  ASSERT_TRUE(waitForEvents(1));
  clock->advance(platform::seconds(70));
  mgr->checkVerifyCode("k7pq");
  ASSERT_TRUE(pump([&] { return mgr->loginState() == LoginMgr::kB2Fetch && requestsOf("kyn.login") == 1; }));
  auto b2 = mgr->b2Req();
  clock->advance(platform::seconds(50));
  settle();
  ASSERT_EQ(delegate->names(), (std::vector<std::string>{"picture", "failed"}));
  EXPECT_FALSE(delegate->events[1].dict);
  EXPECT_EQ(mgr->loginState(), LoginMgr::kIdle);
  EXPECT_EQ(mgr->curAccount(), std::nullopt);
  EXPECT_TRUE(b2->isFinished());
  clock->advance(platform::seconds(60));
  settle();
  EXPECT_EQ(delegate->events.size(), 2u);
}

TEST_F(LoginMgrLoopbackTest, UploadLogSendsTheLastHourToTheLogServer) {
  KynLogUploadServer logServer;
  ASSERT_TRUE(logServer.start());
  LoginMgr::setLogServer("127.0.0.1", logServer.port());
  KYN_LOG(2, "a line for the log server");
  KynLogger::instance()->flush();
  // The upload covers the hour up to now (whole seconds): let now be past the file's creation.
  platform::ManualClockScope clock(platform::Clock::wallTime() + 2);
  mgr->uploadLog(kUin);
  ASSERT_TRUE(pump([&] { return !logServer.uploads().empty(); }));
  EXPECT_EQ(logServer.uploads()[0].contentType, "application/octet-stream");
  // The bridge hears how the upload ended (the devserver answers without a reply packet here).
  EXPECT_TRUE(pump([&] {
    KynLogger::instance()->flush();
    const std::string logged = loggedText();
    return logged.find("Upload log success") != std::string::npos || logged.find("Upload fail") != std::string::npos;
  }));
  logServer.stop();
}

// The upload runs on the request thread. When that thread is given up, with the upload collecting
// its log there or still waiting to start, the successor takes it over: the bridge hears once how
// it ended, and nothing of it stays behind.
TEST_F(LoginMgrLoopbackTest, AnUploadUnderWayAtARequestThreadHandOverIsTakenOverAndEndsOnce) {
  KynLogUploadServer logServer;
  ASSERT_TRUE(logServer.start());
  LoginMgr::setLogServer("127.0.0.1", logServer.port());
  KYN_LOG(2, "a line for the log server");
  KynLogger::instance()->flush();
  platform::ManualClockScope clock(platform::Clock::wallTime() + 2);
  std::mutex mutex;
  std::vector<int32_t> outcomes;
  mgr->setLogUploadObserver([&](const std::shared_ptr<LogUploadInfo>&, int32_t code) {
    std::lock_guard lock(mutex);
    outcomes.push_back(code);
  });
  auto heard = [&] {
    std::lock_guard lock(mutex);
    return outcomes.size();
  };
  size_t ended = 0;
  for (bool startedFirst : {true, false}) {
    SCOPED_TRACE(startedFirst ? "collecting when the thread is given up" : "waiting to start");
    const size_t uploadsBefore = logServer.uploads().size();
    const auto given = Request::threadForRequest();
    platform::testing::Gate stuck;
    if (startedFirst) mgr->uploadLog(kUin);
    Request::performOnRequestThread([wait = stuck.waiter()] {
      wait();
      throw std::runtime_error("request thread given up");
    });
    if (!startedFirst) mgr->uploadLog(kUin);
    // The collected log (or the start) waits on the thread about to be given up.
    ASSERT_TRUE(pump([&] { return given->pendingTasks() > 0; }));
    stuck.open();
    ASSERT_TRUE(kyntest::successorHasTakenOver(given));
    ASSERT_TRUE(pump([&] { return heard() == ended + 1; })) << "the upload was left on the given-up loop";
    ++ended;
    settle(std::chrono::milliseconds(200));
    EXPECT_EQ(heard(), ended) << "heard more than once";
    EXPECT_EQ(mgr->logUploadsUnderWay(), 0u);
    EXPECT_EQ(logServer.uploads().size(), uploadsBefore + 1);
  }
  mgr->setLogUploadObserver(nullptr);
  logServer.stop();
}

}  // namespace
