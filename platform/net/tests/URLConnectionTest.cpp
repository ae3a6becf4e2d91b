/*
 * Tests URLConnection and URLDownload against a local HTTP server whose routes are registered in
 * SetUp. Loader records each delegate callback as a short event string and notes the thread it ran
 * on. It merges runs of data or progress callbacks into one event, so a whole exchange compares as
 * a list such as response, data, finish. A load delivers its callbacks on the thread that started
 * it. The tests wait on the main loop with waitFor, or on a worker thread through performAndWait.
 * The routes give normal replies, silence, truncated or reset bodies, redirects, bodies with no
 * length and large bodies for the size limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "NetTestSupport.h"
#include "devserver/HttpServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NetworkSandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLDownload.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
using namespace nettest;

namespace {

class Loader : public URLConnectionDelegate {
 public:
  // Logs the redirect together with the method of the new request. It then either passes that
  // request on unchanged or returns nullopt, and in the nullopt case the 302 reply itself is
  // delivered as the response.
  std::optional<URLRequest> connectionWillSendRequest(URLConnection&, const URLRequest& request,
                                                      const HTTPURLResponse& redirect) override {
    events.push_back("redirect " + std::to_string(redirect.statusCode()) + " " + request.HTTPMethod());
    if (declineRedirects) return std::nullopt;
    return request;
  }
  void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& r) override {
    response = r;
    events.push_back("response " + std::to_string(r.statusCode()));
    threads.push_back(Thread::currentName());
  }
  void connectionDidReceiveData(URLConnection&, const Data& d) override {
    append(body, d);
    // Consecutive chunks merge into one "data" event, so the event list does not depend on how the
    // body was split.
    if (events.empty() || events.back() != "data") events.push_back("data");
  }
  // Each call carries the bytes sent in this step, the total so far and the expected total; the
  // upload test checks that the totals add up.
  void connectionDidSendBodyData(URLConnection&, int64_t written, int64_t total, int64_t expected) override {
    progress.push_back({written, total, expected});
    if (events.empty() || events.back() != "sent") events.push_back("sent");
  }
  void connectionDidFinishLoading(URLConnection&) override {
    events.push_back("finish");
    threads.push_back(Thread::currentName());
    done = true;
  }
  void connectionDidFailWithError(URLConnection&, const NetError& e) override {
    error = e;
    events.push_back("fail " + std::to_string(e.code));
    threads.push_back(Thread::currentName());
    done = true;
  }

  // One progress report, in the order the delegate passes them.
  struct Progress {
    int64_t written, total, expected;
  };
  std::vector<std::string> events;
  std::vector<std::string> threads;
  std::vector<Progress> progress;
  std::optional<HTTPURLResponse> response;
  Data body;
  NetError error;
  bool done = false;
  // When true, the redirect callback returns nullopt and stops the redirect.
  bool declineRedirects = false;
};

class URLConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route("GET", "/hello",
                 [](const HttpRequest&) { return HttpResponse::text(200, "hello, world").header("X-Answer", "42"); });
    server.route("GET", "/missing", [](const HttpRequest&) { return HttpResponse::text(404, "no such thing"); });
    // Matches any method. The tests use this route to get no reply at all, waiting until a timeout
    // or a cancel.
    server.route("*", "/hang", [](const HttpRequest&) {
      HttpResponse r;
      r.drop = true;
      return r;
    });
    server.route("POST", "/upload",
                 [](const HttpRequest& req) { return HttpResponse::text(200, std::to_string(req.body.size())); });
    server.route("GET", "/echo-headers", [](const HttpRequest& req) {
      return HttpResponse::text(200, req.header("cookie").value_or("-") + "|" + req.header("x-client").value_or("-"));
    });
    server.route("POST", "/old",
                 [](const HttpRequest&) { return HttpResponse::text(302, "moved").header("Location", "/new"); });
    server.route("GET", "/new",
                 [](const HttpRequest& req) { return HttpResponse::text(200, "new via " + req.method); });
    // Announces a ten-byte body but closes after four bytes, which the client must report as a
    // lost connection. /reset does the same but ends with a reset.
    server.route("GET", "/short", [](const HttpRequest&) {
      HttpResponse r = HttpResponse::text(200, "0123456789");
      r.closeAfterBodyBytes = 4;
      return r;
    });
    server.route("GET", "/reset", [](const HttpRequest&) {
      HttpResponse r = HttpResponse::text(200, "0123456789");
      r.closeAfterBodyBytes = 4;
      r.resetOnClose = true;
      return r;
    });
    // With no Content-Length header, the body runs until the connection closes, so the expected
    // length is -1.
    server.route("GET", "/unsized", [](const HttpRequest&) {
      HttpResponse r = HttpResponse::text(200, "until the end");
      r.omitContentLength = true;
      return r;
    });
    // A 256 KiB body. With "unsized" in the query the length header is left out, so the size limit
    // can only be applied while the bytes arrive.
    server.route("GET", "/big", [](const HttpRequest& req) {
      HttpResponse r = HttpResponse::bytes(200, Data(256 * 1024, 'b'));
      r.omitContentLength = req.query.find("unsized") != std::string::npos;
      return r;
    });
    ASSERT_TRUE(server.start());
  }

  std::string url(const std::string& path) const { return server.baseURL() + path; }

  // The two-argument form starts the load at once. The size-limit test passes false instead, so it
  // can configure the connection before calling start.
  std::shared_ptr<URLConnection> load(const URLRequest& request) {
    return URLConnection::connectionWithRequest(request, loader);
  }

  HttpServer server{"web"};
  std::shared_ptr<Loader> loader = std::make_shared<Loader>();
};

TEST_F(URLConnectionTest, OkReplyDeliversHeadBodyAndFinishOnTheCallersLoop) {
  auto connection = load(URLRequest(url("/hello")));
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  EXPECT_EQ(loader->events, (std::vector<std::string>{"response 200", "data", "finish"}));
  ASSERT_TRUE(loader->response);
  EXPECT_EQ(loader->response->statusCode(), 200);
  // 12 is the length of "hello, world".
  EXPECT_EQ(loader->response->expectedContentLength(), 12);
  EXPECT_EQ(loader->response->valueForHTTPHeaderField("x-answer"), "42");
  EXPECT_EQ(loader->response->MIMEType(), "text/plain");
  EXPECT_EQ(loader->response->URL(), url("/hello"));
  EXPECT_EQ(text(loader->body), "hello, world");
  // Both the response and the finish arrive on main, the thread that started the load.
  EXPECT_EQ(loader->threads, (std::vector<std::string>{"main", "main"}));
  EXPECT_FALSE(connection->isRunning());
}

TEST_F(URLConnectionTest, NotFoundIsAReplyNotAFailure) {
  load(URLRequest(url("/missing")));
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  EXPECT_EQ(loader->events, (std::vector<std::string>{"response 404", "data", "finish"}));
  EXPECT_EQ(text(loader->body), "no such thing");
  EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(404), "not found");
}

// The manual clock lets the 10 s timeout fire by advancing time instead of waiting. At 9.5 s
// nothing has happened; the last 0.5 s triggers the timeout, and real elapsed time stays under 2
// s.
TEST_F(URLConnectionTest, SilenceTimesOutOnTheManualClock) {
  ManualClockScope clock;
  URLRequest request(url("/hang"));
  request.setTimeoutInterval(10);
  auto connection = load(request);
  // The clock is advanced only after the server holds the request.
  ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
  auto realStart = std::chrono::steady_clock::now();
  clock->advanceSeconds(9.5);
  EXPECT_FALSE(loader->done);
  clock->advanceSeconds(0.5);
  ASSERT_TRUE(loader->done);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
  EXPECT_EQ(loader->error.kind, NetErrorKind::TimedOut);
  EXPECT_EQ(loader->error.code, NetError::kURLTimedOut);
  // Only the failure is reported, with code -1001; there is no response and no data.
  EXPECT_EQ(loader->events, (std::vector<std::string>{"fail -1001"}));
  // The server sees the exchange abandoned.
  ASSERT_TRUE(waitFor([&] { return server.activeConnections() == 0; }));
}

TEST_F(URLConnectionTest, CancelStopsTheLoadWithoutAnyCallback) {
  auto connection = load(URLRequest(url("/hang")));
  ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
  connection->cancel();
  EXPECT_FALSE(connection->isRunning());
  ASSERT_TRUE(waitFor([&] { return server.activeConnections() == 0; }));
  settle();
  EXPECT_TRUE(loader->events.empty());
  connection->start();  // a cancelled connection does not start again
  settle();
  EXPECT_TRUE(loader->events.empty());
}

TEST_F(URLConnectionTest, ReportsBodySentProgressBeforeTheReply) {
  URLRequest request(url("/upload"));
  request.setHTTPMethod("POST");
  // 4 << 20 is 4 MiB. Each progress step must raise the total, and the total must equal the sum of
  // the steps so far.
  request.setHTTPBody(pattern(4 << 20));
  request.setValue("application/octet-stream", "Content-Type");
  load(request);
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  EXPECT_EQ(text(loader->body), std::to_string(4 << 20));
  ASSERT_FALSE(loader->progress.empty());
  int64_t sum = 0, last = 0;
  for (const auto& p : loader->progress) {
    sum += p.written;
    EXPECT_GT(p.total, last);
    EXPECT_EQ(p.total, sum);
    EXPECT_EQ(p.expected, 4 << 20);
    last = p.total;
  }
  EXPECT_EQ(last, 4 << 20);
  // Upload progress comes before the reply, and the last event is the finish.
  EXPECT_EQ(loader->events.front(), "sent");
  EXPECT_EQ(loader->events.back(), "finish");
  EXPECT_EQ(server.requests().back().header("content-type"), "application/octet-stream");
}

TEST_F(URLConnectionTest, SendsHeadersAndCookiesAsAHeader) {
  URLRequest request(url("/echo-headers"));
  request.setValue("uin=10001; skey=abc", "Cookie");
  request.setValue("twyn", "X-Client");
  // Looking a header up by its lower-case name finds the value set under "Cookie", so header names
  // match regardless of case.
  EXPECT_EQ(request.valueForHTTPHeaderField("cookie"), "uin=10001; skey=abc");
  load(request);
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  EXPECT_EQ(text(loader->body), "uin=10001; skey=abc|twyn");
}

// The test executables run loopback-only: a load to one of the maker's names reaches the stand-in
// on loopback at the same port, and the request keeps its name.
TEST_F(URLConnectionTest, LoopbackOnlyLoadsANamedHostOnLoopback) {
  ASSERT_TRUE(NetworkSandbox::loopbackOnly());
  load(URLRequest("http://face4.lumo.com:" + std::to_string(server.port()) + "/hello"));
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  EXPECT_EQ(text(loader->body), "hello, world");
  // The Host header keeps the name and port from the URL, even though the connection went to
  // loopback.
  EXPECT_EQ(server.requests().back().header("host"), "face4.lumo.com:" + std::to_string(server.port()));
}

TEST_F(URLConnectionTest, FollowsARedirectAsAGetOrStopsWhenTheDelegateDeclines) {
  URLRequest request(url("/old"));
  request.setHTTPMethod("POST");
  request.setHTTPBody(bytes("a=1"));
  load(request);
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  // The body is sent before the redirect is offered, and the followed request is a GET.
  EXPECT_EQ(loader->events, (std::vector<std::string>{"sent", "redirect 302 GET", "response 200", "data", "finish"}));
  EXPECT_EQ(text(loader->body), "new via GET");
  EXPECT_EQ(loader->response->URL(), url("/new"));

  auto second = std::make_shared<Loader>();
  second->declineRedirects = true;
  URLConnection::connectionWithRequest(request, second);
  ASSERT_TRUE(waitFor([&] { return second->done; }));
  // After a decline, the 302 and its body "moved" complete as a normal load.
  EXPECT_EQ(second->events, (std::vector<std::string>{"sent", "redirect 302 GET", "response 302", "data", "finish"}));
  EXPECT_EQ(text(second->body), "moved");
}

TEST_F(URLConnectionTest, BrokenRepliesFail) {
  struct Case {
    std::string path;
    NetErrorKind kind;
  };
  // Truncated and reset bodies both fail with a lost connection (-1005) after the 200 head has
  // already been delivered.
  for (const auto& c : std::vector<Case>{{"/short", NetErrorKind::NetworkConnectionLost},
                                         {"/reset", NetErrorKind::NetworkConnectionLost}}) {
    auto l = std::make_shared<Loader>();
    URLConnection::connectionWithRequest(URLRequest(url(c.path)), l);
    ASSERT_TRUE(waitFor([&] { return l->done; })) << c.path;
    EXPECT_EQ(l->error.kind, c.kind) << c.path;
    EXPECT_EQ(l->events.front(), "response 200") << c.path;
    EXPECT_EQ(l->events.back(), "fail -1005") << c.path;
  }
  // A body that ends with the connection is complete.
  load(URLRequest(url("/unsized")));
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  EXPECT_EQ(loader->response->expectedContentLength(), -1);
  EXPECT_EQ(text(loader->body), "until the end");
  EXPECT_EQ(loader->events.back(), "finish");
}

TEST_F(URLConnectionTest, ABodyOverTheLimitFailsTheLoadWithoutBeingTaken) {
  // A new connection starts with the default limit.
  EXPECT_EQ(URLConnection(URLRequest(url("/big")), {}).maxBodyLength(), URLConnection::kDefaultMaxBodyLength);
  struct Case {
    const char* path;
    size_t limit;
    bool ok;
    const char* firstEvent;
  };
  const Case cases[] = {
      {"/big", 256 * 1024, true, "response 200"},
      // Announced in the head: refused before the head is handed on.
      {"/big", 1000, false, "fail -1103"},
      // Unannounced: refused as the bytes come, none beyond the limit handed on.
      {"/big?unsized", 1000, false, "response 200"},
      {"/big?unsized", 256 * 1024, true, "response 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
    auto l = std::make_shared<Loader>();
    // Created without starting, so the limit is set before any bytes can arrive.
    auto connection = URLConnection::connectionWithRequest(URLRequest(url(c.path)), l, false);
    connection->setMaxBodyLength(c.limit);
    connection->start();
    ASSERT_TRUE(waitFor([&] { return l->done; }));
    EXPECT_EQ(l->events.front(), c.firstEvent);
    if (c.ok) {
      EXPECT_EQ(l->events.back(), "finish");
      EXPECT_EQ(l->body.size(), 256u * 1024);
    } else {
      EXPECT_EQ(l->events.back(), "fail -1103");
      EXPECT_EQ(l->error.kind, NetErrorKind::DataLengthExceedsMaximum);
      // Whatever was handed on before the failure stays within the limit.
      EXPECT_LE(l->body.size(), c.limit);
    }
  }
  // The synchronous form takes the same limit.
  NetError error;
  // The fourth argument is the limit. When it is left out, the default lets the whole 256 KiB body
  // through.
  EXPECT_FALSE(URLConnection::sendSynchronousRequest(URLRequest(url("/big?unsized")), nullptr, &error, 1000));
  EXPECT_EQ(error.code, NetError::kURLDataLengthExceedsMaximum);
  auto whole = URLConnection::sendSynchronousRequest(URLRequest(url("/big")), nullptr, &error);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 256u * 1024);
}

TEST_F(URLConnectionTest, CorruptedOrRefusedServersFail) {
  // A corrupted reply fails as BadServerResponse, and a refused connection fails as
  // CannotConnectToHost.
  server.failNextConnections(Fault::corrupt(0, 4));
  load(URLRequest(url("/hello")));
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  EXPECT_EQ(loader->error.kind, NetErrorKind::BadServerResponse);

  server.setRefusing(true);
  auto refused = std::make_shared<Loader>();
  URLConnection::connectionWithRequest(URLRequest(url("/hello")), refused);
  ASSERT_TRUE(waitFor([&] { return refused->done; }));
  EXPECT_EQ(refused->error.kind, NetErrorKind::CannotConnectToHost);
  EXPECT_EQ(refused->error.code, NetError::kURLCannotConnectToHost);
}

TEST_F(URLConnectionTest, RefusesUnloadableRequestsFromTheLoop) {
  // A file URL is unsupported, while a malformed or empty string is a bad URL. Either way the
  // failure arrives through the loop, not from inside connectionWithRequest.
  for (const auto& [u, code] :
       std::vector<std::pair<std::string, int32_t>>{{"file:///etc/passwd", NetError::kURLUnsupportedURL},
                                                    {"not a url", NetError::kURLBadURL},
                                                    {"", NetError::kURLBadURL}}) {
    auto l = std::make_shared<Loader>();
    URLConnection::connectionWithRequest(URLRequest(u), l);
    EXPECT_FALSE(l->done);  // never from inside the call
    ASSERT_TRUE(waitFor([&] { return l->done; }));
    EXPECT_EQ(l->error.code, code) << u;
  }
  URLRequest injected(url("/hello"));
  // A header value that contains CR LF fails as a bad URL before anything is sent, so the server
  // records no request.
  injected.setValue("x\r\nEvil: 1", "X-Client");
  load(injected);
  ASSERT_TRUE(waitFor([&] { return loader->done; }));
  EXPECT_EQ(loader->error.code, NetError::kURLBadURL);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(URLConnectionTest, DeliversOnTheThreadThatStartedTheLoad) {
  Thread requestThread("RequestThread");
  requestThread.start();
  std::shared_ptr<URLConnection> connection;
  requestThread.performAndWait([&] { connection = load(URLRequest(url("/hello"))); });
  ASSERT_TRUE(waitFor([&] {
    bool done = false;
    // Reads loader->done on the request thread, where the callbacks run and write it.
    requestThread.performAndWait([&] { done = loader->done; });
    return done;
  }));
  requestThread.stop();
  EXPECT_EQ(loader->threads, (std::vector<std::string>{"RequestThread", "RequestThread"}));
}

TEST_F(URLConnectionTest, SynchronousRequests) {
  HTTPURLResponse response;
  NetError error;
  auto body = URLConnection::sendSynchronousRequest(URLRequest(url("/hello")), &response, &error);
  ASSERT_TRUE(body);
  EXPECT_EQ(text(*body), "hello, world");
  EXPECT_EQ(response.statusCode(), 200);
  EXPECT_FALSE(error);

  body = URLConnection::sendSynchronousRequest(URLRequest(url("/missing")), &response, &error);
  ASSERT_TRUE(body);
  EXPECT_EQ(response.statusCode(), 404);

  URLRequest moved(url("/old"));
  moved.setHTTPMethod("POST");
  // The synchronous form also follows the redirect, turning the POST into a GET.
  body = URLConnection::sendSynchronousRequest(moved, &response, &error);
  ASSERT_TRUE(body);
  EXPECT_EQ(text(*body), "new via GET");

  // A refused connection returns no body and fills in the error instead.
  server.setRefusing(true);
  body = URLConnection::sendSynchronousRequest(URLRequest(url("/hello")), &response, &error);
  EXPECT_FALSE(body);
  EXPECT_EQ(error.kind, NetErrorKind::CannotConnectToHost);
}

// Records the status, the received byte count and whether a download finished or failed.
class Saver : public URLDownloadDelegate {
 public:
  void downloadDidReceiveResponse(URLDownload&, const HTTPURLResponse& r) override { status = r.statusCode(); }
  void downloadDidReceiveDataOfLength(URLDownload&, uint64_t n) override { received += n; }
  void downloadDidFinish(URLDownload&) override { finished = true; }
  void downloadDidFailWithError(URLDownload&, const NetError& e) override { error = e; }
  int status = 0;
  uint64_t received = 0;
  bool finished = false;
  NetError error;
};

TEST_F(URLConnectionTest, DownloadsIntoAFileOnlyWhenComplete) {
  Data payload = pattern(300000);
  server.route("GET", "/file", [payload](const HttpRequest&) { return HttpResponse::bytes(200, payload); });
  auto dir = platform::testing::tempDir();
  auto saver = std::make_shared<Saver>();
  // The file must match the payload byte for byte once the download reports that it has finished.
  URLDownload::start(URLRequest(url("/file")), dir / "file.bin", saver);
  ASSERT_TRUE(waitFor([&] { return saver->finished || saver->error; }));
  ASSERT_TRUE(saver->finished) << saver->error.description();
  EXPECT_EQ(saver->received, payload.size());
  std::ifstream in(dir / "file.bin", std::ios::binary);
  Data onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, payload);

  // A 404 and a truncated body must both end in an error. The final path and its ".download" file
  // must both be absent afterwards.
  for (const auto& path : {"/missing", "/short"}) {
    auto failed = std::make_shared<Saver>();
    URLDownload::start(URLRequest(url(path)), dir / "bad.bin", failed);
    ASSERT_TRUE(waitFor([&] { return failed->finished || failed->error; }));
    EXPECT_TRUE(failed->error) << path;
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin")) << path;
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin.download")) << path;
  }
}

}  // namespace
