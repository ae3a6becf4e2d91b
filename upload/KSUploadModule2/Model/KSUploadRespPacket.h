#pragma once
// Replies of the upload server: one envelope holding a SvcResponsePacket whose body, by command and
// file type, becomes one of the reply classes below. Negative retCode values are the client's own
// decode failures (-8 replies, -22 handshake).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "upload/KSUploadModule2/IP/KSUpIpInfo.h"

#include "Brio/uvo/UniPacket.h"

class KSUploadRespPacket {
 public:
  static constexpr int32_t kDecodeError = -8;
  static constexpr int32_t kHandShakeDecodeError = -22;
  static constexpr const char* kDecodeErrorText = "数据包解包出错";
  static constexpr const char* kHandShakeDecodeErrorText = "握手包解包出错";

  virtual ~KSUploadRespPacket() = default;

  int32_t retCode = 0;
  int32_t retSubCode = 0;
  std::string errDesc;
  int32_t fileType = 0;
  int32_t cmdId = 0;

  // A reply object, or null for a command outside the table that carries no error.
  static std::shared_ptr<KSUploadRespPacket> decodePacket(platform::ByteView data);
  static std::shared_ptr<KSUploadRespPacket> genErrorPacket(int32_t code, const std::string& info);

  // Reads the class's body record from the decoded body envelope; an unusable record turns the
  // reply into the -8 error and leaves the other fields as they are.
  virtual void decodeBody(const uvo::UniPacket<>& envelope) { (void)envelope; }
};

class KSUploadControlResp : public KSUploadRespPacket {
 public:
  int64_t offset = 0;
  int64_t serverTime = 0;
  void decodeBody(const uvo::UniPacket<>& envelope) override;
};

class KSUploadPicInfoResp : public KSUploadRespPacket {
 public:
  std::string sUrl, bUrl, albumId, bPhotoId, sPhotoId;
  double bWidth = 0, bHeight = 0;
  std::string hUrl;
  double hWidth = 0, hHeight = 0;
  std::string hPhotoId;
  int32_t picType = 0;
  std::string thumbUrl, smallUrl, mediumUrl, bigUrl, orignalUrl;
  std::string watermarkID, watermarkMemo;
  void decodeBody(const uvo::UniPacket<>& envelope) override;
};

class KSUploadVideoInfoResp : public KSUploadRespPacket {
 public:
  std::string vid;
  void decodeBody(const uvo::UniPacket<>& envelope) override;
};

class KSUploadSoundInfoResp : public KSUploadRespPacket {
 public:
  int32_t result = 0;
  std::string voiceId;
  void decodeBody(const uvo::UniPacket<>& envelope) override;
};

class KSUploadUppInfoResp : public KSUploadRespPacket {
 public:
  std::string url;
  void decodeBody(const uvo::UniPacket<>& envelope) override;
};

class KSUploadExResp : public KSUploadRespPacket {
 public:
  platform::Data rspData;
};

class KSUploadProgressResp : public KSUploadRespPacket {
 public:
  int64_t totalLen = 0;
  int64_t recvLen = 0;
  void decodeBody(const uvo::UniPacket<>& envelope) override;
};

class KSUploadVideoPartResp : public KSUploadRespPacket {};

class KSUploadHandShakeResp : public KSUploadRespPacket {
 public:
  std::optional<std::vector<KSUpIpInfo>> ipList;
  void decodeBody(const uvo::UniPacket<>& envelope) override;
};

// Handshake replies: only command 1000 gives a reply; the redirect list is read only when the
// handshake asked for it (redirect != 0).
std::shared_ptr<KSUploadRespPacket> decodeHandShakePacket(platform::ByteView data, int32_t redirect);

