#pragma once
// The network service's handling of its outer structures' bodies: filling an upstream in the
// service's order (compressing the business body on request and announcing it in "busiCompCtl"),
// taking the business body out of a downstream (inflating it when "busiCompCtl" says so), and the
// configuration answer carried in a heartbeat answer's Extra set. Inflated sizes announced by the
// peer are capped at kMaxInflatedLength before anything is allocated.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "Brio/uvo/UniAttribute.h"

namespace HXP_PROTOCAL {

// What a request puts into its upstream.
struct UpstreamContent {
  int seq = 0;
  int appid = 0;
  long long uin = 0;
  std::string serviceCmd;
  std::optional<std::string> xua;
  // The stored device description; "&network=" and networkType are appended when it is not empty.
  std::optional<std::string> deviceInfo;
  std::string networkType;
  std::optional<RetryInfo> retryInfo;
  std::optional<std::vector<char>> body;
  // 1: compress the body (cleared when compression fails); 1: accept a compressed answer.
  int uploadCompress = 0;
  int downloadCompress = 0;
  // The account SDK's A2 ticket, when one is held.
  std::optional<std::vector<char>> a2;
  // The session hash of the data packer, 0 otherwise.
  unsigned int sessionID = 0;
  // The request's attribute set; "busiCompCtl" is put into it when a compression flag is set.
  uvo::UniAttribute<> extra;
};

// An inflation that zlib refused; code is zlib's result.
class HxpInflateError : public std::runtime_error {
 public:
  explicit HxpInflateError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

class HxpPacketBody {
 public:
  // The upstream of a request, filled in the service's order: sequence, command, account,
  // application, XUA, device description, retry record; the body (compressed on request into a
  // buffer of twice its length; sent plain, with the request's upload flag cleared, when that
  // fails); "busiCompCtl" when either compression flag is set; the A2 ticket; the session hash;
  // the encoded attribute set.
  static HxpUpstream makeUpstream(UpstreamContent& content);

  // The business body of a downstream: BusiBuff itself when Extra is empty or "busiCompCtl" does
  // not announce compression, else BusiBuff inflated into OriginLength bytes. Raises what decoding
  // Extra or reading "busiCompCtl" raises (tarn::BrioDecodeInvalidValue for an OriginLength over
  // the cap) and HxpInflateError when the bytes do not inflate.
  static std::vector<char> downstreamBody(const HxpDownstream& downstream);

  // The configuration answer of a heartbeat answer's Extra set: "conf_info_rsp" read as the
  // structure itself, or, when "conf_info_rsp_len" is present, as bytes holding the structure
  // bare, inflated first when that length is above 0. Raises as downstreamBody does (a length
  // over the cap is tarn::BrioDecodeInvalidValue).
  static mobile_get_config_rsp heartbeatConfig(const uvo::UniAttribute<>& extra);

  // zlib inflation of compressed into exactly the announced length, capped.
  static std::vector<char> inflate(const std::vector<char>& compressed, long long length);
};

}  // namespace HXP_PROTOCAL
