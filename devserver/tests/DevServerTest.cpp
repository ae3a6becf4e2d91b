/*
 * Drives the devserver's network servers over real loopback sockets. HttpServer is checked for
 * chunked and sized bodies on one kept-alive connection, for its error status lines, for the byte
 * bound on recorded requests, and for routes that cut their answers short. OrvoLoginServer is
 * checked for its count and byte bounds on kept frames. TcpScriptServer is checked for one-shot
 * faults, scripted steps, refusing while keeping its port, stopping, and serving connections in
 * turn and side by side across a restart. DevServerRegistry is checked for unique names, separate
 * ports, and stopping servers on removal or reset.
 */
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devserver/DevServerRegistry.h"
#include "devserver/HttpServer.h"
#include "devserver/TcpScriptServer.h"
#include "devserver/orvo/OrvoLoginServer.h"

using Step = TcpScriptServer::Step;

namespace {

// A blocking loopback client with a receive time-out, so a broken server cannot hang a test.
class Client {
 public:
  // With a 5 s SO_RCVTIMEO, a recv on a silent server returns -1 instead of blocking. A failed
  // connect is only recorded in connectErrno_, so refusal tests can check ECONNREFUSED.
  explicit Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) connectErrno_ = errno;
  }
  ~Client() { ::close(fd_); }

  int connectErrno() const { return connectErrno_; }
  void send(const std::string& text) {
    // MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE. The whole text must go out
    // in a single call, or the test fails.
    ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), (ssize_t)text.size());
  }
  // Reads until the peer closes (or fails); lastErrno() tells which.
  std::string readAll() {
    std::string out;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // A return of 0 means an orderly close (FIN) and records 0. A negative return records
        // errno, for example ECONNRESET after a reset, or the time-out's error.
        lastErrno_ = n < 0 ? errno : 0;
        return out;
      }
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  // Reads until the text holds `marker` (or the peer closes).
  std::string readUntil(const std::string& marker) {
    std::string out;
    char c;
    while (out.find(marker) == std::string::npos && ::recv(fd_, &c, 1, 0) == 1) out += c;
    return out;
  }
  int lastErrno() const { return lastErrno_; }

 private:
  int fd_;
  int connectErrno_ = 0;
  int lastErrno_ = 0;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Echoes the body, a bar, then the decoded "name" query value, or "-" when it is absent. One
    // answer therefore shows both body parsing and query parsing.
    server.route("POST", "/echo", [](const HttpRequest& r) {
      return HttpResponse::text(200, r.bodyText() + "|" + r.queryValue("name").value_or("-"));
    });
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.port(), 0);
  }
  HttpServer server;
};

TEST_F(HttpServerTest, ParsesChunkedAndSizedBodiesOnOneKeptAliveConnection) {
  Client c(server.port());
  // The chunks of 5 and 6 bytes join into "hello world" (11 bytes). Adding "|a b" gives a 15-byte
  // answer body, which is the Content-Length checked below.
  c.send(
      "POST /echo?name=a%20b HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  // Uses readUntil rather than readAll because the connection must stay open for the second
  // request.
  std::string first = c.readUntil("|a b");
  EXPECT_NE(first.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  EXPECT_NE(first.find("Content-Length: 15\r\n"), std::string::npos);
  EXPECT_NE(first.find("hello world|a b"), std::string::npos);

  // This request asks for Connection: close, so readAll ends at the server's FIN. Its mixed-case
  // header is looked up below under the lower-case name.
  c.send("POST /echo HTTP/1.1\r\nX-Mixed-Case: Yes\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
  std::string second = c.readAll();
  EXPECT_NE(second.find("abc|-"), std::string::npos);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/echo");
  EXPECT_EQ(requests[0].query, "name=a%20b");
  EXPECT_EQ(requests[1].header("x-mixed-case"), "Yes");
  EXPECT_EQ(requests[1].headers.count("x-mixed-case"), 1u);
  // Both requests arrived on one connection.
  EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(HttpServerTest, AnswersErrorsForUnknownPathsMethodsAndBadRequests) {
  struct Case {
    std::string request;
    std::string statusLine;
  };
  // Each case uses a new connection. readAll ends when the server closes or when the 5 s time-out
  // passes, and only the status line's prefix is compared.
  for (const auto& c : std::vector<Case>{
           {"GET /nowhere HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 404 Not Found"},
           {"GET /echo HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
           {"NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           {"POST /echo HTTP/1.1\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           {"POST /echo HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
           // Chunk sizes that would wrap the body bound when added to it.
           {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n",
            "HTTP/1.1 413 Payload Too Large"},
           {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nfffffffffffffffe\r\n",
            "HTTP/1.1 413 Payload Too Large"},
       }) {
    Client client(server.port());
    client.send(c.request);
    EXPECT_EQ(client.readAll().substr(0, c.statusLine.size()), c.statusLine) << c.request;
  }
}

TEST_F(HttpServerTest, KeepsOnlyTheLatestRequestsWithinItsByteBound) {
  server.route("POST", "/sink", [](const HttpRequest& r) { return HttpResponse::text(200, "|" + r.query); });
  // Sends four 6 MiB bodies, 24 MiB in all. The server is expected to keep fewer than four, with
  // body bytes within kMaxKeptRequestBodyBytes, and the newest (query "3") always kept.
  const size_t bodySize = 6 * 1024 * 1024;
  const int sent = 4;
  Client c(server.port());
  for (int i = 0; i < sent; ++i) {
    c.send(fmt::format("POST /sink?{} HTTP/1.1\r\nContent-Length: {}\r\n\r\n", i, bodySize));
    c.send(std::string(bodySize, static_cast<char>('a' + i)));
    // Waits for each answer before sending the next request, so every request is recorded, and in
    // order.
    c.readUntil(fmt::format("|{}", i));
  }
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_LT(requests.size(), static_cast<size_t>(sent));
  size_t kept = 0;
  for (const auto& r : requests) kept += r.body.size();
  EXPECT_LE(kept, HttpServer::kMaxKeptRequestBodyBytes);
  EXPECT_EQ(requests.back().query, std::to_string(sent - 1));
}

TEST(OrvoLoginServerRecord, KeepsTheLatestFramesWithinCountAndByteBounds) {
  OrvoLoginServer login;
  ASSERT_TRUE(login.start());
  Client c(login.httpFront()->port());
  // Posts one frame to the login server's HTTP front, then waits for its refusal answer, so each
  // frame has been handled before anything is counted.
  auto post = [&](const std::string& body) {
    c.send(fmt::format("POST {} HTTP/1.1\r\nContent-Length: {}\r\n\r\n{}", OrvoLoginServer::kPath, body.size(), body));
    c.readUntil("not a login frame");
  };
  // Unreadable frames are recorded too (with the reason).
  const size_t small = OrvoLoginServer::kMaxKeptRequests + 5;
  for (size_t i = 0; i < small; ++i) post("x");
  // requestCount counts every frame received, while requests() holds only the latest
  // kMaxKeptRequests.
  EXPECT_EQ(login.requestCount(), small);
  EXPECT_EQ(login.requests().size(), OrvoLoginServer::kMaxKeptRequests);

  // After clearing, requestCount must start again from zero, since it is compared with bigCount
  // below.
  login.clearRequests();
  const size_t big = 1024 * 1024;
  // bigCount frames of 1 MiB each exceed the byte bound by more than 3 MiB. The kept frames must
  // therefore be fewer, and together no larger than the bound.
  const size_t bigCount = OrvoLoginServer::kMaxKeptRequestBytes / big + 4;
  for (size_t i = 0; i < bigCount; ++i) post(std::string(big, 'y'));
  EXPECT_EQ(login.requestCount(), bigCount);
  auto kept = login.requests();
  EXPECT_LT(kept.size(), bigCount);
  size_t bytes = 0;
  for (const auto& r : kept) bytes += r.frame.size();
  EXPECT_LE(bytes, OrvoLoginServer::kMaxKeptRequestBytes);
  login.stop();
}

TEST_F(HttpServerTest, MisbehavingRoutesCloseMidBody) {
  server.route("GET", "/cut", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(200, "0123456789");
    // The server sends the whole head, announcing 10 bytes, but only "0123" of the body, then
    // closes with a FIN; lastErrno 0 shows it was not a reset.
    r.closeAfterBodyBytes = 4;
    return r;
  });
  server.route("GET", "/unsized", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(200, "all of it");
    // With no Content-Length the close marks the end of the body, and readAll still gets every
    // byte.
    r.omitContentLength = true;
    return r;
  });
  Client cut(server.port());
  cut.send("GET /cut HTTP/1.1\r\n\r\n");
  std::string reply = cut.readAll();
  EXPECT_NE(reply.find("Content-Length: 10\r\n"), std::string::npos);
  EXPECT_EQ(reply.substr(reply.size() - 4), "0123");
  EXPECT_EQ(cut.lastErrno(), 0);  // FIN

  Client unsized(server.port());
  unsized.send("GET /unsized HTTP/1.1\r\n\r\n");
  reply = unsized.readAll();
  EXPECT_EQ(reply.find("Content-Length"), std::string::npos);
  EXPECT_EQ(reply.substr(reply.size() - 9), "all of it");
}

TEST(TcpScriptServer, FaultsApplyToTheNextConnectionsOnly) {
  TcpScriptServer server;
  ASSERT_TRUE(server.start());
  // Faults queue up, one for each new connection: the first gets the corrupt fault, the second the
  // reset, the third the FIN, and the fourth is echoed plainly. The corrupt case expects bytes 1
  // and 2 to come back XORed with 0xA5.
  server.failNextConnections(Fault::corrupt(1, 2));
  server.failNextConnections(Fault::reset(3));
  server.failNextConnections(Fault::fin(3));

  Client corrupted(server.port());
  corrupted.send("abcd");
  std::string got = corrupted.readUntil("d");
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], 'a');
  EXPECT_EQ(got[1], static_cast<char>('b' ^ 0xA5));
  EXPECT_EQ(got[2], static_cast<char>('c' ^ 0xA5));
  EXPECT_EQ(got[3], 'd');

  // Both the reset and the FIN fault echo three bytes before closing. Only the errno tells the two
  // apart: ECONNRESET here, 0 for the FIN.
  Client reset(server.port());
  reset.send("abcdef");
  EXPECT_EQ(reset.readAll(), "abc");
  EXPECT_EQ(reset.lastErrno(), ECONNRESET);

  Client fin(server.port());
  fin.send("abcdef");
  EXPECT_EQ(fin.readAll(), "abc");
  EXPECT_EQ(fin.lastErrno(), 0);

  Client plain(server.port());
  plain.send("xyz");
  EXPECT_EQ(plain.readUntil("z"), "xyz");
}

TEST(TcpScriptServer, PlaysItsScriptAndRecordsWhatItRead) {
  TcpScriptServer server("script");
  // The script reads up to the newline, sends "welcome", reads exactly two bytes, then resets.
  // received() keeps the connection's read bytes as a single entry.
  server.setScript({Step::readUntil("\n"), Step::send("welcome\n"), Step::readExactly(2), Step::closeReset()});
  ASSERT_TRUE(server.start());
  Client c(server.port());
  c.send("hi there\n");
  EXPECT_EQ(c.readUntil("\n"), "welcome\n");
  c.send("ok");
  c.readAll();
  EXPECT_EQ(c.lastErrno(), ECONNRESET);
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(platform::stringFromData(server.received()[0]), "hi there\nok");
}

// While refusing nothing listens, yet the port stays the server's: no other socket (another
// program's connection, a client's reconnection landing on the port it dials) takes it meanwhile.
TEST(TcpScriptServer, RefusingKeepsThePortAndStopEndsOpenConnections) {
  TcpScriptServer server;
  ASSERT_TRUE(server.start());
  uint16_t port = server.port();
  server.setRefusing(true);
  EXPECT_EQ(Client(port).connectErrno(), ECONNREFUSED);
  {
    const int taker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If bind succeeded on the same port, the listening socket would have been given up while
    // refusing. Refusing is ended before the taker is closed.
    EXPECT_NE(::bind(taker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "the port was free while refusing";
    server.setRefusing(false);
    ::close(taker);
  }
  EXPECT_EQ(server.port(), port);

  Client held(port);
  held.send("x");
  EXPECT_EQ(held.readUntil("x"), "x");
  // Stopping closes the held connection with a FIN, so readAll gets nothing. After that, no one
  // accepts on the port.
  server.stop();
  EXPECT_EQ(held.readAll(), "");
  EXPECT_FALSE(server.isRunning());
  EXPECT_EQ(Client(port).connectErrno(), ECONNREFUSED);
}

// Connection threads are kept for the next connections: each must still be served, one after
// another and side by side, and across a restart.
TEST(TcpScriptServer, ConnectionsOneAfterAnotherAndSideBySideAreAllServed) {
  TcpScriptServer server;
  ASSERT_TRUE(server.start());
  // Connection threads finish some time after their clients close, so this polls activeConnections
  // up to 1000 times, 10 ms apart.
  auto settlesAt = [&](size_t n) {
    for (int i = 0; i < 1000 && server.activeConnections() != n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.activeConnections() == n;
  };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20; ++i) {
      Client c(server.port());
      const std::string text = fmt::format("one-{}-{};", round, i);
      c.send(text);
      EXPECT_EQ(c.readUntil(";"), text);
    }
    ASSERT_TRUE(settlesAt(0));
    {
      // Held open together: a thread busy with one never keeps the others waiting.
      std::vector<std::unique_ptr<Client>> held;
      for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<Client>(server.port()));
        const std::string text = fmt::format("held-{};", i);
        held.back()->send(text);
        EXPECT_EQ(held.back()->readUntil(";"), text);
      }
      EXPECT_TRUE(settlesAt(4));
    }
    ASSERT_TRUE(settlesAt(0));
    // 20 connections in turn plus 4 held gives 24. Both rounds expect 24, so the count starts over
    // with each start after stop.
    EXPECT_EQ(server.connectionCount(), 24u);
    server.stop();
    ASSERT_TRUE(server.start());
  }
}

TEST(DevServerRegistry, NamesServersAndStartsThemOnTheirOwnPorts) {
  auto& registry = DevServerRegistry::shared();
  // The registry is shared across the process. Resetting it first and last keeps other tests'
  // servers out of this one.
  registry.resetForTesting();
  ASSERT_TRUE(registry.add(std::make_shared<TcpScriptServer>("echo")));
  ASSERT_TRUE(registry.add(std::make_shared<HttpServer>("http")));
  // A second server with a name already taken is refused.
  EXPECT_FALSE(registry.add(std::make_shared<HttpServer>("http")));
  ASSERT_TRUE(registry.startAll());
  auto echo = registry.server("echo");
  auto http = registry.server("http");
  ASSERT_TRUE(echo && http);
  EXPECT_NE(echo->port(), 0);
  EXPECT_NE(echo->port(), http->port());
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"echo", "http"}));
  // Removing a server stops it as well as dropping its name.
  registry.remove("echo");
  EXPECT_FALSE(echo->isRunning());
  EXPECT_FALSE(registry.server("echo"));
  // resetForTesting stops every remaining server and forgets all names.
  registry.resetForTesting();
  EXPECT_FALSE(http->isRunning());
  EXPECT_TRUE(registry.names().empty());
}

}  // namespace
