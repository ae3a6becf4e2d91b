// The HTTP loader and its queue against the devserver's resource server on loopback, and the
// request plug-ins (the report GET, the mock answers).

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "SNSLib/Request/Plugin/SLCGIReturnReportor.h"
#include "SNSLib/Request/Plugin/SNSCGIReturnCodeReportPlugin.h"
#include "SNSLib/Request/Plugin/SNSRequestMockUtil.h"
#include "SNSLib/Request/Plugin/SNSRequestServiceResponseMockPlugin.h"
#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Request/SNSURLLoader.h"
#include "SNSLib/Service/SNSReturnCodeUtil.h"
#include "SNSLib/tests/RequestAnswers.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/URLConnection.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Value;
using snstest::Answers;

// Each loader callback is recorded as a string with the loader's code at that moment, together
// with the last body and progress. lastLoaded and lastTotal stay at -1 until progress is reported.
class Outcome : public SNSLoaderDelegate {
 public:
  void loaderDidCompletedWithData(SNSLoader& loader, const platform::Data& d) override {
    events.push_back("complete:" + std::to_string(loader.code()));
    data = d;
  }
  void loaderDidError(SNSLoader& loader) override { events.push_back("error:" + std::to_string(loader.code())); }
  bool loaderDidTimeout(SNSLoader&) override {
    events.push_back("timeout");
    return true;
  }
  bool loaderBytesLoaded(SNSLoader&, int64_t loaded, int64_t total) override {
    lastLoaded = loaded;
    lastTotal = total;
    return true;
  }
  std::vector<std::string> events;
  platform::Data data;
  int64_t lastLoaded = -1, lastTotal = -1;
};

class HttpLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  // The shared manager is reset before the server stops, and the run loop is drained afterwards,
  // so leftover callbacks run now rather than during the next test.
  void TearDown() override {
    SNSHttpRequestManager::resetForTesting();
    server.stop();
    platform::RunLoop::main()->drain();
  }
  bool pump(const std::function<bool()>& done) { return platform::RunLoop::main()->runUntil(done); }

  HttpResourceServer server;
};

TEST_F(HttpLoaderTest, DownloadsAFileWithProgress) {
  platform::Data picture(5000);
  // The byte pattern i * 7 wraps modulo 256 through the cast, so the body is not uniform and any
  // misplaced byte fails the comparison.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  server.put("/pic/a.jpg", picture, "image/jpeg");
  auto outcome = std::make_shared<Outcome>();
  SNSHttpRequestManager::sharedRequestManager()->requestURL(server.urlFor("/pic/a.jpg"), outcome);
  ASSERT_TRUE(pump([&] { return !outcome->events.empty(); }));
  EXPECT_EQ(outcome->events, std::vector<std::string>{"complete:200"});
  EXPECT_EQ(outcome->data, picture);
  // Progress must finish at the full 5000 of 5000 bytes, and the queue must be empty once the
  // download completes.
  EXPECT_EQ(outcome->lastLoaded, 5000);
  EXPECT_EQ(outcome->lastTotal, 5000);
  EXPECT_TRUE(SNSHttpRequestManager::sharedRequestManager()->requestItems().empty());
}

TEST_F(HttpLoaderTest, QueryAndFormEncoding) {
  server.put("/q", platform::dataFromString("ok"));
  Value p = Value::emptyDictionary();
  p.set("a", "x y");
  auto outcome = std::make_shared<Outcome>();
  auto manager = SNSHttpRequestManager::sharedRequestManager();
  // The fourth argument is the cookie header (sid=1); the POST below passes nullopt and so sends
  // no cookie.
  manager->requestURL(server.urlFor("/q"), "GET", p, std::string("sid=1"), outcome);
  // The test waits for the GET before sending the POST, so requests[0] and requests[1] match in
  // that order.
  ASSERT_TRUE(pump([&] { return outcome->events.size() == 1; }));
  manager->requestURL(server.urlFor("/q"), "POST", p, std::nullopt, outcome);
  ASSERT_TRUE(pump([&] { return outcome->events.size() == 2; }));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // A space is encoded as %20, not +, both in the query and in the form body.
  EXPECT_EQ(requests[0].target, "/q?a=x%20y");
  EXPECT_EQ(requests[0].headers["cookie"], "sid=1");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(platform::stringFromData(requests[1].body), "a=x%20y");
  // The form body "a=x%20y" is 7 bytes long, so content-length must be 7.
  EXPECT_EQ(requests[1].headers["content-length"], "7");
  EXPECT_EQ(requests[1].headers["content-type"], "application/x-www-form-urlencoded");
}

TEST_F(HttpLoaderTest, LengthRules) {
  server.put("/ten", platform::Data(10, 'x'));
  server.put("/chunked", platform::Data(3000, 'y'));
  server.setDelivery("/chunked", {HttpResourceServer::Delivery::Framing::Chunked, 1000, std::chrono::milliseconds(0)});
  // Only the next /ten reply is cut short; whole asks for the same path afterwards and must get
  // the full body.
  server.failNext("/ten", HttpResourceServer::Failure::CutBody, 1, 9);
  auto manager = SNSHttpRequestManager::sharedRequestManager();
  auto cut = std::make_shared<Outcome>(), whole = std::make_shared<Outcome>(), chunked = std::make_shared<Outcome>(),
       missing = std::make_shared<Outcome>();
  manager->requestURL(server.urlFor("/ten"), cut);
  // cut is run on its own first so the one-time failure hits it and not whole.
  ASSERT_TRUE(pump([&] { return !cut->events.empty(); }));
  manager->requestURL(server.urlFor("/ten"), whole);
  manager->requestURL(server.urlFor("/chunked"), chunked);
  manager->requestURL(server.urlFor("/missing"), missing);
  ASSERT_TRUE(pump([&] { return !whole->events.empty() && !chunked->events.empty() && !missing->events.empty(); }));
  EXPECT_EQ(cut->events, std::vector<std::string>{"error:200"});
  EXPECT_EQ(whole->events, std::vector<std::string>{"complete:200"});
  EXPECT_EQ(chunked->events, std::vector<std::string>{"complete:200"});
  EXPECT_EQ(chunked->data.size(), 3000u);
  // A chunked reply declares no length, so the reported total is 0 even though 3000 bytes arrive.
  EXPECT_EQ(chunked->lastTotal, 0);
  // A 404 with a declared length and its whole body completes; the caller reads the status.
  EXPECT_EQ(missing->events, std::vector<std::string>{"complete:404"});
}

// Six slow requests run against a limit of four. Cancelling a waiting request never starts it, and
// cancelling a running one hands its slot to the next request in line.
TEST_F(HttpLoaderTest, FourAtATimeAndCancelFreesTheSlot) {
  server.put("/slow", platform::Data(4, 'z'));
  // The 4-byte body is trickled out slowly, so all four running requests are still busy when the
  // cancels happen.
  server.setDelivery("/slow", {HttpResourceServer::Delivery::Framing::ContentLength, 1, std::chrono::milliseconds(40)});
  auto manager = SNSHttpRequestManager::sharedRequestManager();
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < 6; ++i) {
    outcomes.push_back(std::make_shared<Outcome>());
    // Each request gets a distinct query, so cancelRequestWithURL matches exactly one of them.
    manager->requestURL(server.urlFor("/slow") + "?n=" + std::to_string(i), outcomes.back());
  }
  EXPECT_EQ(manager->currentConcurrentCount(), 4);
  EXPECT_EQ(manager->requestItems().size(), 6u);
  // The sixth, still waiting, is cancelled without starting; the first, running, frees its slot.
  manager->cancelRequestWithURL(server.urlFor("/slow") + "?n=5", outcomes[5]);
  manager->cancelRequestWithURL(server.urlFor("/slow") + "?n=0", outcomes[0]);
  // The count stays at 4 because n=4 takes the slot freed by n=0; only the two cancelled items
  // leave the list.
  EXPECT_EQ(manager->currentConcurrentCount(), 4);
  EXPECT_EQ(manager->requestItems().size(), 4u);
  ASSERT_TRUE(pump([&] {
    for (int i = 1; i < 5; ++i)
      if (outcomes[i]->events.empty()) return false;
    return true;
  }));
  // Neither cancelled request ever hears back, not even with an error.
  EXPECT_TRUE(outcomes[0]->events.empty());
  EXPECT_TRUE(outcomes[5]->events.empty());
  EXPECT_EQ(manager->currentConcurrentCount(), 0);
}

// The timeout runs on the manual clock. 99 seconds is not enough and the 100th second fires it.
// After that, no completion or error may follow.
TEST_F(HttpLoaderTest, ATimeoutIsOnlyATimeout) {
  platform::ManualClockScope clock;
  server.put("/stall", platform::Data(100, 's'));
  server.setDelivery("/stall", {HttpResourceServer::Delivery::Framing::ContentLength, 1, std::chrono::seconds(30)});
  auto outcome = std::make_shared<Outcome>();
  SNSHttpRequestManager::sharedRequestManager()->requestURL(server.urlFor("/stall"), outcome);
  // The test waits for the first byte so the exchange is surely underway before the clock is
  // moved.
  ASSERT_TRUE(pump([&] { return outcome->lastLoaded >= 1; }));
  clock->advance(std::chrono::seconds(99));
  EXPECT_TRUE(outcome->events.empty());
  clock->advance(std::chrono::seconds(1));
  EXPECT_EQ(outcome->events, std::vector<std::string>{"timeout"});
  // One more turn of the loop gives any stray second callback a chance to appear.
  platform::RunLoop::main()->runOnce(std::chrono::milliseconds(50));
  EXPECT_EQ(outcome->events, std::vector<std::string>{"timeout"});
}

// A loader capped at 8 bytes must refuse 16-byte bodies, whether the length is declared or the
// body is chunked in 4-byte pieces. It reports an error with status 200 and ends idle.
TEST_F(HttpLoaderTest, OversizeRepliesFail) {
  server.put("/huge", platform::Data(16, 'h'));
  server.put("/huge-chunked", platform::Data(16, 'h'));
  server.setDelivery("/huge-chunked",
                     {HttpResourceServer::Delivery::Framing::Chunked, 4, std::chrono::milliseconds(0)});
  for (const char* path : {"/huge", "/huge-chunked"}) {
    auto outcome = std::make_shared<Outcome>();
    auto loader = std::make_shared<SNSURLLoader>();
    loader->setMaxBodyBytes(8);
    loader->setDelegate(outcome);
    auto request = std::make_shared<SNSRequestProtocol>();
    request->setUrl(server.urlFor(path));
    loader->sendDataWithProtocol(request);
    ASSERT_TRUE(pump([&] { return !outcome->events.empty(); })) << path;
    // One more turn of the loop catches any second event after the first.
    platform::RunLoop::main()->runOnce(std::chrono::milliseconds(50));
    EXPECT_EQ(outcome->events, std::vector<std::string>{"error:200"}) << path;
    EXPECT_TRUE(loader->idle());
    // Refused for its size, not lost on the way: the same address would bring the same.
    EXPECT_TRUE(loader->bodyRefused()) << path;
  }
  // The connection's own cap (below the loader's) refuses a reply as well; a plain failure is no
  // refusal, and a new exchange forgets the last one's.
  server.put("/past-connection-cap", platform::Data(platform::URLConnection::kDefaultMaxBodyLength + 1, 'h'));
  // One loader is reused for both sends, and send clears the events each time. This shows that
  // bodyRefused reflects only the latest exchange.
  auto outcome = std::make_shared<Outcome>();
  auto loader = std::make_shared<SNSURLLoader>();
  loader->setDelegate(outcome);
  auto send = [&](const std::string& url) {
    outcome->events.clear();
    auto request = std::make_shared<SNSRequestProtocol>();
    request->setUrl(url);
    loader->sendDataWithProtocol(request);
    return pump([&] { return !outcome->events.empty(); });
  };
  ASSERT_TRUE(send(server.urlFor("/past-connection-cap")));
  EXPECT_TRUE(loader->bodyRefused());
  // Port 1 on loopback refuses the connection, so this is a plain failure and not a refusal.
  ASSERT_TRUE(send("http://127.0.0.1:1/closed"));
  EXPECT_FALSE(loader->bodyRefused());
}

// ---- plug-ins

TEST_F(HttpLoaderTest, TheReportGetCarriesCodeAndDuration) {
  // Two reports go out as separate GETs. The duration appears in milliseconds: 0.25 s becomes
  // 2=250 with flag2=1, and 1.5 s becomes 2=1500 with flag2=2. The third argument becomes flag3.
  server.put("/cgi-bin/v.cgi", platform::dataFromString("ok"));
  SLCGIReturnReportor::setReportURL(server.urlFor("/cgi-bin/v.cgi"));
  SLCGIReturnReportor::sharedReportor()->reportWithCGIFlag(7, 0.25, 0);
  SLCGIReturnReportor::sharedReportor()->reportWithCGIFlag(7, 1.5, -3);
  ASSERT_TRUE(pump([&] { return server.requests().size() == 2; }));
  // The two run side by side: either may arrive first.
  std::set<std::string> queries;
  for (const auto& r : server.requests()) queries.insert(r.query);
  EXPECT_EQ(queries,
            (std::set<std::string>{"1=1&2=250&flag1=7&flag2=1&flag3=0", "1=1&2=1500&flag1=7&flag2=2&flag3=-3"}));
  SLCGIReturnReportor::resetForTesting();
}

TEST_F(HttpLoaderTest, WithoutAReportCodeFileTheReportPluginSendsNothing) {
  auto service = SNSRequestService::sharedService();
  ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("SNSURLLoader"));
  // After the reset the class names are set again, before sharedService() builds the new
  // dispatcher that the plugin is added to.
  SNSRequestService::resetForTesting();
  ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("SNSURLLoader"));
  ASSERT_TRUE(SNSRequestService::setRequestProtocolClassName("SNSRequestProtocol"));
  ASSERT_TRUE(SNSRequestService::setResponseProtocolClassName("SNSResponseProtocol"));
  service = SNSRequestService::sharedService();
  server.put("/cgi", platform::dataFromString(R"({"code":0})"));
  server.put("/cgi-bin/v.cgi", platform::dataFromString("ok"));
  SLCGIReturnReportor::setReportURL(server.urlFor("/cgi-bin/v.cgi"));
  service->addPlugin(std::make_shared<SNSCGIReturnCodeReportPlugin>());
  auto answers = std::make_shared<Answers>();
  ASSERT_TRUE(service->requestToURL(server.urlFor("/cgi"), "GET", Value(), answers));
  ASSERT_TRUE(pump([&] { return answers->got.size() == 1; }));
  // The extra 50 ms gives a report request time to reach the server, so its absence from
  // servedPaths means none was sent.
  platform::RunLoop::main()->runOnce(std::chrono::milliseconds(50));
  EXPECT_EQ(server.servedPaths(), std::vector<std::string>{"/cgi"});
  SLCGIReturnReportor::resetForTesting();
}

// A mock config written into a temporary bundle maps URLs to models. A model picks a reply by a
// parameter condition ("uin=1") or else "normal", and picks success or error text by
// expectedSuccess. A model with enable false lets the request through to the network.
TEST_F(HttpLoaderTest, MockAnswersByCondition) {
  auto dir = platform::testing::tempDir();
  Value config = Value::emptyDictionary();
  auto model = [](bool enable, bool success) {
    Value m = Value::emptyDictionary();
    Value responses = Value::emptyDictionary();
    Value first = Value::emptyDictionary();
    first.set("success", "S1");
    first.set("error", "E1");
    Value normal = Value::emptyDictionary();
    normal.set("success", "SN");
    normal.set("error", "EN");
    responses.set("uin=1", first);
    responses.set("normal", normal);
    m.set("responses", responses);
    m.set("enable", enable);
    m.set("expectedSuccess", success);
    return m;
  };
  config.set("http://mock/a", model(true, true));
  config.set("http://mock/b", model(true, false));
  config.set(server.urlFor("/off"), model(false, true));
  ASSERT_TRUE(platform::PropertyList::writeToFile(config, (dir / "requestMockConfig.plist").string()));
  platform::Sandbox::setBundlePath(dir.string());
  // The mock utility is reset so that it reads the newly written config file from the new bundle
  // path.
  SNSRequestMockUtil::resetForTesting();

  ASSERT_TRUE(SNSRequestService::setRequestServiceLoaderClassName("SNSURLLoader"));
  ASSERT_TRUE(SNSRequestService::setRequestProtocolClassName("SNSRequestProtocol"));
  ASSERT_TRUE(SNSRequestService::setResponseProtocolClassName("SNSResponseProtocol"));
  auto service = SNSRequestService::sharedService();
  service->addPlugin(std::make_shared<SNSRequestServiceResponseMockPlugin>());
  auto answers = std::make_shared<Answers>();
  auto with = [](const char* uin) {
    Value p = Value::emptyDictionary();
    p.set("uin", uin);
    return p;
  };
  // A mocked request returns false, yet its answer is delivered at once, which is why the three
  // answers are counted below without pumping the loop.
  EXPECT_FALSE(service->requestToURL("http://mock/a", "GET", with("1"), answers));
  EXPECT_FALSE(service->requestToURL("http://mock/a", "GET", with("2"), answers));
  EXPECT_FALSE(service->requestToURL("http://mock/b", "GET", with("2"), answers));
  ASSERT_EQ(answers->got.size(), 3u);
  EXPECT_EQ(answers->got[0]->rawDataString(), "S1");
  // uin=2 matches no condition, so the normal entry answers.
  EXPECT_EQ(answers->got[1]->rawDataString(), "SN");
  EXPECT_EQ(answers->got[2]->rawDataString(), "EN");
  // The error text EN is sent because expectedSuccess is false, yet the response still counts as a
  // success.
  EXPECT_TRUE(answers->got[2]->isSuccess());
  // A disabled model goes to the network.
  server.put("/off", platform::dataFromString("real"));
  // A real request returns true and answers only once the loop is pumped.
  EXPECT_TRUE(service->requestToURL(server.urlFor("/off"), "GET", Value(), answers));
  ASSERT_TRUE(pump([&] { return answers->got.size() == 4; }));
  EXPECT_EQ(answers->got[3]->rawDataString(), "real");
  SNSRequestMockUtil::resetForTesting();
}

}  // namespace
