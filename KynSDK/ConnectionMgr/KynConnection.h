#pragma once
// KynConnection: the base of the network service's first-generation connections (HttpConnection_
// and TcpConnection__) with what their owners keep on them: the address, the moments of the
// connection's life, the owner's handshake and heartbeat bound to it, the candidate addresses and
// the delegates. The transport operations do nothing here; each transport overrides them.
// Connections are made with std::make_shared and used on the thread that sends.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/ConnectionMgr/KynConnectionDelegate.h"
#include "platform/foundation/Data.h"

namespace platform {
class Reachability;
}

class KynBoundRequest;

class KynConnection : public std::enable_shared_from_this<KynConnection> {
 public:
  // Protocols.
  static constexpr int32_t kProtocolTcp = 0;
  static constexpr int32_t kProtocolHttp = 1;
  // Send results of one packet.
  static constexpr int32_t kSendResultSent = 2;
  static constexpr int32_t kSendResultFailed = 3;
  static constexpr int32_t kSendResultTimedOut = 4;

  KynConnection();
  virtual ~KynConnection();
  KynConnection(const KynConnection&) = delete;
  KynConnection& operator=(const KynConnection&) = delete;

  // ---- transport operations (overridden) ----
  virtual int32_t connectionType() const { return -1; }
  virtual int32_t send(platform::Data data, int32_t tag);
  // host: a NUL-terminated byte string, or null.
  virtual void Connect(const char* host, int32_t port, double timeOut);
  virtual void DisConnect() {}
  virtual int32_t netType() const { return -1; }
  virtual bool IsConnected() const { return false; }
  virtual void clearDelegate() {}
  virtual int32_t requestCount() const { return 0; }

  // The address record at currentIpIndex; null when the list is empty or the index is outside it.
  std::shared_ptr<IpInfo> getCurrentIpInfo() const;
  // Moves to the next address when one follows (true), else false.
  bool moveNextIp();
  // "$cb(className:..,address:..,...)$ce"
  std::string description() const;
  virtual std::string className() const { return "KynConnection"; }

  // ---- fields ----
  const std::string& address() const { return address_; }
  void setAddress(std::string v) { address_ = std::move(v); }
  uint16_t port() const { return port_; }
  void setPort(uint16_t v) { port_ = v; }
  int32_t protocal() const { return protocal_; }
  void setProtocal(int32_t v) { protocal_ = v; }
  double connectStartTime() const { return connectStartTime_; }
  void setConnectStartTime(double v) { connectStartTime_ = v; }
  double connectedTime() const { return connectedTime_; }
  void setConnectedTime(double v) { connectedTime_ = v; }
  double handshakeStartTime() const { return handshakeStartTime_; }
  void setHandshakeStartTime(double v) { handshakeStartTime_ = v; }
  double handshakeOKTime() const { return handshakeOKTime_; }
  void setHandshakeOKTime(double v) { handshakeOKTime_ = v; }
  bool handshaked() const { return handshaked_; }
  void setHandshaked(bool v) { handshaked_ = v; }
  int32_t handshakeSeqNo() const { return handshakeSeqNo_; }
  void setHandshakeSeqNo(int32_t v) { handshakeSeqNo_ = v; }
  const std::shared_ptr<KynBoundRequest>& handshakeRequest() const { return handshakeRequest_; }
  void setHandshakeRequest(std::shared_ptr<KynBoundRequest> v) { handshakeRequest_ = std::move(v); }
  const std::shared_ptr<KynBoundRequest>& heartBeatRequest() const { return heartBeatRequest_; }
  void setHeartBeatRequest(std::shared_ptr<KynBoundRequest> v) { heartBeatRequest_ = std::move(v); }
  const std::vector<std::shared_ptr<IpInfo>>& ipArray() const { return ipArray_; }
  void setIpArray(std::vector<std::shared_ptr<IpInfo>> v) { ipArray_ = std::move(v); }
  int32_t currentIpIndex() const { return currentIpIndex_; }
  void setCurrentIpIndex(int32_t v) { currentIpIndex_ = v; }
  int32_t apnOnConnect() const { return apnOnConnect_; }
  void setApnOnConnect(int32_t v) { apnOnConnect_ = v; }
  bool needDelayConnect() const { return needDelayConnect_; }
  void setNeedDelayConnect(bool v) { needDelayConnect_ = v; }
  const std::shared_ptr<KynConnection>& parentConnection() const { return parentConnection_; }
  void setParentConnection(std::shared_ptr<KynConnection> v) { parentConnection_ = std::move(v); }
  std::shared_ptr<KynConnectionDelegate> connectionMgrDelegate() const { return connectionMgrDelegate_.lock(); }
  void setConnectionMgrDelegate(std::weak_ptr<KynConnectionDelegate> v) { connectionMgrDelegate_ = std::move(v); }
  std::shared_ptr<KynConnectionDelegate> configMgrDelegate() const { return configMgrDelegate_.lock(); }
  void setConfigMgrDelegate(std::weak_ptr<KynConnectionDelegate> v) { configMgrDelegate_ = std::move(v); }
  int32_t ipSource() const { return ipSource_; }
  void setIpSource(int32_t v) { ipSource_ = v; }
  bool isRedirectServer() const { return isRedirectServer_; }
  void setIsRedirectServer(bool v) { isRedirectServer_ = v; }
  const std::shared_ptr<platform::Reachability>& reachability() const { return reachability_; }
  void setReachability(std::shared_ptr<platform::Reachability> v) { reachability_ = std::move(v); }

 protected:
  std::string address_;
  uint16_t port_ = 0;
  int32_t protocal_ = kProtocolTcp;
  double connectStartTime_ = 0;
  double connectedTime_ = 0;
  double handshakeStartTime_ = 0;
  double handshakeOKTime_ = 0;
  bool handshaked_ = false;
  int32_t handshakeSeqNo_ = 0;
  std::shared_ptr<KynBoundRequest> handshakeRequest_;
  std::shared_ptr<KynBoundRequest> heartBeatRequest_;
  std::vector<std::shared_ptr<IpInfo>> ipArray_;
  int32_t currentIpIndex_ = 0;
  int32_t apnOnConnect_ = 0;
  bool needDelayConnect_ = false;
  std::shared_ptr<KynConnection> parentConnection_;
  std::weak_ptr<KynConnectionDelegate> connectionMgrDelegate_;
  std::weak_ptr<KynConnectionDelegate> configMgrDelegate_;
  int32_t ipSource_ = 0;
  bool isRedirectServer_ = false;
  std::shared_ptr<platform::Reachability> reachability_;
  mutable std::recursive_mutex ipLock_;
};
