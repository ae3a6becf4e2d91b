#pragma once
// The network service's outer packet structures (namespace HXP_PROTOCAL): the upstream and
// downstream that wrap every message of the long connection, their nested records, the business
// compression control and the configuration request and reply. Each field is (tag, type, name,
// default, required when read); the client writes HxpUpstream and mobile_get_config_req with
// PackUvo, and reads HxpDownstream and mobile_get_config_rsp with UnpackUvo, all bare.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Brio/tarn/BrioStruct.h"

namespace HXP_PROTOCAL {

using IntBytesMap = std::map<int, std::vector<char>>;
using StringBytesMap = std::map<std::string, std::vector<char>>;

// Inflated sizes that a peer announces (OriginLength, "conf_info_rsp_len") are refused beyond
// this many bytes, before anything is allocated for them.
inline constexpr int64_t kMaxInflatedLength = 16 * 1024 * 1024;

// Access ticket (tag 6 of the upstream): Type 64 with the A2 ticket's bytes, or 0 with none.
#define HXP_TOKEN_INFO(F)               \
  F(0, int, Type, 0, false)             \
  F(1, std::vector<char>, Key, , false) \
  F(2, IntBytesMap, ext_key, , false)
BRIO_STRUCT(HXP_PROTOCAL, HxpTokenInfo, HXP_TOKEN_INFO)

// The client's address (tag 7 of the upstream); this client sends the defaults. Five members in
// memory, four fields on the wire: the IPv6 address goes out as a byte array of ClientIpv6Len
// (at most 16) bytes of ClientIpv6.
struct HxpClientIpInfo : tarn::BrioStructBase {
  char IpType = 0;
  short ClientPort = 0;
  int ClientIpv4 = 0;
  unsigned int ClientIpv6Len = 0;
  char ClientIpv6[16] = {};

  static std::string className() { return "HXP_PROTOCAL.HxpClientIpInfo"; }
  bool operator==(const HxpClientIpInfo& other) const;

  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& out) const {
    out.write(IpType, 0);
    out.write(ClientPort, 1);
    out.write(ClientIpv4, 2);
    out.writeHead(BRIO_TYPE_SIMPLE_LIST, 3);
    out.writeHead(BRIO_TYPE_INT1, 0);
    unsigned int length = ClientIpv6Len > 16 ? 16 : ClientIpv6Len;
    out.write(length, 0);
    out.writeBytes(ClientIpv6, length);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& in) {
    IpType = 0;
    ClientPort = 0;
    ClientIpv4 = 0;
    in.read(IpType, 0, false);
    in.read(ClientPort, 1, false);
    in.read(ClientIpv4, 2, false);
    std::vector<char> v6;
    in.read(v6, 3, false);
    ClientIpv6Len = static_cast<unsigned int>(v6.size() > 16 ? 16 : v6.size());
    std::copy(v6.begin(), v6.begin() + ClientIpv6Len, ClientIpv6);
  }
};

// Retry record given by the application with its send call (tag 12 of the upstream).
#define HXP_RETRY_INFO(F)                    \
  F(0, unsigned char, Flag, 0, false)        \
  F(1, unsigned short, RetryCount, 0, false) \
  F(2, long long, PkgId, 0, false)
BRIO_STRUCT(HXP_PROTOCAL, RetryInfo, HXP_RETRY_INFO)

// Client to server.
#define HXP_UPSTREAM(F)                      \
  F(0, int, Seq, 0, false)                   \
  F(1, int, Appid, 0, false)                 \
  F(2, long long, Uin, 0, false)             \
  F(3, std::string, Xua, "", false)          \
  F(4, std::string, ServiceCmd, "", false)   \
  F(5, std::string, DeviceInfo, "", false)   \
  F(6, HxpTokenInfo, Token, , false)         \
  F(7, HxpClientIpInfo, IpInfo, , false)     \
  F(8, std::vector<char>, BusiBuff, , false) \
  F(9, std::vector<char>, Extra, , false)    \
  F(10, unsigned int, flag, 0, false)        \
  F(11, unsigned int, sessionID, 0, false)   \
  F(12, RetryInfo, retryinfo, , false)
BRIO_STRUCT(HXP_PROTOCAL, HxpUpstream, HXP_UPSTREAM)

// Server to client; every field is required.
#define HXP_DOWNSTREAM(F)                   \
  F(0, int, Seq, 0, true)                   \
  F(1, long long, Uin, 0, true)             \
  F(2, short, KynCode, 0, true)             \
  F(3, short, BizCode, 0, true)             \
  F(4, std::string, ServiceCmd, "", true)   \
  F(5, std::vector<char>, BusiBuff, , true) \
  F(6, std::vector<char>, Extra, , true)
BRIO_STRUCT(HXP_PROTOCAL, HxpDownstream, HXP_DOWNSTREAM)

// Compression control of BusiBuff ("busiCompCtl" in the Extra set of both directions). Reading
// refuses an OriginLength below 0 or over kMaxInflatedLength.
#define HXP_BUSI_CONTROL(F)              \
  F(0, int, CompressFlag, 0, true)       \
  F(1, long long, OriginLength, 0, true) \
  F(2, int, AcceptCompress, 0, true)
BRIO_STRUCT_VALIDATED(HXP_PROTOCAL, HxpBusiControl, HXP_BUSI_CONTROL)

// Configuration request: body of "kyn.getconfig" and "conf_info_req" of every heartbeat.
#define HXP_GET_CONFIG_REQ(F) \
  F(0, int, Appid, 0, false)  \
  F(1, int, Scene, 0, false)  \
  F(2, std::string, Cookie, "", false)
BRIO_STRUCT(HXP_PROTOCAL, mobile_get_config_req, HXP_GET_CONFIG_REQ)

// Configuration reply: body of the answer to "kyn.getconfig" and "conf_info_rsp" of a heartbeat
// answer.
#define HXP_GET_CONFIG_RSP(F)           \
  F(0, StringBytesMap, Config, , false) \
  F(1, std::string, Cookie, "", false)
BRIO_STRUCT(HXP_PROTOCAL, mobile_get_config_rsp, HXP_GET_CONFIG_RSP)

}  // namespace HXP_PROTOCAL
