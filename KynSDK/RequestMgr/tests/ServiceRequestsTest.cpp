// The service's own commands: the B2 fetch's reply and cancel, and the handshake and heartbeat
// packet makers the session layer uses.

#include <gtest/gtest.h>

#include <thread>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/RequestMgr/RequestLayer.h"
#include "KynSDK/RequestMgr/ServiceRequests.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Records successes, failures and the thread each failure arrived on.
class B2Delegate : public KynB2LoginDelegate {
 public:
  void didB2LoginSuccess(const platform::Value& info) override { successes.push_back(info); }
  void didB2LoginFail(const std::optional<platform::Value>& dict) override {
    failures.push_back(dict);
    failThread = std::this_thread::get_id();
  }
  std::vector<platform::Value> successes;
  std::vector<std::optional<platform::Value>> failures;
  std::thread::id failThread;
};

// Packs a login response holding the given ticket and key. PackUvo takes the buffer size in length
// and leaves the packed size there, which cuts the returned data.
platform::Data loginReply(const std::string& b2, const std::string& key) {
  HXP_SERVICE::KynCmdLoginRsp rsp;
  rsp.B2.assign(b2.begin(), b2.end());
  rsp.GtKeyB2.assign(key.begin(), key.end());
  rsp.Uid = "uid-1";
  std::vector<char> buffer(4096);
  int32_t length = 4096;
  EXPECT_EQ(PackUvo(rsp, buffer.data(), length), 0);
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

bool serviceRequestsPumpMainUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    platform::RunLoop::main()->runOnce(std::chrono::milliseconds(2));
  }
  return true;
}

// A reply succeeds only when both the ticket and the key are present; either one empty fails with
// sdkcode -807.
TEST(ServiceRequestsTest, B2ReplyNeedsBothTicketAndKey) {
  struct Case {
    std::string b2, key;
    bool ok;
  };
  for (const Case& c :
       {Case{"ticket", "0123456789abcdef", true}, Case{"ticket", "", false}, Case{"", "0123456789abcdef", false}}) {
    auto delegate = std::make_shared<B2Delegate>();
    auto request = B2Request::create();
    // B2 fetches use kEncST encryption.
    EXPECT_EQ(request->enc(), Request::kEncST);
    request->setDelegate(delegate);
    auto down = std::make_unique<HXP_PROTOCAL::HxpDownstream>();
    auto body = loginReply(c.b2, c.key);
    down->BusiBuff.assign(body.begin(), body.end());
    request->setHxpDownStream(std::move(down));
    EXPECT_TRUE(request->onReceivedData(nullptr));
    // The delegate is called through the main loop, so the loop is pumped until the request
    // finishes.
    ASSERT_TRUE(serviceRequestsPumpMainUntil([&] { return request->isFinished(); }));
    if (c.ok) {
      ASSERT_EQ(delegate->successes.size(), 1u);
      EXPECT_EQ(platform::stringFromData(delegate->successes[0]["b2"].data()), "ticket");
      EXPECT_EQ(platform::stringFromData(delegate->successes[0]["uid"].data()), "uid-1");
    } else {
      ASSERT_EQ(delegate->failures.size(), 1u);
      EXPECT_EQ((*delegate->failures[0])["sdkcode"].int64Value(), -807);
    }
  }
}

TEST(ServiceRequestsTest, CancellingAB2FetchReportsAtOnceWithoutDictionary) {
  auto delegate = std::make_shared<B2Delegate>();
  auto request = B2Request::create();
  request->setDelegate(delegate);
  // cancelNow reports a failure without a dictionary at once, on the calling thread.
  request->cancelNow();
  ASSERT_EQ(delegate->failures.size(), 1u);
  EXPECT_FALSE(delegate->failures[0].has_value());
  EXPECT_EQ(delegate->failThread, std::this_thread::get_id());
  EXPECT_TRUE(request->isFinished());
}

TEST(ServiceRequestsTest, PacketMakers) {
  RequestLayer layer;
  // With no login keys, the handshake is not encrypted (enc 0).
  auto handshake = layer.createHandshakePacket(false);
  ASSERT_TRUE(handshake);
  EXPECT_EQ(handshake->enc, 0);
  EXPECT_GT(handshake->seqNo, 0);

  // The heartbeat travels under the B2 key: none without one.
  EXPECT_FALSE(layer.createHeartbeatPacket());
  // The provider is cleared again before any assertion can return, so later tests see no keys.
  KynLoginKeys::setProvider([] {
    KynLoginKeys keys;
    keys.a2 = platform::Data(8, 1);
    keys.b2 = platform::Data(8, 2);
    keys.b2Key = platform::Data(16, 3);
    return keys;
  });
  auto heartbeat = layer.createHeartbeatPacket();
  // With a B2 ticket and key the handshake goes under them too.
  auto keyedHandshake = layer.createHandshakePacket(false);
  KynLoginKeys::setProvider(nullptr);
  ASSERT_TRUE(heartbeat);
  EXPECT_EQ(heartbeat->enc, 1);
  // Each packet from the same layer takes a larger sequence number.
  EXPECT_GT(heartbeat->seqNo, handshake->seqNo);
  ASSERT_TRUE(keyedHandshake);
  EXPECT_EQ(keyedHandshake->enc, 1);

  // Building the heartbeat's business data adds a conf_info_req extra.
  auto request = HeartBeatReqeust::create();
  request->buildBusiData();
  EXPECT_TRUE(request->uniExtra().containsKey("conf_info_req"));
}

}  // namespace

namespace {

TEST(ServiceRequestsTest, SpeedTestProbeCarriesNoTicketAndTheProbeFlag) {
  // The provider supplies an a2 ticket, yet the probe must not carry it.
  KynLoginKeys::setProvider([] {
    KynLoginKeys keys;
    keys.a2 = platform::Data(8, 1);
    return keys;
  });
  auto request = SpeedTestRequest::create("127.0.0.1", 8080);
  KynLoginKeys::setProvider(nullptr);
  // The speed-test bit must be set in the request's flag.
  EXPECT_EQ(request->flag() & SpeedTestRequest::kFlagSpeedTest, SpeedTestRequest::kFlagSpeedTest);
  EXPECT_GT(request->timeout(), 0);
  auto packet = request->probePacket();
  ASSERT_TRUE(packet);
  EXPECT_FALSE(request->a2());
}

}  // namespace
