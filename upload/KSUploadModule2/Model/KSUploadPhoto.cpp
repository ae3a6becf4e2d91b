/*
 * Fills the photo's description and control records from its fields and encodes them with
 * encodeUploadEnvelope. KSUploadPacket calls generateDescription once and caches the result, and
 * calls setUploadControlReq when it packs a control request. The album is chosen either by type or
 * by name and id, depending on albumType.
 */
#include "upload/KSUploadModule2/Model/KSUploadPhoto.h"

#include <algorithm>
#include <cstdio>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

// Replaces any earlier picTitle with the file's name, so a custom title must be set after the
// path.
void KSUploadPhoto::setFilePath(const std::string& path) {
  KSUploadPacket::setFilePath(path);
  picTitle = KSUploadUtil::getPathFileName(path);
}

std::string KSUploadPhoto::name() const { return picTitle.empty() ? KSUploadPacket::name() : picTitle; }

platform::Data KSUploadPhoto::generateDescription() {
  FileUpload::UploadPicInfoReq req;
  req.picTitle = picTitle;
  req.picDesc = picDesc;
  // An albumType below 1 sends the name and id; 1 or more sends the type alone.
  if (albumType < 1) {
    req.albumName = albumName;
    req.albumId = albumId;
  } else {
    req.albumType = albumType;
  }
  req.reserved5 = 0;
  req.picType = picType;
  req.numType = numType;
  req.batchId = batchId;
  // The first member is left at its default, then come the total, current, success and fail counts
  // in that order.
  req.batchInfo = {{}, totalNum, curNum, succNum, failNum};
  if (pclinkerFlag) KSUploadConfigManager::log(3, "...s:" + std::to_string(succNum) + ",f:" + std::to_string(failNum));
  for (const auto& q : quans) {
    FileUpload::PicQuanInfo info;
    info.quanId = q.quanId;
    info.writer = q.writer;
    info.owner = q.owner;
    info.targeter = q.targeter;
    info.writerNick = q.writerNick;
    info.ownerNick = q.ownerNick;
    info.targeterNick = q.targeterNick;
    info.time = q.time;
    // Rect coordinates are truncated toward zero, so 12.9 becomes 12.
    info.rectX = static_cast<int32_t>(q.rect.x);
    info.rectY = static_cast<int32_t>(q.rect.y);
    info.rectWidth = static_cast<int32_t>(q.rect.width);
    info.rectHeight = static_cast<int32_t>(q.rect.height);
    info.iSrc = q.iSrc;
    info.ext = q.ext;
    // The content box is filled only when present; otherwise the record's defaults go out.
    if (q.markContentBox) {
      info.markContentBox.contentBoxType = q.markContentBox->contentBoxType;
      info.markContentBox.color = q.markContentBox->color;
      info.markContentBox.msg = q.markContentBox->msg;
      info.markContentBox.ext = q.markContentBox->ext;
    }
    req.quanList.quans.push_back(info);
  }
  req.filePath = filePath_;
  req.picWidth = picWidth;
  req.picHeight = picHeight;
  req.waterMark = waterMark;
  if (exifInfo) {
    req.cameraMaker = exifInfo->cameraMaker;
    req.cameraModel = exifInfo->cameraModel;
    req.exifTime = exifInfo->exifTime;
    req.latitudeRef = exifInfo->latitudeRef;
    req.latitude = exifInfo->latitude;
    req.longitudeRef = exifInfo->longitudeRef;
    req.longitude = exifInfo->longitude;
  }
  req.needFeeds = needFeeds;
  req.uploadTime = uploadTime;
  req.mapExt = mapExt;
  req.businessSrc = businessSrc;
  // The place fields come from KSUploadPOI.
  req.poiInfo.lbsid = lbsid;
  req.poiInfo.longitude = longitude;
  req.poiInfo.latitude = latitude;
  req.poiInfo.lbsName = lbsName;
  req.poiInfo.lbsAddress = lbsAddress;
  if (waterMarkInfo) {
    req.waterMarkInfo.watermarkID = waterMarkInfo->watermarkID;
    req.waterMarkInfo.watermarkMemo = waterMarkInfo->watermarkMemo;
  }
  return encodeUploadEnvelope("function test", "UploadPicInfoReq", req);
}

void KSUploadPhoto::setUploadControlReq(FileUpload::FileUploadControlReq& request) {
  FileUpload::PicUploadControlInfo info;
  // Type wins over id; with albumType below 1 and no albumId, neither is set.
  if (albumType >= 1) {
    info.albumType = albumType;
  } else if (!albumId.empty()) {
    info.albumId = albumId;
  }
  platform::Data bytes = encodeUploadEnvelope("f", "PicUploadControlInfo", info);
  request.controlData.assign(bytes.begin(), bytes.end());
}
