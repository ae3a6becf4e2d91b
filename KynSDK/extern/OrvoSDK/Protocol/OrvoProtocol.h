#pragma once
// The login protocol engine. One engine belongs to each login process, which forwards the
// facade's calls to it and is its delegate. The engine keeps the TLVs that requests are built
// from (the basic list), builds and sends the requests of command 0x810 (password login, picture,
// SMS and challenge steps, name to uin, ticket exchanges) and 0x811 (ping) through a
// SocketNetworkAdapter to the server chosen from the shared server list, reads each reply in two
// reads, files its TLVs (tickets in the result list by app id), reports the outcome once through
// the delegate and resends after network failures, alternating binary socket and HTTP.
//
// Requests answer at once: 0 sent (the outcome comes later through the delegate), 4 a TLV the
// request needs is missing, 5 no connection could be made. Only one request is in flight.
//
// A malformed reply fails the request (6) and closes the connection, since the byte stream can no
// longer be trusted. A reply announces at most kMaxReplyLength bytes (its body must decipher into
// kCipherBufferSize bytes). A server tip (TLV 0x149) opens its link only when it is http or https;
// a ping's next server (TLV 0x140) is taken only when it is a well-formed host with a port.
//
// Everything runs on the main thread; the delegate may call back into the engine from any of its
// calls. The engine keeps a reference on the shared platform information while it lives.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Net/SocketNetworkAdapter.h"
#include "KynSDK/extern/OrvoSDK/Net/SocketNetworkAdapterProtocol.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoNetStepInfo.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgHead.h"
#include "KynSDK/extern/OrvoSDK/Protocol/OrvoSelfCallBackProcotol.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoErrInfo.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlv.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/AlertView.h"

class RemortServerList;

class OrvoPlatformInfo;

class OrvoProtocol : public SocketNetworkAdapterProtocol,
                     public platform::AlertViewDelegate,
                     public std::enable_shared_from_this<OrvoProtocol> {
 public:
  // Requests in flight (`nowFunction`).
  enum Function : int32_t {
    kFunctionNone = 0,
    kFunctionLoginWithPasswd = 1,
    kFunctionCheckPic = 2,
    kFunctionRefreshPic = 3,
    kFunctionNameToUin = 4,
    kFunctionExchangeSig = 5,
    kFunctionPing = 6,
    kFunctionCheckChallenge = 7,
    kFunctionCheckSms = 8,
    kFunctionRefreshSms = 9,
    kFunctionExchangeSigByD2 = 10,
  };
  // Ping states (`cPingRst`).
  enum PingState : int32_t { kPingNever = 0, kPingInFlight = 1, kPingAnswered = 2, kPingFailed = 3 };
  // Answers of the requests.
  static constexpr int32_t kSent = 0;
  static constexpr int32_t kTlvMissing = 4;
  static constexpr int32_t kNotConnected = 5;
  // Results handed to protocolLoginFailed besides the reply-code table's.
  static constexpr int32_t kFailNetwork = 1;
  static constexpr int32_t kFailNoConnection = 5;
  static constexpr int32_t kFailPacket = 6;
  // Step results.
  static constexpr int16_t kStepNetworkError = -2001;
  static constexpr int16_t kStepPacketError = -2006;

  static constexpr uint16_t kCmdLogin = 0x810;
  static constexpr uint16_t kCmdPing = 0x811;
  static constexpr int64_t kTagHead = 1;
  static constexpr int64_t kTagBody = 2;
  static constexpr double kDefaultTimeout = 10.0;
  static constexpr int32_t kCipherBufferSize = 10240;
  static constexpr size_t kListCapacity = 20;
  // The POSIX number of an unreachable host, as the socket layer reports it.
  static constexpr int32_t kHostUnreachable = 65;

  using TlvList = std::map<std::string, std::shared_ptr<OrvoTlv>>;
  // Tag text to app id text ("%u") to ticket TLV.
  using SigTlvList = std::map<std::string, TlvList>;

  // initWithClientVer:andPubNo:andClientType:andDelegate:. The delegate is kept weakly (its owner
  // owns the engine); when it also implements ProcessCallback it hears every step.
  static std::shared_ptr<OrvoProtocol> initWithClientVer(uint16_t clientVer, uint32_t pubNo, uint32_t clientType,
                                                         std::weak_ptr<OrvoSelfCallBackProcotol> delegate);
  ~OrvoProtocol() override;
  OrvoProtocol(const OrvoProtocol&) = delete;
  OrvoProtocol& operator=(const OrvoProtocol&) = delete;

  // Between logins: a fresh head state, no connection, only the start-up TLVs in the basic list,
  // an empty result list, nothing in flight.
  bool resetProtocol();
  // With a host, pins it in the server list (host type 20); with none, back to host type 0.
  bool setServerIp(const std::optional<std::string>& host, uint16_t port);
  void setLoginAppid(uint32_t appid, uint32_t subAppid);
  void setPkgHeadUin(uint32_t uin);
  uint32_t pkgHeadUin() const { return pkgHead_.pkgUin(); }
  // The other apps whose tickets the next requests ask for (at most 10 are kept). Ignored when
  // the list is empty or count or bitmap is 0.
  void setOtherAppidList(const std::vector<uint32_t>& list, uint32_t count, uint32_t bitmap);

  // Files a TLV: tickets into the result list, the rest into the basic list.
  bool addBasicTlv(const std::shared_ptr<OrvoTlv>& tlv);
  std::shared_ptr<OrvoTlv> basicTlvByTag(uint16_t tag) const;
  std::optional<TlvList> sigTlvDictByTag(uint16_t tag) const;
  const SigTlvList& reslutSigTlvList() const { return reslutSigTlvList_; }
  const TlvList& basicInfoTlvList() const { return basicInfoTlvList_; }
  uint8_t cReplyCode() const { return cReplyCode_; }
  int32_t replyCodeActionType() const { return replyCodeActionType_; }
  bool hasPingServer() const { return cPingRst_ != kPingInFlight; }
  // Local time plus the server's offset once a ping was answered, else 0.
  uint32_t serverTime() const;

  // The TGTGT ticket from the password's MD5: its sig is the A1 block under MD5(password MD5,
  // 4 zero bytes, uin), its key the new A1 key. False without a ticket or without TLV 0x100.
  bool genTGTGTbyPasswd(platform::ByteView passwdMd5, uint32_t uin, int32_t flag, MemSig* tgtgt);
  // Builds TLV 0x144 (0x128, 0x124, 0x147 under the ticket's key) once per login.
  bool genEncryptBody_0x144(const MemSig& sig);

  // The requests.
  int32_t loginWithPasswd(const std::shared_ptr<MemSig>& tgtgt);
  int32_t checkPic();
  int32_t refreshPic();
  int32_t checkSmsCode();
  int32_t refreshSmsCode();
  int32_t checkChallenge(uint32_t calUsedMs);
  int32_t pingServer();
  int32_t nameToUin();
  int32_t exchangeSig(const std::shared_ptr<MemSig>& tgt);
  int32_t exchangeSigByD2(const std::shared_ptr<MemSig>& tgt, const std::shared_ptr<MemSig>& d2);

  // 0 connected or connecting, 5 no server in the list, 1 the adapter refused.
  int32_t connectToRemortServer();
  void disconnect();
  // Reads a TLV list (u16 count, TLVs) and files it; false when it is malformed, or carries no
  // 0x119 that opened under the A1 key while `needs119`, and then nothing of it is filed.
  bool decodeTlvList(const uint8_t** cursor, int32_t* left, bool needs119 = false);
  void networkInfoReport(int16_t result, const std::optional<std::string>& errorStr);
  void recvPkgError();
  void doNothing() {}

  // SocketNetworkAdapterProtocol
  void onSocketDidConnectToHost(SocketNetworkAdapter& adapter, const std::string& host, uint16_t port) override;
  void onSocketDidReadData(SocketNetworkAdapter& adapter, const platform::Data& data, int64_t tag) override;
  void onSocketDidDisconnectWithError(SocketNetworkAdapter& adapter, const platform::NetError& error) override;
  void onSocketDidDisconnect(SocketNetworkAdapter& adapter) override;

  // platform::AlertViewDelegate (the server tip)
  void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;
  void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int64_t buttonIndex) override;

  // The largest reply frame taken.
  static size_t maxReplyLength();
  // Whether a server tip's link may be opened (http or https).
  static bool isOpenableTipURL(const std::string& url);
  // Whether a next server named by TLV 0x140 is a host (name or dotted address) that fits the
  // host field, with a port.
  static bool isAcceptableNextServer(const std::string& host, uint16_t port);

  // State, read by tests and the login process.
  int32_t nowFunction() const { return nowFunction_; }
  uint16_t retryTimes() const { return retryTimes_; }
  int32_t cPingRst() const { return cPingRst_; }
  int32_t dwDiffTime() const { return dwDiffTime_; }
  uint32_t dwClientIP() const { return dwClientIP_; }
  double timeOut() const { return timeOut_; }
  uint32_t dwSigAppid() const { return dwSigAppid_; }
  uint32_t dwSigSubAppid() const { return dwSigSubAppid_; }
  const OrvoNetStepInfo& stInfo() const { return stInfo_; }
  const std::array<uint8_t, 16>& sKey() const { return sKey_; }
  const std::array<uint8_t, 16>& A1_Key() const { return A1_Key_; }
  const std::string& crtCarrierName() const { return crtCarrierName_; }
  const std::optional<std::string>& nowHost() const { return nowHost_; }
  uint16_t nowPort() const { return nowPort_; }
  const std::shared_ptr<MemSig>& retryPara() const { return retryPara_; }
  const std::shared_ptr<SocketNetworkAdapter>& socketAdapter() const { return socketAdapter_; }
  const OrvoPkgHead& pkgHead() const { return pkgHead_; }

  OrvoProtocol(uint16_t clientVer, uint32_t pubNo, uint32_t clientType,
               std::weak_ptr<OrvoSelfCallBackProcotol> delegate);

 private:
  using BodyBuilder = bool (OrvoProtocol::*)(platform::Data& body, uint16_t& count);

  // The common steps of every request.
  int32_t sendRequest(int32_t function, uint16_t command, uint16_t subCommand, const char* stepName,
                      BodyBuilder builder);
  int32_t finishAndSend(platform::Data& body, uint16_t count);
  // Appends a TLV and counts it; false when it cannot be encoded.
  bool writeTlv(platform::Data& body, uint16_t& count, const std::shared_ptr<OrvoTlv>& tlv);
  // Appends the TLV of the basic list; false when it is not there.
  bool writeBasic(platform::Data& body, uint16_t& count, uint16_t tag);
  // TLV 0x108 (ksid) for an account, filed when the factory gives one.
  std::shared_ptr<OrvoTlv> ksidTlvFor(const std::string& account);
  void setA1Key(platform::ByteView key);
  void dropAdapter();

  bool buildLogin(platform::Data& body, uint16_t& count);
  bool buildCheckPic(platform::Data& body, uint16_t& count);
  bool buildSessionOnly(platform::Data& body, uint16_t& count);
  bool buildNameToUin(platform::Data& body, uint16_t& count);
  bool buildCheckChallenge(platform::Data& body, uint16_t& count);
  bool buildCheckSms(platform::Data& body, uint16_t& count);
  bool buildExchangeSig(platform::Data& body, uint16_t& count);
  bool buildExchangeSigByD2(platform::Data& body, uint16_t& count);
  bool buildPing(platform::Data& body, uint16_t& count);

  void handleReplyHead(SocketNetworkAdapter& adapter, const platform::Data& data);
  void handleReplyBody(const platform::Data& data);
  void actOnReplyCode(uint8_t code, const std::shared_ptr<OrvoErrInfo>& errInfo);
  void uploadAskedLogDays(const std::shared_ptr<OrvoTlv>& tlv0x150);
  void showServerTip(const std::shared_ptr<OrvoTlv>& tlv0x149);
  void failRequest(int32_t result, uint16_t code, const std::string& message);
  void endRequest();

  std::shared_ptr<OrvoSelfCallBackProcotol> delegate() const { return protocolDelegate_.lock(); }
  static std::shared_ptr<RemortServerList> serverList();

  OrvoPkgHead pkgHead_;
  uint8_t cReplyCode_ = 0;
  int32_t replyCodeActionType_ = 0;
  int32_t cPingRst_ = kPingNever;
  int32_t dwDiffTime_ = 0;
  uint32_t dwClientIP_ = 0;
  std::string crtCarrierName_;
  TlvList basicInfoTlvList_;
  uint32_t dwSigAppid_ = 0;
  uint32_t dwSigSubAppid_ = 0;
  SigTlvList reslutSigTlvList_;
  std::shared_ptr<SocketNetworkAdapter> socketAdapter_;
  double timeOut_ = kDefaultTimeout;
  std::array<uint8_t, 16> sKey_{};
  std::array<uint8_t, 16> A1_Key_{};
  std::weak_ptr<OrvoSelfCallBackProcotol> protocolDelegate_;
  std::shared_ptr<MemSig> retryPara_;
  uint16_t retryTimes_ = 0;
  int32_t nowFunction_ = kFunctionNone;
  std::optional<std::string> nowHost_;
  uint16_t nowPort_ = 0;
  platform::MonoTime startTime_{};
  OrvoNetStepInfo stInfo_;

  // The arguments of the request being built.
  std::shared_ptr<MemSig> buildTicket_;
  std::shared_ptr<MemSig> buildD2_;
  uint32_t buildCalUsed_ = 0;
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};
