// The long connection opens past addresses whose handshake answers never open (a captive portal's
// page, a server answering under a key nobody holds) without waiting for the handshake timer, and
// an app request sent as it starts is answered; a forged packet written ahead of an address's
// genuine answer still lets that address open. The clock stands still: a wait on any timer (the
// handshake's 30 s, the request's 10 s) would never end.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>

#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Protocol/tests/KynProtocolTestSupport.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/RequestMgr/TransferRequest.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/tests/KynSessionTestSupport.h"
#include "devserver/HttpServer.h"
#include "platform/foundation/Clock.h"

namespace {

struct Candidate {
  enum Kind { kGood, kForeignKey, kPortal } kind;
  size_t index;  // of the good server's ports, or the bad server's
  bool latest = false;
};

class OpeningPastGarbageTest : public kyntest::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    DataStore::setCurrentUinProvider([] { return kyntest::FakeRequestLayer::kUin; });
    RequestLayer::install();
    // Knows the account, and answers every handshake under a key nobody holds.
    KynDevServer::Options options;
    options.tcpPorts = {0, 0};
    options.httpPorts = {0, 0};
    foreign = std::make_unique<KynDevServer>("foreign", options);
    ASSERT_TRUE(foreign->start());
    foreign->accounts().addB2(platform::dataFromString("B2-TICKET-10001"), platform::Data(16, 0x42),
                              kyntest::FakeRequestLayer::kUin);
    foreign->misbehaveOn("kyn.handshake", KynDevMisbehaviour::otherMode(kKynEncB2, kyntest::key(0x77)), -1);
    // A captive portal: every HTTP exchange is answered with its page.
    portal = std::make_unique<HttpServer>("portal");
    portal->setFallback([](const HttpRequest&) {
      HttpResponse response;
      response.headers = {{"Content-Type", "text/html"}};
      response.body = platform::dataFromString("<html><body>Sign in to use this Wi-Fi</body></html>");
      return response;
    });
    ASSERT_TRUE(portal->start());
  }
  void TearDown() override {
    onRequestThread([] { KynSessionMgr::instance()->clear(); });
    Request::resetForTesting();
    DataStore::setCurrentUinProvider(nullptr);
    foreign->stop();
    portal->stop();
    SessionFixture::TearDown();
  }

  static void onRequestThread(const std::function<void()>& task) {
    std::atomic<bool> done{false};
    Request::performOnRequestThread([&] {
      task();
      done = true;
    });
    EXPECT_TRUE(pump([&] { return done.load(); }));
  }

  uint16_t portOf(const Candidate& a, bool http) const {
    switch (a.kind) {
      case Candidate::kGood:
        return http ? this->http(a.index) : tcp(a.index);
      case Candidate::kForeignKey:
        return http ? foreign->httpPorts().at(a.index) : foreign->tcpPorts().at(a.index);
      case Candidate::kPortal:
        return portal->port();
    }
    return 0;
  }

  // The foreground strategy's lists, a remembered latest address first (tried alone, as the
  // strategy does), at most maxNum attempts of a list at once.
  void useLists(const std::vector<Candidate>& tcpList, const std::vector<Candidate>& httpList, int32_t maxNum) {
    onRequestThread([&] {
      auto s = IPStrategyMgr::sharedInstance();
      for (bool http : {false, true}) {
        IPListMgr& list = http ? s->httpListMgr() : s->tcpListMgr();
        list.clearIPList();
        list.reset();
        list.setMaxNum(maxNum);
        const int32_t protocol = http ? IPInfoModel::kProtocolHTTP : IPInfoModel::kProtocolTCP;
        for (const auto& a : http ? httpList : tcpList) {
          if (a.latest) {
            auto model = IPInfoModel::create("127.0.0.1", portOf(a, http), protocol, IPInfoModel::kTypeLatest);
            model->setSupportAPN(IpInfoMgr::getApn());
            list.addLatestIPModel(model);
          } else {
            list.loadWithIP("127.0.0.1", std::vector<int32_t>{portOf(a, http)}, IPInfoModel::kTypeOptimum,
                            std::vector<int32_t>{0, 1, 2, 3, 4});
          }
        }
        list.reset();
      }
    });
  }

  // An app request as the app sends it (10 s) while the connection starts.
  std::shared_ptr<kyntest::TransferAnswers> send(const std::string& body) {
    auto answers = std::make_shared<kyntest::TransferAnswers>();
    auto request = TransferRequest::create(platform::dataFromString(body), "twyn.cgireq");
    request->setTimeout(10);
    request->setDelegate(answers);
    RequestMgr::sharedInstance()->enqueueRequest(request);
    requests.push_back(request);
    return answers;
  }

  // The open session's address (port, HTTP) and the status of every record of the lists.
  struct OpenedState {
    std::optional<std::pair<uint16_t, bool>> address;
    std::vector<int32_t> failedPorts;
  };
  OpenedState opened() {
    OpenedState out;
    onRequestThread([&] {
      auto m = KynSessionMgr::instance();
      if (auto session = m->currentSession(); session && session->isOk())
        out.address = std::pair{static_cast<uint16_t>(session->ipModel()->port()), session->ipModel()->protocol() != 0};
      auto s = IPStrategyMgr::sharedInstance();
      for (auto* list : {&s->tcpListMgr(), &s->httpListMgr()}) {
        for (const auto& record : list->ipList()) {
          if (record->status() == IPInfoModel::kStatusFail) out.failedPorts.push_back(record->port());
        }
      }
    });
    return out;
  }

  std::unique_ptr<KynDevServer> foreign;
  std::unique_ptr<HttpServer> portal;
  std::vector<std::shared_ptr<TransferRequest>> requests;
};

TEST_F(OpeningPastGarbageTest, AddressesWhoseAnswersNeverOpenDoNotHoldTheConnection) {
  platform::ManualClockScope clock;
  const Candidate good0{Candidate::kGood, 0}, good1{Candidate::kGood, 1};
  struct Row {
    const char* name;
    std::vector<Candidate> tcp;
    std::vector<Candidate> http;
    bool http_opens;
  };
  const Row rows[] = {
      {"TCP: the latest address answers under a key nobody holds, then two good",
       {{Candidate::kForeignKey, 0, true}, good0, good1},
       {},
       false},
      {"TCP: the first two (not latest) answer under a key nobody holds, then two good",
       {{Candidate::kForeignKey, 0}, {Candidate::kForeignKey, 1}, good0, good1},
       {},
       false},
      {"HTTP: the latest address answers with a portal's page, then two good",
       {},
       {{Candidate::kPortal, 0, true}, good0, good1},
       true},
      {"HTTP: the first two answer with a page and under a key nobody holds, then two good",
       {},
       {{Candidate::kPortal, 0}, {Candidate::kForeignKey, 0}, good0, good1},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    onRequestThread([] { KynSessionMgr::instance()->clear(); });
    useLists(row.tcp, row.http, 2);
    auto answers = send(std::string("hello from ") + row.name);
    ASSERT_TRUE(pump([&] { return !answers->replies.empty() || !answers->failures.empty(); }));
    EXPECT_EQ(answers->replies, std::vector<std::string>{std::string("hello from ") + row.name});
    EXPECT_TRUE(answers->failures.empty());
    const OpenedState now = opened();
    ASSERT_TRUE(now.address);
    EXPECT_EQ(now.address->second, row.http_opens);
    EXPECT_TRUE(now.address->first == portOf(good0, row.http_opens) ||
                now.address->first == portOf(good1, row.http_opens))
        << now.address->first;
    EXPECT_TRUE(now.failedPorts.empty()) << "an address is failed only when its own wait ends";
  }
  EXPECT_GE(foreign->requests().size(), 3u) << "the garbage addresses were tried";
  EXPECT_GE(portal->requests().size(), 2u);
}

// Someone on the path writes, ahead of the genuine handshake answer, a packet that does not open:
// the other candidates may start, and the address still opens on its own answer behind it.
TEST_F(OpeningPastGarbageTest, AForgedPacketAheadOfTheGenuineAnswerStillOpensThatAddress) {
  platform::ManualClockScope clock;
  auto& held = server->heldReplies();
  for (bool http : {false, true}) {
    SCOPED_TRACE(http ? "HTTP" : "TCP");
    onRequestThread([] { KynSessionMgr::instance()->clear(); });
    // The other candidate answers only under a key nobody holds: the address itself must open.
    const std::vector<Candidate> list{{Candidate::kGood, 0, true}, {Candidate::kForeignKey, 0}};
    useLists(http ? std::vector<Candidate>{} : list, http ? list : std::vector<Candidate>{}, 2);
    held.hold("kyn.handshake", 1);
    auto answers = send("after the forged packet");
    ASSERT_TRUE(held.waitForHeld(1, std::chrono::seconds(10)));
    const auto waiting = held.held().front();
    auto down = kyntest::downstream("kyn.handshake", "");
    down.Seq = static_cast<int32_t>(waiting.seqNo);
    const platform::Data forged = kyntest::reply(kKynEncB2, kyntest::key(0x77), 0, down, 3, waiting.seqNo);
    if (http) {
      ASSERT_TRUE(
          held.edit(waiting.id, [&](std::vector<platform::Data>& frames) { frames.insert(frames.begin(), forged); }));
    } else {
      ASSERT_TRUE(held.writeAhead(waiting.id, forged));
      // The next candidate goes out at once, the address still waits for its answer.
      ASSERT_TRUE(pump([&] { return !foreign->requests().empty(); }));
    }
    ASSERT_EQ(held.releaseAll(), 1u);
    ASSERT_TRUE(pump([&] { return !answers->replies.empty() || !answers->failures.empty(); }));
    EXPECT_EQ(answers->replies, std::vector<std::string>{"after the forged packet"});
    const OpenedState now = opened();
    ASSERT_TRUE(now.address);
    EXPECT_EQ(*now.address, std::pair(http ? this->http(0) : tcp(0), http));
    EXPECT_TRUE(now.failedPorts.empty());
  }
}

}  // namespace
