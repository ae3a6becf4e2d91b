#pragma once
// The transfer channel's connection: carries another service's request to the account server in a
// login frame under command 0x812 and brings the answer's payload back. It owns the connection
// (a SocketNetworkAdapter over the shared server list, always to the transfer port of
// OrvoSdkSettings, 8080 unless set), builds and sends the frame, reads and deciphers the reply and
// resends once after a network failure, on the next server with the other network type.
//
// Body before enciphering under a fresh request key (big-endian):
//   type u8 | payload length p u16 | appid u32 | role u32 | ST length s u16 | ST (s) | 0 u8 | payload (p)
// Payload by type: 0 server time u32 + data; 1 the same under the ST key; 2 the RVF block under
// the ST key; 3 the RVF block. The payload and its enciphered form each fit a 32,000-byte area
// (plain data at most 31,996 bytes), and the frame its 16-bit length, else the request is refused
// (17) before anything is sent.
//
// Reply body: code u8 | type u8 | data length u16 | reserved length r u8 | reserved (r) | payload
// (under the ST key for reply types 1 and 2).
//
// A malformed reply ends the request (16 "rsp pkg error") and closes the connection; a connection
// that closes without an error while a reply is awaited ends the request as a network failure (1).
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Net/SocketNetworkAdapter.h"
#include "KynSDK/extern/OrvoSDK/Net/SocketNetworkAdapterProtocol.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoNetStepInfo.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgHead.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Tran/OrvoTransportDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"

class OrvoPlatformInfo;

class OrvoTransport : public SocketNetworkAdapterProtocol, public std::enable_shared_from_this<OrvoTransport> {
 public:
  static constexpr uint16_t kCmdTran = 0x812;
  static constexpr size_t kWorkAreaSize = 32000;
  static constexpr size_t kMaxPlainData = kWorkAreaSize - 4;
  static constexpr double kDefaultTimeout = 10.0;
  static constexpr int64_t kTagHead = 1;
  static constexpr int64_t kTagBody = 2;
  // Transfer types.
  enum TranType : int32_t { kTypePlain = 0, kTypeSt = 1, kTypeStRvf = 2, kTypeRvf = 3 };
  // Answers of the send.
  static constexpr uint8_t kSent = 0;
  static constexpr uint8_t kRefused = 1;
  static constexpr uint8_t kNotConnected = 5;
  static constexpr uint8_t kTooLarge = 17;
  // Failures through the delegate.
  static constexpr int32_t kFailNetwork = 1;
  static constexpr int32_t kFailReply = 16;
  static constexpr int16_t kStepNetworkError = -2001;
  static constexpr int16_t kStepPacketError = -2006;

  // A reply body as read.
  struct Reply {
    uint8_t replyCode = 0;
    uint8_t type = 0;
    uint16_t dataLength = 0;
    uint8_t reservedLength = 0;
    platform::Data payload;
  };

  // initTranWithClientVer:andPubNo:andClientType:andDelegate:
  static std::shared_ptr<OrvoTransport> initTranWithClientVer(uint16_t clientVer, uint32_t pubNo, uint32_t clientType,
                                                              std::weak_ptr<OrvoTransportDelegate> delegate);
  ~OrvoTransport() override;
  OrvoTransport(const OrvoTransport&) = delete;
  OrvoTransport& operator=(const OrvoTransport&) = delete;

  // 0 sent, 5 not connected, 17 the request does not fit its buffers.
  uint8_t sendToOrvoTran(uint32_t uin, uint32_t appid, uint32_t role, int32_t type, const std::shared_ptr<MemSig>& st,
                         const std::shared_ptr<MemSig>& a2, const platform::Data& data, uint32_t svrTime);
  // 0 connected or connecting, 1 the adapter refused, 5 no host.
  uint8_t connectToRemortServer();
  void disconnect();
  // A fresh state: no connection, no kept request, nothing in flight.
  bool resetTransport();
  bool setServerIp(const std::optional<std::string>& host, uint16_t port);
  void networkInfoReport(int16_t result, const std::optional<std::string>& errorStr);
  void recvPkgError();

  uint8_t cReplyCode() const { return cReplyCode_; }

  // SocketNetworkAdapterProtocol
  void onSocketDidConnectToHost(SocketNetworkAdapter& adapter, const std::string& host, uint16_t port) override;
  void onSocketDidReadData(SocketNetworkAdapter& adapter, const platform::Data& data, int64_t tag) override;
  void onSocketDidDisconnectWithError(SocketNetworkAdapter& adapter, const platform::NetError& error) override;
  void onSocketDidDisconnect(SocketNetworkAdapter& adapter) override;

  // The RVF block (types 2 and 3); none when it does not fit `capacity` bytes. The request without
  // an account has the uin text "0" and an empty ticket.
  static std::optional<platform::Data> rvfBlock(uint32_t svrTime, const std::string& uinText, uint32_t appVersion,
                                                uint32_t appid, platform::ByteView tgt, uint32_t role,
                                                platform::ByteView guid, platform::ByteView data,
                                                size_t capacity = kWorkAreaSize);
  // Reads a deciphered reply body; the payload of reply types 1 and 2 is deciphered under
  // `payloadKey`. None (with the reason) when a field does not fit or the payload does not
  // decipher.
  static std::optional<Reply> decodeReplyBody(platform::ByteView plain, platform::ByteView payloadKey,
                                              std::string* why = nullptr);

  // State, read by tests.
  uint16_t retryTimes() const { return retryTimes_; }
  double timeOut() const { return timeOut_; }
  const OrvoNetStepInfo& stInfo() const { return stInfo_; }
  const OrvoPkgHead& pkgHead() const { return pkgHead_; }
  bool isAwaitingReply() const { return awaitingReply_; }
  const std::shared_ptr<SocketNetworkAdapter>& socketAdapter() const { return socketAdapter_; }
  const std::optional<std::string>& nowHost() const { return nowHost_; }
  uint16_t nowPort() const { return nowPort_; }

  OrvoTransport(uint16_t clientVer, uint32_t pubNo, uint32_t clientType, std::weak_ptr<OrvoTransportDelegate> delegate);

 private:
  void handleReplyHead(SocketNetworkAdapter& adapter, const platform::Data& data);
  void handleReplyBody(const platform::Data& data);
  void releaseKept();
  void dropAdapter();
  void failNetwork();
  std::shared_ptr<OrvoTransportDelegate> delegate() const { return transportDelegate_.lock(); }

  OrvoPkgHead pkgHead_;
  uint8_t cReplyCode_ = 0;
  std::shared_ptr<SocketNetworkAdapter> socketAdapter_;
  double timeOut_ = kDefaultTimeout;
  std::array<uint8_t, 16> sKey_{};
  std::array<uint8_t, 16> A1_Key_{};
  std::weak_ptr<OrvoTransportDelegate> transportDelegate_;
  std::optional<std::string> nowHost_;
  uint16_t nowPort_ = 0;
  platform::MonoTime startTime_{};
  OrvoNetStepInfo stInfo_;
  uint16_t retryTimes_ = 0;
  uint32_t dwTmpUin_ = 0;
  uint32_t dwTmpAppid_ = 0;
  uint32_t dwTmpRole_ = 0;
  uint32_t dwTmpTime_ = 0;
  std::shared_ptr<MemSig> sTmpST_;
  std::shared_ptr<MemSig> sTmpA2_;
  std::optional<platform::Data> sTmpData_;
  int32_t dwTmpType_ = 0;
  bool awaitingReply_ = false;
  // The request in flight went out under the ST key: only a reply under that key answers it.
  bool requestKeyed_ = false;
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};
