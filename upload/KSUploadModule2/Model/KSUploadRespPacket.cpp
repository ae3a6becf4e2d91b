/*
 * Decodes server replies. decodePacket unwraps the outer envelope, reads the SvcResponsePacket and
 * picks a reply class by cmdId and rspType. It then copies the common fields and, unless the reply
 * is an error or keeps raw bytes, decodes the body envelope and calls that class's decodeBody.
 * decodeHandShakePacket follows the same path, but accepts only command 1000 and reads the body
 * only when a redirect was asked for. Decode failures become error replies carrying the -8 or -22
 * constants.
 */
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"

#include <cstdio>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"

namespace {

using Envelope = uvo::UniPacket<>;

// Empty bytes give an empty envelope; any decode error gives false.
bool decodePackage(platform::ByteView data, Envelope& envelope) {
  // Empty bytes count as decoded and leave the envelope empty.
  if (data.empty()) return true;
  try {
    envelope.decode(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()));
    return true;
  } catch (const std::exception&) {
    KSUploadConfigManager::log(0, "[KSUP] Decode Packet Error!");
    return false;
  }
}

// Any exception from get, such as a missing or mistyped entry, gives false.
template <typename T>
bool readRecord(const Envelope& envelope, const char* entry, T& record) {
  try {
    envelope.get(entry, record);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string dotted(int32_t ip) {
  const auto u = static_cast<uint32_t>(ip);
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", (u >> 24) & 255, (u >> 16) & 255, (u >> 8) & 255, u & 255);
  return text;
}

// Command 1 picks by file type. Type 3 gets the base class, whose decodeBody reads nothing, and
// unlisted types get KSUploadExResp, which keeps the raw body. Unknown commands give null.
std::shared_ptr<KSUploadRespPacket> makeByCommand(int32_t cmd, int32_t fileType) {
  switch (cmd) {
    case 0:
      return std::make_shared<KSUploadControlResp>();
    case 1:
      switch (fileType) {
        case 0: return std::make_shared<KSUploadPicInfoResp>();
        case 1: return std::make_shared<KSUploadVideoInfoResp>();
        case 2: return std::make_shared<KSUploadSoundInfoResp>();
        case 3: return std::make_shared<KSUploadRespPacket>();
        case 4: return std::make_shared<KSUploadUppInfoResp>();
        default: return std::make_shared<KSUploadExResp>();
      }
    case 2:
      return std::make_shared<KSUploadProgressResp>();
    case 3:
      return std::make_shared<KSUploadVideoPartResp>();
    case 1000:
      return std::make_shared<KSUploadHandShakeResp>();
    default:
      return nullptr;
  }
}

// fileType is taken from the reply's rspType.
void copyCommon(KSUploadRespPacket& reply, const FileUpload::SvcResponsePacket& svc) {
  reply.retCode = svc.retCode;
  reply.retSubCode = svc.retSubCode;
  reply.errDesc = svc.errDesc;
  reply.fileType = svc.rspType;
  reply.cmdId = svc.cmdId;
}

// Only retCode and errDesc change; fields already copied or decoded stay. Handshake replies marked
// here get -8, not -22.
void markUnreadable(KSUploadRespPacket& reply) {
  reply.retCode = KSUploadRespPacket::kDecodeError;
  reply.errDesc = KSUploadRespPacket::kDecodeErrorText;
}

// Makes no copy, so the view is valid only while the vector lives and stays unchanged.
platform::ByteView view(const std::vector<char>& bytes) {
  return platform::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

// Always a base-class reply, so callers cannot downcast it to the command's class.
std::shared_ptr<KSUploadRespPacket> KSUploadRespPacket::genErrorPacket(int32_t code, const std::string& info) {
  auto reply = std::make_shared<KSUploadRespPacket>();
  reply->retCode = code;
  reply->errDesc = info;
  return reply;
}

std::shared_ptr<KSUploadRespPacket> KSUploadRespPacket::decodePacket(platform::ByteView data) {
  Envelope envelope;
  if (!decodePackage(data, envelope)) {
    KSUploadConfigManager::log(0, "decodePackageWithData pkt ret NO");
    return genErrorPacket(kDecodeError, kDecodeErrorText);
  }
  FileUpload::SvcResponsePacket svc;
  if (!readRecord(envelope, "SvcResponsePacket", svc)) return genErrorPacket(kDecodeError, kDecodeErrorText);
  KSUploadConfigManager::log(3, "c:" + std::to_string(svc.cmdId) + " seqno:" + svc.seqNo);

  auto reply = makeByCommand(svc.cmdId, svc.rspType);
  // For an unknown command, any body is only checked for decodability, so a malformed body gives
  // -8 instead of null.
  if (!reply) {
    KSUploadConfigManager::log(0, "decodePacket error cmd");
    // An error for a command this client does not know still reaches the caller as an error.
    if (svc.retCode != 0) {
      reply = std::make_shared<KSUploadRespPacket>();
      copyCommon(*reply, svc);
      return reply;
    }
    if (!svc.body.empty()) {
      Envelope body;
      if (!decodePackage(view(svc.body), body)) return genErrorPacket(kDecodeError, kDecodeErrorText);
    }
    return nullptr;
  }
  copyCommon(*reply, svc);
  // Error replies keep only the common fields; the body is not read.
  if (svc.retCode != 0) return reply;
  // Raw-body kinds skip the inner decode entirely.
  if (auto* ex = dynamic_cast<KSUploadExResp*>(reply.get())) {
    ex->rspData.assign(svc.body.begin(), svc.body.end());
    return reply;
  }
  Envelope body;
  if (!decodePackage(view(svc.body), body)) {
    KSUploadConfigManager::log(0, "decodePackageWithData header cmd --------" + std::to_string(svc.cmdId));
    return genErrorPacket(kDecodeError, kDecodeErrorText);
  }
  // The class's decodeBody may itself turn the reply into the -8 error.
  reply->decodeBody(body);
  return reply;
}

// Same shape as decodePacket, with -22 in place of -8 and no table: any command other than 1000
// gives null or a plain error reply.
std::shared_ptr<KSUploadRespPacket> decodeHandShakePacket(platform::ByteView data, int32_t redirect) {
  using R = KSUploadRespPacket;
  Envelope envelope;
  if (!decodePackage(data, envelope)) return R::genErrorPacket(R::kHandShakeDecodeError, R::kHandShakeDecodeErrorText);
  FileUpload::SvcResponsePacket svc;
  if (!readRecord(envelope, "SvcResponsePacket", svc)) {
    return R::genErrorPacket(R::kHandShakeDecodeError, R::kHandShakeDecodeErrorText);
  }
  KSUploadConfigManager::log(3, "c:" + std::to_string(svc.cmdId) + " upseqno:" + svc.seqNo);
  if (svc.cmdId != 1000) {
    KSUploadConfigManager::log(0, "decodePacket error cmd");
    if (svc.retCode != 0) {
      auto reply = std::make_shared<KSUploadRespPacket>();
      copyCommon(*reply, svc);
      return reply;
    }
    // The body is read only where a handshake reply's would be: a redirect asked for and a body
    // present; an unreadable body that is not read is no error.
    if (redirect != 0 && !svc.body.empty()) {
      Envelope body;
      if (!decodePackage(view(svc.body), body)) {
        return R::genErrorPacket(R::kHandShakeDecodeError, R::kHandShakeDecodeErrorText);
      }
    }
    return nullptr;
  }
  auto reply = std::make_shared<KSUploadHandShakeResp>();
  copyCommon(*reply, svc);
  // With an error, no redirect request or an empty body, ipList stays unset.
  if (svc.retCode != 0 || redirect == 0 || svc.body.empty()) return reply;
  Envelope body;
  if (!decodePackage(view(svc.body), body)) return R::genErrorPacket(R::kHandShakeDecodeError, R::kHandShakeDecodeErrorText);
  reply->decodeBody(body);
  return reply;
}

void KSUploadControlResp::decodeBody(const uvo::UniPacket<>& envelope) {
  FileUpload::FileUploadControlRsp record;
  if (!readRecord(envelope, "FileUploadControlRsp", record)) return markUnreadable(*this);
  offset = record.offset;
  serverTime = record.serverTime;
}

void KSUploadProgressResp::decodeBody(const uvo::UniPacket<>& envelope) {
  FileUpload::FileUploadProgressRsp record;
  if (!readRecord(envelope, "FileUploadProgressRsp", record)) return markUnreadable(*this);
  totalLen = record.totalLen;
  recvLen = record.recvLen;
}

void KSUploadSoundInfoResp::decodeBody(const uvo::UniPacket<>& envelope) {
  Sound::UploadRsp record;
  if (!readRecord(envelope, "UploadRsp", record)) return markUnreadable(*this);
  result = record.result;
  voiceId = record.voiceId;
}

void KSUploadUppInfoResp::decodeBody(const uvo::UniPacket<>& envelope) {
  FileUpload::UploadUppInfoRsp record;
  if (!readRecord(envelope, "UploadUppInfoRsp", record)) return markUnreadable(*this);
  url = record.url;
}

void KSUploadVideoInfoResp::decodeBody(const uvo::UniPacket<>& envelope) {
  FileUpload::UploadVideoInfoRsp record;
  if (!readRecord(envelope, "UploadVideoInfoRsp", record)) return markUnreadable(*this);
  vid = record.vid;
}

// The watermark fields come from the nested record; sizes are kept as doubles.
void KSUploadPicInfoResp::decodeBody(const uvo::UniPacket<>& envelope) {
  FileUpload::UploadPicInfoRsp r;
  if (!readRecord(envelope, "UploadPicInfoRsp", r)) return markUnreadable(*this);
  sUrl = r.sUrl;
  bUrl = r.bUrl;
  albumId = r.albumId;
  bPhotoId = r.bPhotoId;
  sPhotoId = r.sPhotoId;
  bWidth = r.bWidth;
  bHeight = r.bHeight;
  hUrl = r.hUrl;
  hWidth = r.hWidth;
  hHeight = r.hHeight;
  hPhotoId = r.hPhotoId;
  picType = r.picType;
  thumbUrl = r.thumbUrl;
  smallUrl = r.smallUrl;
  mediumUrl = r.mediumUrl;
  bigUrl = r.bigUrl;
  orignalUrl = r.orignalUrl;
  watermarkID = r.waterMarkInfo.watermarkID;
  watermarkMemo = r.waterMarkInfo.watermarkMemo;
}

// Every entry takes the record's single protocol. ipList is assigned only after the loop, so an
// empty list gives an engaged empty vector.
void KSUploadHandShakeResp::decodeBody(const uvo::UniPacket<>& envelope) {
  FileUpload::FileUploadHandShakeRsp record;
  if (!readRecord(envelope, "FileUploadHandShakeRsp", record)) return markUnreadable(*this);
  std::vector<KSUpIpInfo> list;
  for (const auto& info : record.ipList) {
    KSUpIpInfo ip;
    ip.ip = dotted(info.ip);
    ip.port = info.port;
    ip.protocol = record.protocol;
    list.push_back(ip);
  }
  ipList = std::move(list);
}

