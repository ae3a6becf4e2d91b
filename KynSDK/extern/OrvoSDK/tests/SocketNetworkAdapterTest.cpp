// The socket and HTTP adapter against real servers on loopback: the HTTP mode's reads served from
// one reply, its three failures, and the carrier following the server list's network type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Net/SocketNetworkAdapter.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgFrame.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoProtocol.h"
#include "KynSDK/extern/OrvoSDK/Server/RemortServerList.h"
#include "KynSDK/extern/OrvoSDK/tests/LoginTestSupport.h"
#include "devserver/HttpServer.h"
#include "devserver/TcpScriptServer.h"
#include "platform/foundation/Clock.h"

namespace {

using namespace orvotest;
using platform::Data;

// For a connect, data holds the host and port as host:port text; code and message are set only for
// an error.
struct Event {
  std::string kind;  // "connect", "read", "error", "close"
  Data data;
  int64_t tag = 0;
  int32_t code = 0;
  std::string message;
  bool insideRead = false;  // delivered from inside the owner's readDataToLength call
};

// Records every callback in arrival order. onRead lets a test issue the next read from inside a
// read callback.
class Owner : public SocketNetworkAdapterProtocol {
 public:
  void onSocketDidConnectToHost(SocketNetworkAdapter&, const std::string& host, uint16_t port) override {
    events.push_back({"connect", platform::dataFromString(host + ":" + std::to_string(port)), 0, 0, {}, reading});
  }
  void onSocketDidReadData(SocketNetworkAdapter& adapter, const Data& data, int64_t tag) override {
    events.push_back({"read", data, tag, 0, {}, reading});
    if (onRead) onRead(adapter, tag);
  }
  void onSocketDidDisconnectWithError(SocketNetworkAdapter&, const platform::NetError& error) override {
    events.push_back({"error", {}, 0, error.code, error.message, reading});
  }
  void onSocketDidDisconnect(SocketNetworkAdapter&) override { events.push_back({"close", {}, 0, 0, {}, reading}); }

  // Reads through the adapter, noting that anything delivered meanwhile came from inside.
  void read(SocketNetworkAdapter& adapter, uint32_t length, int64_t tag) {
    // Anything delivered before readDataToLength returns is marked insideRead. This separates a
    // read served at once from buffered data from one delivered later.
    reading = true;
    adapter.readDataToLength(length, 10, tag);
    reading = false;
  }
  // Returns pumpUntil's result for the condition that an event of this kind has arrived.
  bool waitFor(const std::string& kind) {
    return pumpUntil([&] {
      for (const auto& e : events) {
        if (e.kind == kind) return true;
      }
      return false;
    });
  }
  const Event* find(const std::string& kind) const {
    for (const auto& e : events) {
      if (e.kind == kind) return &e;
    }
    return nullptr;
  }

  std::vector<Event> events;
  std::function<void(SocketNetworkAdapter&, int64_t)> onRead;
  bool reading = false;
};

// The HTTP server starts first and its port goes into the settings, so adapters post to it. held
// acquires the shared platform info, whose server list decides the mode; TearDown drops the
// adapter, then releases it and stops the server.
class OrvoAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    http.start();
    OrvoSdkSettings::setLoginHttpPort(http.port());
    held = orvo_platform_info_acquire();
  }
  void TearDown() override {
    adapter.reset();
    orvo_platform_info_release(held);
    http.stop();
  }
  // switchNetworkType flips the mode, so it is called only when the current mode is not the one
  // wanted.
  static void useHttp(bool on) {
    auto list = orvo_platform_info_shared()->stServerinfo();
    if ((list->wNetworkType() == TryServerSet::NETWORK_TYPE_HTTP) != on) list->switchNetworkType();
  }
  void answer(HttpResponse response) {
    http.route("POST", SocketNetworkAdapter::kHttpPath, [response](const HttpRequest&) { return response; });
  }
  void make() { adapter = SocketNetworkAdapter::initWithDelegate(owner); }

  HttpServer http;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  std::shared_ptr<SocketNetworkAdapter> adapter;
  std::shared_ptr<OrvoPlatformInfo> held;
};

// Byte i is i + 1, wrapping after 255, so slices of a reply can be told apart.
Data bytes(size_t n) {
  Data d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i + 1);
  return d;
}

// In HTTP mode connect sends and reports nothing; writeData posts the frame, and the 43-byte reply
// serves both reads. The tag 1 read gets 3 bytes, delivered later. The tag 2 read asks for 40
// bytes from inside the first callback and is served at once. 3 + 40 uses the whole reply, so the
// adapter then counts as disconnected.
TEST_F(OrvoAdapter, HttpReadsAreServedFromOneReply) {
  useHttp(true);
  const Data reply = bytes(43);
  answer(HttpResponse::bytes(200, reply));
  make();
  ASSERT_TRUE(adapter->connectToHost("127.0.0.1", 443, 10));
  EXPECT_FALSE(adapter->isConnected());  // no traffic on connect
  EXPECT_TRUE(owner->events.empty());
  EXPECT_EQ(adapter->urlRequest().URL(),
            "http://127.0.0.1:" + std::to_string(http.port()) + "/cgi-bin/orvo_proxy_login");
  EXPECT_EQ(adapter->urlRequest().HTTPMethod(), "POST");
  EXPECT_EQ(adapter->urlRequest().cachePolicy(), platform::URLRequest::ReloadIgnoringLocalAndRemoteCacheData);

  adapter->writeData(platform::dataFromString("frame"), 10, 1);
  EXPECT_TRUE(adapter->isConnected());
  owner->onRead = [&](SocketNetworkAdapter& a, int64_t tag) {
    if (tag == 1) owner->read(a, 40, 2);
  };
  owner->read(*adapter, 3, 1);
  // Right after the first read only that read is pending and nothing has been delivered.
  EXPECT_EQ(adapter->pendingReadCount(), 1u);
  ASSERT_TRUE(pumpUntil([&] { return owner->events.size() >= 3; }));

  ASSERT_EQ(owner->events.size(), 3u);
  EXPECT_EQ(owner->events[0].kind, "connect");
  EXPECT_EQ(owner->events[1].kind, "read");
  EXPECT_EQ(owner->events[1].tag, 1);
  EXPECT_EQ(owner->events[1].data, Data(reply.begin(), reply.begin() + 3));
  EXPECT_FALSE(owner->events[1].insideRead);
  EXPECT_EQ(owner->events[2].tag, 2);
  EXPECT_EQ(owner->events[2].data, Data(reply.begin() + 3, reply.end()));
  EXPECT_TRUE(owner->events[2].insideRead);
  EXPECT_EQ(adapter->bufferedReplyBytes(), 0u);
  EXPECT_FALSE(adapter->isConnected());

  auto posted = http.requests();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].body, platform::dataFromString("frame"));
}

// A 404 and a 2-byte reply to a 3-byte read each end in one error with its own code and message,
// after the connect callback. The pending read is dropped and nothing is delivered.
TEST_F(OrvoAdapter, HttpFailuresReachTheOwnerWithTheirCodes) {
  useHttp(true);
  struct Case {
    const char* name;
    HttpResponse response;
    uint32_t want;
    int32_t code;
    std::string message;
    bool connectFirst;
  } cases[] = {
      {"status 404", HttpResponse::bytes(404, bytes(20)), 16, SocketNetworkAdapter::kHttpStatusError,
       "HTTP Response Status Code : 404 Error", true},
      {"too short", HttpResponse::bytes(200, bytes(2)), 3, SocketNetworkAdapter::kHttpShortReplyError,
       "Do not have enough data, datalen=2, readLen=3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    owner->events.clear();
    answer(c.response);
    make();
    adapter->connectToHost("127.0.0.1", 443, 10);
    adapter->writeData(Data{1}, 10, 1);
    owner->read(*adapter, c.want, 1);
    ASSERT_TRUE(owner->waitFor("error"));
    const Event* error = owner->find("error");
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(owner->events.front().kind, c.connectFirst ? "connect" : "error");
    EXPECT_EQ(owner->find("read"), nullptr);
    EXPECT_EQ(adapter->pendingReadCount(), 0u);
    EXPECT_FALSE(adapter->isConnected());
  }
}

// Each adapter gets its own reply limit. A reply exactly as long as the limit is read. One byte
// more, or an unannounced reply larger than the limit, is refused with the platform's length
// error, and no more than the limit is buffered. An accepted reply keeps all but the 16 bytes
// read.
TEST_F(OrvoAdapter, AReplyOverTheOwnersLimitIsRefusedWithoutBeingBuffered) {
  useHttp(true);
  // The engine's largest reply (its cipher buffer's worth) and the transfer channel's frame.
  EXPECT_EQ(OrvoProtocol::maxReplyLength(), 10273u);
  struct Case {
    const char* name;
    size_t limit;
    size_t reply;
    bool announced;  // the reply head carries its length
    bool refused;
  };
  const Case cases[] = {
      {"engine, largest reply", 10273, 10273, true, false},
      {"engine, one byte more", 10273, 10274, true, true},
      {"engine, unannounced", 10273, 200000, false, true},
      {"transfer channel, largest frame", OrvoPkgFrame::kMaxFrameLength, 65535, true, false},
      {"transfer channel, 1 MiB", OrvoPkgFrame::kMaxFrameLength, 1 << 20, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    owner->events.clear();
    HttpResponse response = HttpResponse::bytes(200, bytes(c.reply));
    // Without a Content-Length header the size is not known until the body arrives.
    response.omitContentLength = !c.announced;
    answer(response);
    adapter = SocketNetworkAdapter::initWithDelegate(owner, c.limit);
    EXPECT_EQ(adapter->maxReplyLength(), c.limit);
    adapter->connectToHost("127.0.0.1", 443, 10);
    adapter->writeData(Data{1}, 10, 1);
    owner->read(*adapter, 16, 1);
    ASSERT_TRUE(pumpUntil([&] { return owner->find("error") || owner->find("read"); }));
    if (c.refused) {
      ASSERT_TRUE(owner->find("error"));
      EXPECT_EQ(owner->find("error")->code, platform::NetError::kURLDataLengthExceedsMaximum);
      EXPECT_EQ(owner->find("read"), nullptr);
      EXPECT_LE(adapter->bufferedReplyBytes(), c.limit);
      EXPECT_FALSE(adapter->isConnected());
    } else {
      ASSERT_TRUE(owner->find("read"));
      EXPECT_EQ(adapter->bufferedReplyBytes(), c.reply - 16);
    }
  }
}

// The 10-second timeout given to the calls runs on the platform clock: at 9.9 seconds nothing has
// happened, and at 10 the owner gets the timeout error.
TEST_F(OrvoAdapter, HttpReplyThatNeverComesTimesOutOnThePlatformClock) {
  platform::ManualClockScope clock;
  useHttp(true);
  HttpResponse silent;
  silent.drop = true;
  answer(silent);
  make();
  adapter->connectToHost("127.0.0.1", 443, 10);
  adapter->writeData(Data{1}, 10, 1);
  owner->read(*adapter, 16, 1);
  // Waits until the request has reached the server, so the clock moves only while the adapter is
  // waiting for the reply.
  ASSERT_TRUE(pumpUntil([&] { return http.activeConnections() > 0; }));
  clock->advanceSeconds(9.9);
  EXPECT_EQ(owner->find("error"), nullptr);
  clock->advanceSeconds(0.1);
  ASSERT_TRUE(owner->waitFor("error"));
  EXPECT_EQ(owner->find("error")->code, SocketNetworkAdapter::kHttpTimeoutError);
  EXPECT_EQ(owner->find("error")->message, "HTTP Response Timeout");
  EXPECT_FALSE(adapter->isConnected());
}

// One adapter follows the server list's mode on each call. Binary mode uses the TCP echo server at
// the given port; HTTP mode posts to the settings' login port even though the echo port is passed.
TEST_F(OrvoAdapter, TheServerListsNetworkTypeChoosesTheCarrierOfEachCall) {
  TcpScriptServer echo;
  echo.start();
  answer(HttpResponse::bytes(200, platform::dataFromString("by-http")));
  make();

  // Binary: the socket connects, the bytes go out on it and come back from the echo.
  useHttp(false);
  ASSERT_TRUE(adapter->connectToHost("127.0.0.1", echo.port(), 10));
  ASSERT_TRUE(owner->waitFor("connect"));
  EXPECT_TRUE(adapter->isConnected());
  adapter->writeData(platform::dataFromString("by-tcp"), 10, 1);
  owner->read(*adapter, 6, 7);
  ASSERT_TRUE(owner->waitFor("read"));
  EXPECT_EQ(owner->find("read")->data, platform::dataFromString("by-tcp"));
  EXPECT_EQ(owner->find("read")->tag, 7);
  adapter->disconnect();
  ASSERT_TRUE(owner->waitFor("close"));

  // The same adapter, once the list is in HTTP mode, posts.
  owner->events.clear();
  useHttp(true);
  EXPECT_FALSE(adapter->isConnected());
  adapter->connectToHost("127.0.0.1", echo.port(), 10);
  adapter->writeData(platform::dataFromString("frame"), 10, 1);
  owner->read(*adapter, 7, 1);
  ASSERT_TRUE(owner->waitFor("read"));
  EXPECT_EQ(owner->find("read")->data, platform::dataFromString("by-http"));
  EXPECT_EQ(http.requests().size(), 1u);
  // The echo server got only the binary-mode bytes, and the HTTP frame went to the web server.
  EXPECT_EQ(echo.received().size(), 1u);
  echo.stop();
}

}  // namespace
