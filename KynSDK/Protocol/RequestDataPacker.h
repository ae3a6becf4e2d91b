#pragma once
// RequestDataPacker: puts one request's fields and business body into the upstream structure
// (doPack, once per send attempt) and builds the packet when a session is ready to send it
// (generateRequestData). It computes the session hash id of the long identifier (A2 ticket, xua,
// device info) so that a session whose server already knows it can leave it out
// (clearLongIndetifier).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "Brio/uvo/UniAttribute.h"
#include "platform/foundation/Data.h"

class KSTraceString_;

class RequestDataPacker {
 public:
  static constexpr int32_t kTokenTypeA2 = 64;
  static constexpr const char* kBusiCompCtl = "busiCompCtl";

  RequestDataPacker() = default;

  // Fills the upstream afresh from the packer's fields and the body (compressed when
  // busiBufUpFlag is 1 and compression works). NO only when no memory could be had.
  bool doPack(const std::optional<platform::Data>& body);
  // The packet of the upstream under the packer's encryption mode, or none when the mode's ticket
  // or key is missing or malformed (traced) or packing fails.
  std::optional<platform::Data> generateRequestData();
  // Empties Xua, DeviceInfo and the token key (the token type stays).
  void clearLongIndetifier();
  // A copy of the upstream.
  HXP_PROTOCAL::HxpUpstream upStream() const { return upStream_; }
  // The first published form of Paul Hsieh's SuperFastHash (0 for no bytes).
  static uint32_t SuperFastHash(platform::ByteView data);
  // Sets the token from the current A2 ticket (emptied without one), then the session hash id.
  void updateA2Data();
  void generateSessionHashId();
  // The hash of A2, xua and device info, or 0 when one of them is missing or empty.
  static uint32_t sessionHashOf(const std::optional<platform::Data>& a2, const std::optional<std::string>& xua,
                                const std::optional<std::string>& deviceInfo);

  // Named extra values, encoded into the upstream's Extra.
  uvo::UniAttribute<>& uniExtra() { return uniExtra_; }

  uint32_t flag() const { return flag_; }
  void setFlag(uint32_t v) { flag_ = v; }
  bool forceAddLongIndetifier() const { return forceAddLongIndetifier_; }
  void setForceAddLongIndetifier(bool v) { forceAddLongIndetifier_ = v; }
  bool shouldClearSessionID() const { return shouldClearSessionID_; }
  void setShouldClearSessionID(bool v) { shouldClearSessionID_ = v; }
  uint64_t uin() const { return uin_; }
  void setUin(uint64_t v) { uin_ = v; }
  int64_t seqNo() const { return seqNo_; }
  void setSeqNo(int64_t v) { seqNo_ = v; }
  const std::string& command() const { return command_; }
  void setCommand(std::string v) { command_ = std::move(v); }
  int32_t busiBufUpFlag() const { return busiBufUpFlag_; }
  void setBusiBufUpFlag(int32_t v) { busiBufUpFlag_ = v; }
  int32_t busiBufDownFlag() const { return busiBufDownFlag_; }
  void setBusiBufDownFlag(int32_t v) { busiBufDownFlag_ = v; }
  uint8_t enc() const { return enc_; }
  void setEnc(uint8_t v) { enc_ = v; }
  const std::shared_ptr<KSTraceString_>& traceString() const { return traceString_; }
  void setTraceString(std::shared_ptr<KSTraceString_> v) { traceString_ = std::move(v); }
  const std::optional<HXP_PROTOCAL::RetryInfo>& retryInfo() const { return retryInfo_; }
  void setRetryInfo(std::optional<HXP_PROTOCAL::RetryInfo> v) { retryInfo_ = std::move(v); }

  // The request layer's network type text: "wifi", "3G", or "unknow" without network.
  static std::string networkType();

 private:
  HXP_PROTOCAL::HxpUpstream upStream_;
  uvo::UniAttribute<> uniExtra_;
  uint32_t flag_ = 0;
  bool forceAddLongIndetifier_ = false;
  bool shouldClearSessionID_ = false;
  uint64_t uin_ = 0;
  int64_t seqNo_ = 0;
  std::string command_;
  int32_t busiBufUpFlag_ = 0;
  int32_t busiBufDownFlag_ = 0;
  uint8_t enc_ = 0;
  std::shared_ptr<KSTraceString_> traceString_;
  std::optional<HXP_PROTOCAL::RetryInfo> retryInfo_;
};
