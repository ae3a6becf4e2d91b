/*
 * Builds upstreams and reads downstream and heartbeat bodies, joining zlib to the HXP_PROTOCAL
 * structures through the "busiCompCtl" record in the Extra attribute set. makeUpstream changes its
 * content: it may clear the upload flag, and it adds the control when a flag is set, before Extra
 * is encoded. downstreamBody and heartbeatConfig both pass announced lengths to inflate, which
 * checks them against kMaxInflatedLength before allocating.
 */
#include "Brio/hxp/HxpPacketBody.h"

#include <zlib.h>

#include "Brio/BrioLogger.h"
#include "Brio/hxp/HxpKeys.h"
#include "Brio/tarn/BufferReader.h"

namespace HXP_PROTOCAL {

HxpInflateError::HxpInflateError(int code)
    : std::runtime_error(tarn::brioFormat("Uncompress error : %d", code)), code_(code) {}

HxpUpstream HxpPacketBody::makeUpstream(UpstreamContent& content) {
  HxpUpstream up;
  up.Seq = content.seq;
  up.ServiceCmd = content.serviceCmd;
  up.Uin = content.uin;
  up.Appid = content.appid;
  up.Xua = content.xua.value_or("");
  up.DeviceInfo = content.deviceInfo.value_or("");
  // With deviceInfo "dev" and networkType "wifi" this gives "dev&network=wifi"; an absent or empty
  // description stays empty.
  if (!up.DeviceInfo.empty()) up.DeviceInfo += "&network=" + content.networkType;
  if (content.retryInfo) up.retryinfo = *content.retryInfo;

  size_t originLength = 0;
  if (content.body) {
    const std::vector<char>& body = *content.body;
    originLength = body.size();
    up.BusiBuff = body;
    if (content.uploadCompress == 1) {
      // compress fails when its output does not fit in twice the input's size. An empty body gives
      // a zero-byte buffer, so it takes the failure path.
      std::vector<char> compressed(body.size() * 2);
      uLongf compressedLength = compressed.size();
      int result = compress(reinterpret_cast<Bytef*>(compressed.data()), &compressedLength,
                            reinterpret_cast<const Bytef*>(body.data()), body.size());
      if (result == Z_OK) {
        compressed.resize(compressedLength);
        up.BusiBuff = std::move(compressed);
      } else {
        // Clearing the flag makes the control below announce CompressFlag 0, matching the plain
        // BusiBuff.
        content.uploadCompress = 0;
        BrioLogger::write(0, __FILE__, "makeUpstream", __LINE__,
                          tarn::brioFormat("compress busi buff failed, ret %d, src len %zu, dst len %zu", result,
                                           body.size(), body.size() * 2));
      }
    }
  }
  // Flags other than 0 and 1 still add the control, but it announces 0 for that direction.
  if (content.uploadCompress != 0 || content.downloadCompress != 0) {
    HxpBusiControl control;
    control.CompressFlag = content.uploadCompress == 1 ? 1 : 0;
    // OriginLength is the uncompressed size, or 0 when there is no body.
    control.OriginLength = static_cast<long long>(originLength);
    control.AcceptCompress = content.downloadCompress == 1 ? 1 : 0;
    content.extra.put(HxpKeys::kBusiCompCtl, control);
  }
  if (content.a2) {
    up.Token.Type = 64;
    up.Token.Key = *content.a2;
  }
  up.sessionID = content.sessionID;
  // Encoded last so that Extra includes busiCompCtl.
  content.extra.encode(up.Extra);
  return up;
}

std::vector<char> HxpPacketBody::inflate(const std::vector<char>& compressed, long long length) {
  // Checked before the allocation below, so an announced length never allocates more than 16 MiB.
  if (length < 0 || length > kMaxInflatedLength) {
    throw tarn::BrioDecodeInvalidValue(tarn::brioFormat("invalid inflated length, size: %lld", length));
  }
  std::vector<char> inflated(static_cast<size_t>(length));
  uLongf inflatedLength = inflated.size();
  int result = uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedLength,
                          reinterpret_cast<const Bytef*>(compressed.data()), compressed.size());
  // uncompress fails when the data inflate to more than length bytes; fewer bytes shrink the
  // result below.
  if (result != Z_OK) throw HxpInflateError(result);
  inflated.resize(inflatedLength);
  return inflated;
}

std::vector<char> HxpPacketBody::downstreamBody(const HxpDownstream& downstream) {
  if (downstream.Extra.empty()) return downstream.BusiBuff;
  uvo::UniAttribute<> extra;
  extra.decode(downstream.Extra);
  HxpBusiControl control;
  extra.get(HxpKeys::kBusiCompCtl, control);
  if (control.CompressFlag != 1) return downstream.BusiBuff;
  // An announced length of 0 yields an empty body without inflating BusiBuff.
  if (control.OriginLength == 0) return {};
  return inflate(downstream.BusiBuff, control.OriginLength);
}

mobile_get_config_rsp HxpPacketBody::heartbeatConfig(const uvo::UniAttribute<>& extra) {
  mobile_get_config_rsp config;
  // Without a length, conf_info_rsp is stored as the structure itself.
  if (!extra.containsKey(HxpKeys::kConfInfoRspLen)) {
    extra.get(HxpKeys::kConfInfoRsp, config);
    return config;
  }
  int length = 0;
  extra.get(HxpKeys::kConfInfoRspLen, length);
  std::vector<char> bytes;
  extra.get(HxpKeys::kConfInfoRsp, bytes);
  // A length of 0 or below means the bytes hold the bare structure uncompressed, so negative
  // lengths never reach inflate's check.
  if (length > 0) bytes = inflate(bytes, length);
  tarn::BrioInputStream<tarn::BufferReader> in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  config.readFrom(in);
  return config;
}

}  // namespace HXP_PROTOCAL
