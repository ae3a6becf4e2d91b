/*
 * Holds the photo kind's fields, which KSUploadPhoto.cpp copies field by field into the
 * description and control records. Optional members are sent only when they are engaged.
 */
#pragma once
// The photo kind (file type 0): its description with album, batch, tagged persons, EXIF, place
// and watermark, and its control information (album choice). Value classes of what it reads.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "upload/KSUploadModule2/Model/KSUploadPOI.h"

// These doubles are cast to int32 when the description is built.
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
  // 1 or more selects the album by type; below 1 selects it by albumName and albumId.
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
  // Only turns on a log line with the success and fail counts.
  bool pclinkerFlag = false;
};
