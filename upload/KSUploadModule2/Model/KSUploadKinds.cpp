/*
 * Builds the description each packet kind sends ahead of its file by filling the matching request
 * structure from the packet's fields and encoding it with encodeUploadEnvelope. The photo kind
 * also takes its title from the file name and adds album control data to the upload control
 * request. The video kind treats its upload as one stream of description bytes followed by file
 * bytes. getBodyPacket starts that stream at offset, nextFileData reads later blocks from the
 * file, and getSegmentData serves any range of it, opening the file afresh on each read through
 * loadFileData.
 */
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"

#include <algorithm>
#include <cstdio>

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/Model/UploadRecords.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

// The title follows every path change; a later direct write to picTitle holds only until the next
// setFilePath.
void KSUploadPhoto::setFilePath(const std::string& path) {
  KSUploadPacket::setFilePath(path);
  picTitle = KSUploadUtil::getPathFileName(path);
}

// Falls back to the base packet's name when the title is empty.
std::string KSUploadPhoto::name() const { return picTitle.empty() ? KSUploadPacket::name() : picTitle; }

platform::Data KSUploadPhoto::generateDescription() {
  FileUpload::UploadPicInfoReq req;
  req.picTitle = picTitle;
  req.picDesc = picDesc;
  // An albumType of 1 or more is sent alone; below 1, the album name and id are sent instead, so
  // type and id never travel together.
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
  // The first member is left default-built; the rest carry the batch counts.
  req.batchInfo = {{}, totalNum, curNum, succNum, failNum};
  // pclinkerFlag only adds a log line with the success and fail counts; the request itself is the
  // same.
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
    // The casts truncate the rectangle toward zero to whole numbers.
    info.rectX = static_cast<int32_t>(q.rect.x);
    info.rectY = static_cast<int32_t>(q.rect.y);
    info.rectWidth = static_cast<int32_t>(q.rect.width);
    info.rectHeight = static_cast<int32_t>(q.rect.height);
    info.iSrc = q.iSrc;
    info.ext = q.ext;
    // Without a content box, the default-built one is sent.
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

// Same choice as generateDescription, except that an empty albumId sends neither field; the
// encoded bytes are copied into controlData.
void KSUploadPhoto::setUploadControlReq(FileUpload::FileUploadControlReq& request) {
  FileUpload::PicUploadControlInfo info;
  if (albumType >= 1) {
    info.albumType = albumType;
  } else if (!albumId.empty()) {
    info.albumId = albumId;
  }
  platform::Data bytes = encodeUploadEnvelope("f", "PicUploadControlInfo", info);
  request.controlData.assign(bytes.begin(), bytes.end());
}

platform::Data KSUploadUpp::generateDescription() {
  FileUpload::UploadUppInfoReq req;
  req.appid = appid;
  return encodeUploadEnvelope("upp", "UploadUppInfoReq", req);
}

platform::Data KSUploadSound::generateDescription() {
  Sound::UploadReq req;
  // The cast keeps only the low 32 bits of uin. soundFlag is always 1.
  req.uin = static_cast<uint32_t>(uin);
  req.soundFmt = soundFmt;
  req.soundFlag = 1;
  req.voiceLen = voiceLen;
  return encodeUploadEnvelope("sound", "UploadReq", req);
}

platform::Data KSUploadPortait::generateDescription() {
  FileUpload::HeadDesc desc;  // always {0, 0}
  return encodeUploadEnvelope("head", "HeadDesc", desc);
}

platform::Data KSUploadVideo::generateDescription() {
  FileUpload::UploadVideoInfoReq req;
  req.title = title;
  req.sDesc = sDesc;
  req.flag = flag;
  req.uploadTime = uploadTime;
  return encodeUploadEnvelope("video", "UploadVideoInfoReq", req);
}

// Builds the head plus whatever part of the description lies past offset, and sets the cursor
// state nextFileData reads. Example: with a 200-byte description, offset 50 gives a 150-byte
// block, while offset 200 or more gives only the head with blockSize_ 0.
std::optional<platform::Data> KSUploadVideo::getBodyPacket() {
  cmdId = 1;
  const platform::Data& desc = descData();
  // An empty description is recorded as -1 rather than 0.
  descLen_ = desc.empty() ? -1 : static_cast<int32_t>(desc.size());
  curOffset_ = offset;
  platform::Data out = packHead();
  descSize_ = static_cast<int64_t>(desc.size());
  // The file size is read again here, and haveFileSize_ lets getSegmentData skip its own read.
  fileSize_ = static_cast<int64_t>(KSUploadUtil::getFileSize(filePath_));
  haveFileSize_ = true;
  KSUploadConfigManager::log(3, "uploadVideo fileSize:" + std::to_string(fileSize_) + " descSize:" +
                                    std::to_string(descSize_) + " total:" + std::to_string(fileSize_ + descSize_));
  if (offset >= 0 && offset < descSize_) {
    blockSize_ = descSize_ - offset;
    out.insert(out.end(), desc.begin() + offset, desc.end());
  } else {
    blockSize_ = 0;
  }
  return out;
}

// The file position is the stream offset minus the description length. Example: descSize_ 200,
// curOffset_ 1200 and fileSize_ 5000 give p 1000 and a block of min(kBlockSize, 4000). A p equal
// to fileSize_ is the normal end, any other out-of-range p is logged as an error, and both return
// nothing.
std::optional<platform::Data> KSUploadVideo::nextFileData() {
  const int64_t p = curOffset_ - descSize_;
  if (p == fileSize_) {
    KSUploadConfigManager::log(3, "get data finish");
    return std::nullopt;
  }
  if (p >= 0 && p < fileSize_) {
    blockSize_ = std::min<int64_t>(kBlockSize, fileSize_ - p);
    return loadFileData(static_cast<uint64_t>(p), blockSize_);
  }
  KSUploadConfigManager::log(0, "get next file data error! offset:" + std::to_string(curOffset_) +
                                    " fileSize:" + std::to_string(fileSize_));
  return std::nullopt;
}

// Serves up to length bytes from segOffset of the description-then-file stream. A non-positive
// length, a negative offset or an offset at or past the end gives nothing.
std::optional<platform::Data> KSUploadVideo::getSegmentData(int64_t segOffset, int64_t length) {
  cmdId = 1;
  const platform::Data& desc = descData();
  descLen_ = desc.empty() ? -1 : static_cast<int32_t>(desc.size());
  const int64_t dlen = static_cast<int64_t>(desc.size());
  if (!haveFileSize_) {
    fileSize_ = static_cast<int64_t>(KSUploadUtil::getFileSize(filePath_));
    haveFileSize_ = true;
  }
  if (length <= 0 || segOffset < 0) return std::nullopt;
  const int64_t total = dlen + fileSize_;
  if (segOffset == total) {
    KSUploadConfigManager::log(3, "get data finish");
    return std::nullopt;
  }
  if (segOffset > total) {
    KSUploadConfigManager::log(0, "get next file data error! offset:" + std::to_string(segOffset) +
                                      " fileSize:" + std::to_string(fileSize_));
    return std::nullopt;
  }
  // Example: dlen 200, segOffset 150 and length 1000 give 50 description bytes followed by file
  // bytes 0 to 949, fewer if the file is shorter.
  if (segOffset < dlen) {
    // The rest of the description, then file bytes up to `length` in all.
    const int64_t fromDesc = std::min(length, dlen - segOffset);
    platform::Data out(desc.begin() + segOffset, desc.begin() + segOffset + fromDesc);
    const int64_t fromFile = std::min(length - fromDesc, fileSize_);
    if (fromFile > 0) {
      auto part = loadFileData(0, fromFile);
      // A failed file open fails the whole segment instead of sending description bytes alone.
      if (!part) return std::nullopt;
      platform::append(out, *part);
    }
    return out;
  }
  const int64_t p = segOffset - dlen;
  // Past the description, the file is read from p, and a range running past the end is cut to
  // fileSize_ - p.
  return loadFileData(static_cast<uint64_t>(p), std::min(length, fileSize_ - p));
}

// Opens the file on every read. The buffer shrinks to the bytes actually read (none after a failed
// seek), a negative length gives an empty buffer, and only a failed open returns nothing.
std::optional<platform::Data> KSUploadVideo::loadFileData(uint64_t fileOffset, int64_t length) {
  FILE* f = std::fopen(filePath_.c_str(), "rb");
  if (!f) {
    KSUploadConfigManager::log(0, "open video file error path:" + filePath_);
    return std::nullopt;
  }
  platform::Data out(static_cast<size_t>(std::max<int64_t>(length, 0)));
  size_t n = 0;
  if (fseeko(f, static_cast<off_t>(fileOffset), SEEK_SET) == 0) n = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  out.resize(n);
  return out;
}

// Head for one segment of an upload: initRequestHead fills the fields, then partDataLen, offset
// and dataLen are set from the arguments.
platform::Data KSUploadVideo::packHeadWithPartDataLen(int32_t partLen, int32_t partOffset, int32_t fileLen) {
  FileUpload::SvcRequestHead head;
  initRequestHead(head);
  head.partDataLen = partLen;
  head.offset = partOffset;
  head.dataLen = fileLen;
  return encodeUploadEnvelope("pic", "SvcRequestHead", head);
}

