#pragma once
// The SDK's own file kinds: photo, upp, sound, video, portrait and the keep-alive connection
// packet. Each sets its file type and format and builds its description envelope.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

struct KSRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct KSMarkContentBox {
  std::string contentBoxType, color, msg, ext;
};

struct KSQuanInfo {
  uint32_t quanId = 0, writer = 0, owner = 0, targeter = 0;
  std::string writerNick, ownerNick, targeterNick;
  int64_t time = 0;
  KSRect rect;
  uint32_t iSrc = 0;
  std::string ext;
  std::optional<KSMarkContentBox> markContentBox;
};

struct KSExifInfo {
  std::string cameraMaker, cameraModel, exifTime, latitudeRef, latitude, longitudeRef, longitude;
};

struct KSUploadWaterMark {
  std::string watermarkID, watermarkMemo;
};

class KSUploadPOI : public KSUploadPacket {
 public:
  std::string lbsName, lbsAddress, lbsid, longitude, latitude;
};

class KSUploadPhoto : public KSUploadPOI {
 public:
  KSUploadPhoto() { fileType = 0; fileFmt = 0; }
  void setFilePath(const std::string& path) override;
  std::string name() const override;
  std::string appidName() const override { return "photo"; }
  platform::Data generateDescription() override;
  void setUploadControlReq(FileUpload::FileUploadControlReq& request) override;

  int32_t picType = 0, numType = 0;
  std::string picTitle, picDesc, albumName, albumId;
  int32_t albumType = 0;
  int32_t picWidth = 0, picHeight = 0;
  int32_t totalNum = 0, curNum = 0, succNum = 0, failNum = 0;
  std::vector<KSQuanInfo> quans;
  int32_t waterMark = 0;
  std::optional<KSExifInfo> exifInfo;
  int64_t batchId = 0;
  int32_t needFeeds = 0;
  std::map<std::string, std::string> mapExt;
  std::optional<KSUploadWaterMark> waterMarkInfo;
  bool pclinkerFlag = false;
};

class KSUploadUpp : public KSUploadPacket {
 public:
  KSUploadUpp() { fileType = 4; fileFmt = 0; }
  std::string appidName() const override { return "upp"; }
  platform::Data generateDescription() override;
  std::string appid;
};

class KSUploadSound : public KSUploadPacket {
 public:
  KSUploadSound() { fileType = 2; fileFmt = 2; }
  std::string appidName() const override { return "kestrel_sound"; }
  platform::Data generateDescription() override;
  int32_t soundFmt = 1;
  int32_t voiceLen = 0;
  std::string clientIP, ServerIP;  // kept, not sent
};

class KSUploadVideo : public KSUploadPacket {
 public:
  static constexpr int64_t kBlockSize = 20480;

  KSUploadVideo() { fileType = 1; fileFmt = 1; }
  std::string appidName() const override { return "kestrel_video"; }
  platform::Data generateDescription() override;

  // Streamed path: head + the description from the offset, then the file in blocks.
  std::optional<platform::Data> getBodyPacket() override;
  std::optional<platform::Data> nextFileData();
  void sendFinish() { curOffset_ += blockSize_; }
  int64_t totalSendLen() const { return fileSize_ + descSize_; }
  int64_t curSendLen() const { return curOffset_; }

  // Segmented path: exactly `length` bytes of the stream from `offset` (fewer only at the end).
  std::optional<platform::Data> getSegmentData(int64_t offset, int64_t length);
  std::optional<platform::Data> loadFileData(uint64_t offset, int64_t length);
  platform::Data packHeadWithPartDataLen(int32_t partLen, int32_t partOffset, int32_t fileLen);

  std::string title, sDesc;
  int32_t flag = 0;

 private:
  int64_t curOffset_ = 0;
  int64_t blockSize_ = 0;
  int64_t descSize_ = 0;
  int64_t fileSize_ = 0;
  bool haveFileSize_ = false;
};

class KSUploadPortait : public KSUploadPacket {
 public:
  std::string appidName() const override { return "kestrel_head"; }
  platform::Data generateDescription() override;
  int32_t portaitType = 0, subid = 0;
};

// Keep-alive packet: no description.
class KSUploadConection : public KSUploadPacket {
 public:
  std::string appidName() const override { return "kestrel_connection"; }
};

