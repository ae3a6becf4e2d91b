#pragma once
// KynHttpConnectionV2: the HTTP transport of the long connection. To its owner it looks like the
// TCP connection (same base, delegate, error codes and send results), but every packet is one
// HTTP POST of its own, run by a KynHttpRequest on the connection's operation queue, at most
// conCurrentNum() (5) at once; packets that find every slot taken wait in the write queue and are
// sent as slots free. For each packet the owner sees send result 2 and then the reply (a plain
// reply), or the reply's pieces and then send result 2 (a streamed reply), or send result 3.
//
// connect(), DisConnect() and every result run on the thread that connected (the "RequestThread");
// the requests run on the queue's threads and perform their results back on that thread, and so do
// the time-outs of waiting packets, also for a packet sent from another thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KynSDK/Connection/KynConnectionV2.h"
#include "KynSDK/Connection/KynHttpRequestDelegate.h"

namespace platform {
class OperationQueue;
}

class KynHttpRequest;
class KynWritePacket;

class KynHttpConnectionV2 : public KynConnectionV2, public KynHttpRequestDelegate {
 public:
  static constexpr uint32_t kDefaultConcurrentNum = 5;
  // The protocol number of HTTP addresses.
  static constexpr int32_t kConnectionTypeHttp = 1;

  // initWithHostName: the host name every request names in its Host header.
  static std::shared_ptr<KynHttpConnectionV2> create(std::string hostName);
  explicit KynHttpConnectionV2(std::string hostName);
  ~KynHttpConnectionV2() override;

  // No network activity: with an address the connection is "connected" at once (0 -> 2); with an
  // empty one it reports 0 -> 0 with code 102. The seconds are not used.
  void connect(const std::string& ip, int32_t port, int32_t timeoutSeconds) override;
  // -1 for empty bytes; otherwise the packet goes out at once when a slot is free, else waits.
  int32_t send(platform::Data bytes, int32_t tag) override;
  void DisConnect() override;
  // Every request under way and every waiting packet is reported with send result 3, and the
  // requests' threads have left their exchanges (up to kCancelWait) when it returns.
  void cancel();
  static constexpr std::chrono::milliseconds kCancelWait{5000};
  void finishRequest(bool ok, int32_t seqno, uint32_t datalen);
  bool IsConnected() const { return connectState_ == kStateConnected; }
  std::string getRemoteIPAddress() override;
  int32_t connectionType() const { return kConnectionTypeHttp; }
  int32_t requestCount() const override { return 0; }
  void setConCurrentNum(uint32_t count);
  uint32_t conCurrentNum() const { return conCurrentNum_; }
  // Starts waiting packets while slots are free.
  void getPacketEnQueue();
  void changeIpAddr();

  const std::string& urlString() const { return urlString_; }
  const std::string& hostName() const { return hostName_; }
  // Requests whose outcome has not reached the owner yet.
  size_t requestsUnderWay() const;
  const std::shared_ptr<platform::OperationQueue>& operationQueue() const { return opQueue_; }

  void didRequestStart(const std::shared_ptr<KynHttpRequest>& request) override;
  void didRequestFinish(const std::shared_ptr<KynHttpRequest>& request) override;
  void didRequestFail(const std::shared_ptr<KynHttpRequest>& request) override;
  void didRequestConnected(const std::string& address) override;
  void didReceviedTLVData(const std::shared_ptr<KynData>& data) override;

 private:
  void startRequest(std::shared_ptr<KynWritePacket> packet, const std::string& address);
  // Takes the request out of the ones under way; false when it is not one of them (any more).
  bool takeRequest(const std::shared_ptr<KynHttpRequest>& request);
  static double configuredReadTimeout();

  std::string urlString_;
  std::string hostName_;
  int32_t connectState_ = kStateDisconnected;
  std::shared_ptr<platform::OperationQueue> opQueue_;
  uint32_t conCurrentNum_ = kDefaultConcurrentNum;
  std::vector<std::shared_ptr<KynHttpRequest>> underWay_;  // in the order sent; guarded by queueMutex_
};
