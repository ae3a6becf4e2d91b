/*
 * Declares the upload protocol's records as plain structs. Each has writeTo and readFrom templates
 * over the Brio streams, which visit its fields in declaration order under tags numbered from 0
 * upward. A nested record is written and read as a single tagged field, so a PicUploadControlInfo
 * carries a whole UploadPicInfoReq, which in turn carries batch, PicQuanList, place and watermark
 * records. 64-bit fields pass through long long: writers cast them, and readers read into a long
 * long local and then assign it. Most reads pass false; the few that pass true are all in reply
 * records.
 */
#pragma once
// The upload protocol's Brio records: the request head, the handshake and control bodies, the file
// descriptions, the reply envelope and the reply bodies. Request records are only written (every
// field, defaults included); reply records are only read, with the required flags of the protocol.
// uint32 fields go through the 64-bit writer, so they are never negative on the wire.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BrioStructBase.h"

namespace FileUpload {

using Bytes = std::vector<char>;

// The head of each part has 26 fields on tags 0 to 25. Of these, uin, dataLen, offset and
// partDataLen are 64-bit, and packHeadWithPartDataLen sets dataLen, offset and partDataLen for a
// video part.
struct SvcRequestHead : tarn::BrioStructBase {
  short version = 0;
  int64_t uin = 0;
  std::string refer;
  int32_t loginType = 0;
  Bytes loginData;
  int32_t fileType = 0;
  int32_t cmdId = 0;
  std::string fileMd5;
  std::string descMd5;
  int64_t dataLen = 0;
  int64_t offset = 0;
  // reserved11, reserved14, reserved22 and reserved23 are named after their tags and are written
  // like any other field, 0 by default.
  int32_t reserved11 = 0;
  std::string optor;
  int32_t iSync = 0;
  int32_t reserved14 = 0;
  int32_t fileFmt = 0;
  Bytes loginKey;
  int32_t descLen = 0;
  std::string xua;
  std::string deviceInfo;
  int64_t partDataLen = 0;
  int32_t md5Type = 0;
  int32_t reserved22 = 0;
  int32_t reserved23 = 0;
  std::string seqNo;
  int32_t httpRspProcess = 0;

  // className gives the record's qualified name string: "FileUpload." followed by the struct's
  // name.
  static std::string className() { return "FileUpload.SvcRequestHead"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    // Every field is written, defaults included, so the wire always carries all 26 tags in order.
    o.write(version, 0);
    o.write(static_cast<long long>(uin), 1);
    o.write(refer, 2);
    o.write(loginType, 3);
    o.write(loginData, 4);
    o.write(fileType, 5);
    o.write(cmdId, 6);
    o.write(fileMd5, 7);
    o.write(descMd5, 8);
    o.write(static_cast<long long>(dataLen), 9);
    o.write(static_cast<long long>(offset), 10);
    o.write(reserved11, 11);
    o.write(optor, 12);
    o.write(iSync, 13);
    o.write(reserved14, 14);
    o.write(fileFmt, 15);
    o.write(loginKey, 16);
    o.write(descLen, 17);
    o.write(xua, 18);
    o.write(deviceInfo, 19);
    o.write(static_cast<long long>(partDataLen), 20);
    o.write(md5Type, 21);
    o.write(reserved22, 22);
    o.write(reserved23, 23);
    o.write(seqNo, 24);
    o.write(httpRspProcess, 25);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {  // the devserver reads heads
    // v64 is zeroed before each 64-bit read, so each such field starts its read from 0 rather than
    // from the value read for the field before it.
    long long v64 = 0;
    i.read(version, 0, false);
    i.read(v64, 1, false);
    uin = v64;
    i.read(refer, 2, false);
    i.read(loginType, 3, false);
    i.read(loginData, 4, false);
    i.read(fileType, 5, false);
    i.read(cmdId, 6, false);
    i.read(fileMd5, 7, false);
    i.read(descMd5, 8, false);
    v64 = 0;
    i.read(v64, 9, false);
    dataLen = v64;
    v64 = 0;
    i.read(v64, 10, false);
    offset = v64;
    i.read(reserved11, 11, false);
    i.read(optor, 12, false);
    i.read(iSync, 13, false);
    i.read(reserved14, 14, false);
    i.read(fileFmt, 15, false);
    i.read(loginKey, 16, false);
    i.read(descLen, 17, false);
    i.read(xua, 18, false);
    i.read(deviceInfo, 19, false);
    v64 = 0;
    i.read(v64, 20, false);
    partDataLen = v64;
    i.read(md5Type, 21, false);
    i.read(reserved22, 22, false);
    i.read(reserved23, 23, false);
    i.read(seqNo, 24, false);
    i.read(httpRspProcess, 25, false);
  }
};

// Handshake request with one 32-bit redirect flag on tag 0.
struct FileUploadHandShakeReq : tarn::BrioStructBase {
  int32_t redirectFlag = 0;
  static std::string className() { return "FileUpload.FileUploadHandShakeReq"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const { o.write(redirectFlag, 0); }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) { i.read(redirectFlag, 0, false); }
};

// Control request with an opaque byte block on tag 0.
struct FileUploadControlReq : tarn::BrioStructBase {
  Bytes controlData;
  static std::string className() { return "FileUpload.FileUploadControlReq"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const { o.write(controlData, 0); }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) { i.read(controlData, 0, false); }
};

// Four counts of a picture batch on tags 0 to 3, nested in UploadPicInfoReq at tag 9.
struct PicBatchInfo : tarn::BrioStructBase {
  int32_t totalNum = 0, curNum = 0, succNum = 0, failNum = 0;
  static std::string className() { return "FileUpload.PicBatchInfo"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(totalNum, 0);
    o.write(curNum, 1);
    o.write(succNum, 2);
    o.write(failNum, 3);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(totalNum, 0, false);
    i.read(curNum, 1, false);
    i.read(succNum, 2, false);
    i.read(failNum, 3, false);
  }
};

// Four strings of a mark's content box, nested in PicQuanInfo at tag 14.
struct PicMarkContentBox : tarn::BrioStructBase {
  std::string contentBoxType, color, msg, ext;
  static std::string className() { return "FileUpload.PicMarkContentBox"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(contentBoxType, 0);
    o.write(color, 1);
    o.write(msg, 2);
    o.write(ext, 3);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(contentBoxType, 0, false);
    i.read(color, 1, false);
    i.read(msg, 2, false);
    i.read(ext, 3, false);
  }
};

// One entry of a PicQuanList. The four id fields and iSrc are unsigned 32-bit, time is 64-bit on
// tag 7, and the rectangle is four signed 32-bit values on tags 8 to 11.
struct PicQuanInfo : tarn::BrioStructBase {
  uint32_t quanId = 0, writer = 0, owner = 0, targeter = 0;
  std::string writerNick, ownerNick, targeterNick;
  int64_t time = 0;
  int32_t rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0;
  uint32_t iSrc = 0;
  std::string ext;
  PicMarkContentBox markContentBox;
  static std::string className() { return "FileUpload.PicQuanInfo"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(quanId, 0);
    o.write(writer, 1);
    o.write(owner, 2);
    o.write(targeter, 3);
    o.write(writerNick, 4);
    o.write(ownerNick, 5);
    o.write(targeterNick, 6);
    o.write(static_cast<long long>(time), 7);
    o.write(rectX, 8);
    o.write(rectY, 9);
    o.write(rectWidth, 10);
    o.write(rectHeight, 11);
    o.write(iSrc, 12);
    o.write(ext, 13);
    o.write(markContentBox, 14);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(quanId, 0, false);
    i.read(writer, 1, false);
    i.read(owner, 2, false);
    i.read(targeter, 3, false);
    i.read(writerNick, 4, false);
    i.read(ownerNick, 5, false);
    i.read(targeterNick, 6, false);
    // time is read through a long long local and then assigned, as every 64-bit field here is.
    long long t = 0;
    i.read(t, 7, false);
    time = t;
    i.read(rectX, 8, false);
    i.read(rectY, 9, false);
    i.read(rectWidth, 10, false);
    i.read(rectHeight, 11, false);
    i.read(iSrc, 12, false);
    i.read(ext, 13, false);
    i.read(markContentBox, 14, false);
  }
};

// quanType on tag 0, with the vector of PicQuanInfo written and read as a single list field on tag
// 1.
struct PicQuanList : tarn::BrioStructBase {
  int32_t quanType = 0;
  std::vector<PicQuanInfo> quans;
  static std::string className() { return "FileUpload.PicQuanList"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(quanType, 0);
    o.write(quans, 1);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(quanType, 0, false);
    i.read(quans, 1, false);
  }
};

// A picture's place, with coordinates kept as strings, not numbers, and poiType the only integer.
struct PicPoiInfo : tarn::BrioStructBase {
  std::string lbsid, longitude, latitude, lbsName, lbsAddress;
  int32_t poiType = 0;
  static std::string className() { return "FileUpload.PicPoiInfo"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(lbsid, 0);
    o.write(longitude, 1);
    o.write(latitude, 2);
    o.write(lbsName, 3);
    o.write(lbsAddress, 4);
    o.write(poiType, 5);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(lbsid, 0, false);
    i.read(longitude, 1, false);
    i.read(latitude, 2, false);
    i.read(lbsName, 3, false);
    i.read(lbsAddress, 4, false);
    i.read(poiType, 5, false);
  }
};

// Watermark id and memo strings, used in both UploadPicInfoReq (tag 27) and UploadPicInfoRsp (tag
// 17).
struct PicWaterMark : tarn::BrioStructBase {
  std::string watermarkID, watermarkMemo;
  static std::string className() { return "FileUpload.PicWaterMark"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(watermarkID, 0);
    o.write(watermarkMemo, 1);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(watermarkID, 0, false);
    i.read(watermarkMemo, 1, false);
  }
};

// Picture description with 28 fields on tags 0 to 27. batchId and uploadTime are 64-bit, mapExt is
// a string-to-string map on tag 24, and four records are nested at tags 9, 10, 26 and 27.
struct UploadPicInfoReq : tarn::BrioStructBase {
  std::string picTitle, picDesc, albumName, albumId;
  int32_t albumType = 0, reserved5 = 0, picType = 0, numType = 0;
  int64_t batchId = 0;
  PicBatchInfo batchInfo;
  PicQuanList quanList;
  std::string filePath;
  int32_t picWidth = 0, picHeight = 0, waterMark = 0;
  std::string cameraMaker, cameraModel, exifTime, latitudeRef, latitude, longitudeRef, longitude;
  int32_t needFeeds = 0;
  int64_t uploadTime = 0;
  std::map<std::string, std::string> mapExt;
  int32_t businessSrc = 0;
  PicPoiInfo poiInfo;
  PicWaterMark waterMarkInfo;

  static std::string className() { return "FileUpload.UploadPicInfoReq"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(picTitle, 0);
    o.write(picDesc, 1);
    o.write(albumName, 2);
    o.write(albumId, 3);
    o.write(albumType, 4);
    o.write(reserved5, 5);
    o.write(picType, 6);
    o.write(numType, 7);
    o.write(static_cast<long long>(batchId), 8);
    o.write(batchInfo, 9);
    o.write(quanList, 10);
    o.write(filePath, 11);
    o.write(picWidth, 12);
    o.write(picHeight, 13);
    o.write(waterMark, 14);
    o.write(cameraMaker, 15);
    o.write(cameraModel, 16);
    o.write(exifTime, 17);
    o.write(latitudeRef, 18);
    o.write(latitude, 19);
    o.write(longitudeRef, 20);
    o.write(longitude, 21);
    o.write(needFeeds, 22);
    o.write(static_cast<long long>(uploadTime), 23);
    o.write(mapExt, 24);
    o.write(businessSrc, 25);
    o.write(poiInfo, 26);
    o.write(waterMarkInfo, 27);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    // One long long local serves both 64-bit fields; it is zeroed again before the second read on
    // tag 23.
    long long v = 0;
    i.read(picTitle, 0, false);
    i.read(picDesc, 1, false);
    i.read(albumName, 2, false);
    i.read(albumId, 3, false);
    i.read(albumType, 4, false);
    i.read(reserved5, 5, false);
    i.read(picType, 6, false);
    i.read(numType, 7, false);
    i.read(v, 8, false);
    batchId = v;
    i.read(batchInfo, 9, false);
    i.read(quanList, 10, false);
    i.read(filePath, 11, false);
    i.read(picWidth, 12, false);
    i.read(picHeight, 13, false);
    i.read(waterMark, 14, false);
    i.read(cameraMaker, 15, false);
    i.read(cameraModel, 16, false);
    i.read(exifTime, 17, false);
    i.read(latitudeRef, 18, false);
    i.read(latitude, 19, false);
    i.read(longitudeRef, 20, false);
    i.read(longitude, 21, false);
    i.read(needFeeds, 22, false);
    v = 0;
    i.read(v, 23, false);
    uploadTime = v;
    i.read(mapExt, 24, false);
    i.read(businessSrc, 25, false);
    i.read(poiInfo, 26, false);
    i.read(waterMarkInfo, 27, false);
  }
};

// Control info for a picture: album id and type on tags 0 and 1, and the full picture description
// nested at tag 2, which carries its own albumId and albumType.
struct PicUploadControlInfo : tarn::BrioStructBase {
  std::string albumId;
  int32_t albumType = 0;
  UploadPicInfoReq picInfo;
  static std::string className() { return "FileUpload.PicUploadControlInfo"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(albumId, 0);
    o.write(albumType, 1);
    o.write(picInfo, 2);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(albumId, 0, false);
    i.read(albumType, 1, false);
    i.read(picInfo, 2, false);
  }
};

// Package description holding only the appid string, which KSUploadUpp::generateDescription copies
// in.
struct UploadUppInfoReq : tarn::BrioStructBase {
  std::string appid;
  static std::string className() { return "FileUpload.UploadUppInfoReq"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const { o.write(appid, 0); }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) { i.read(appid, 0, false); }
};

// Video description that KSUploadVideo::generateDescription fills: title, sDesc and flag on tags 0
// to 2, and uploadTime written as 64-bit on tag 3.
struct UploadVideoInfoReq : tarn::BrioStructBase {
  std::string title, sDesc;
  int32_t flag = 0;
  int64_t uploadTime = 0;
  static std::string className() { return "FileUpload.UploadVideoInfoReq"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(title, 0);
    o.write(sDesc, 1);
    o.write(flag, 2);
    o.write(static_cast<long long>(uploadTime), 3);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(title, 0, false);
    i.read(sDesc, 1, false);
    i.read(flag, 2, false);
    long long v = 0;
    i.read(v, 3, false);
    uploadTime = v;
  }
};

// Two unsigned 32-bit values on tags 0 and 1, both optional when read.
struct HeadDesc : tarn::BrioStructBase {
  uint32_t portraitType = 0, subId = 0;
  static std::string className() { return "FileUpload.HeadDesc"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(portraitType, 0);
    o.write(subId, 1);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(portraitType, 0, false);
    i.read(subId, 1, false);
  }
};

// ---- Replies ----

struct SvcResponsePacket : tarn::BrioStructBase {
  // Reply envelope. retCode, retSubCode, rspType and cmdId are read as required; errDesc, the raw
  // body bytes, seqNo and the three extension fields are optional.
  int32_t retCode = 0, retSubCode = 0;
  std::string errDesc;
  int32_t rspType = 0, cmdId = 0;
  Bytes body;
  std::string seqNo;
  int64_t extInt7 = 0;
  std::string extStr8, extStr9;
  static std::string className() { return "FileUpload.SvcResponsePacket"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {  // the devserver writes replies
    o.write(retCode, 0);
    o.write(retSubCode, 1);
    o.write(errDesc, 2);
    o.write(rspType, 3);
    o.write(cmdId, 4);
    o.write(body, 5);
    o.write(seqNo, 6);
    o.write(static_cast<long long>(extInt7), 7);
    o.write(extStr8, 8);
    o.write(extStr9, 9);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(retCode, 0, true);
    i.read(retSubCode, 1, true);
    i.read(errDesc, 2, false);
    i.read(rspType, 3, true);
    i.read(cmdId, 4, true);
    i.read(body, 5, false);
    i.read(seqNo, 6, false);
    // extInt7 is the envelope's only 64-bit field and goes through a long long local.
    long long v = 0;
    i.read(v, 7, false);
    extInt7 = v;
    i.read(extStr8, 8, false);
    i.read(extStr9, 9, false);
  }
};

// Address entry with ip held as a signed 32-bit integer and port as a short.
struct IpInfo : tarn::BrioStructBase {
  int32_t ip = 0;
  short port = 0;
  static std::string className() { return "FileUpload.IpInfo"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(ip, 0);
    o.write(port, 1);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(ip, 0, false);
    i.read(port, 1, false);
  }
};

// Handshake reply holding a list of IpInfo on tag 0 and a 32-bit protocol number on tag 1.
struct FileUploadHandShakeRsp : tarn::BrioStructBase {
  std::vector<IpInfo> ipList;
  int32_t protocol = 0;
  static std::string className() { return "FileUpload.FileUploadHandShakeRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(ipList, 0);
    o.write(protocol, 1);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(ipList, 0, false);
    i.read(protocol, 1, false);
  }
};

// Control reply. offset and serverTime are 64-bit, ctrlFlag is 32-bit and ctrlData is raw bytes.
struct FileUploadControlRsp : tarn::BrioStructBase {
  int64_t offset = 0;
  int32_t ctrlFlag = 0;
  Bytes ctrlData;
  int64_t serverTime = 0;
  static std::string className() { return "FileUpload.FileUploadControlRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(static_cast<long long>(offset), 0);
    o.write(ctrlFlag, 1);
    o.write(ctrlData, 2);
    o.write(static_cast<long long>(serverTime), 3);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    // The local is reused for serverTime after being zeroed, so serverTime does not start its read
    // from the offset's value.
    long long v = 0;
    i.read(v, 0, false);
    offset = v;
    i.read(ctrlFlag, 1, false);
    i.read(ctrlData, 2, false);
    v = 0;
    i.read(v, 3, false);
    serverTime = v;
  }
};

// Progress reply with total and received lengths, both 64-bit and both optional.
struct FileUploadProgressRsp : tarn::BrioStructBase {
  int64_t totalLen = 0, recvLen = 0;
  static std::string className() { return "FileUpload.FileUploadProgressRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(static_cast<long long>(totalLen), 0);
    o.write(static_cast<long long>(recvLen), 1);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    long long v = 0;
    i.read(v, 0, false);
    totalLen = v;
    v = 0;
    i.read(v, 1, false);
    recvLen = v;
  }
};

// Picture reply with 18 fields on tags 0 to 17, every one read as optional, ending with the nested
// watermark record.
struct UploadPicInfoRsp : tarn::BrioStructBase {
  std::string sUrl, bUrl, albumId, bPhotoId, sPhotoId;
  int32_t bWidth = 0, bHeight = 0;
  std::string hUrl;
  int32_t hWidth = 0, hHeight = 0;
  std::string hPhotoId;
  int32_t picType = 0;
  std::string thumbUrl, smallUrl, mediumUrl, bigUrl, orignalUrl;
  PicWaterMark waterMarkInfo;
  static std::string className() { return "FileUpload.UploadPicInfoRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(sUrl, 0);
    o.write(bUrl, 1);
    o.write(albumId, 2);
    o.write(bPhotoId, 3);
    o.write(sPhotoId, 4);
    o.write(bWidth, 5);
    o.write(bHeight, 6);
    o.write(hUrl, 7);
    o.write(hWidth, 8);
    o.write(hHeight, 9);
    o.write(hPhotoId, 10);
    o.write(picType, 11);
    o.write(thumbUrl, 12);
    o.write(smallUrl, 13);
    o.write(mediumUrl, 14);
    o.write(bigUrl, 15);
    o.write(orignalUrl, 16);
    o.write(waterMarkInfo, 17);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(sUrl, 0, false);
    i.read(bUrl, 1, false);
    i.read(albumId, 2, false);
    i.read(bPhotoId, 3, false);
    i.read(sPhotoId, 4, false);
    i.read(bWidth, 5, false);
    i.read(bHeight, 6, false);
    i.read(hUrl, 7, false);
    i.read(hWidth, 8, false);
    i.read(hHeight, 9, false);
    i.read(hPhotoId, 10, false);
    i.read(picType, 11, false);
    i.read(thumbUrl, 12, false);
    i.read(smallUrl, 13, false);
    i.read(mediumUrl, 14, false);
    i.read(bigUrl, 15, false);
    i.read(orignalUrl, 16, false);
    i.read(waterMarkInfo, 17, false);
  }
};

// Package reply whose url is read as required.
struct UploadUppInfoRsp : tarn::BrioStructBase {
  std::string url;
  static std::string className() { return "FileUpload.UploadUppInfoRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const { o.write(url, 0); }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) { i.read(url, 0, true); }
};

// Video reply whose vid string on tag 0 is read as optional.
struct UploadVideoInfoRsp : tarn::BrioStructBase {
  std::string vid;
  static std::string className() { return "FileUpload.UploadVideoInfoRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const { o.write(vid, 0); }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) { i.read(vid, 0, false); }
};

}  // namespace FileUpload

namespace Sound {

// Voice description that KSUploadSound::generateDescription fills with uin, soundFmt, soundFlag
// (set to 1) and voiceLen. soundExtra, the three reserved fields and soundExt still go out at
// their defaults, since writeTo writes every tag from 0 to 8.
struct UploadReq : tarn::BrioStructBase {
  uint32_t uin = 0;
  int32_t soundFmt = 0;
  int32_t soundFlag = 0;
  std::vector<char> soundExtra;
  int32_t voiceLen = 0;
  uint32_t reserved5 = 0, reserved6 = 0, reserved7 = 0;
  std::vector<char> soundExt;
  static std::string className() { return "Sound.UploadReq"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(uin, 0);
    o.write(soundFmt, 1);
    o.write(soundFlag, 2);
    o.write(soundExtra, 3);
    o.write(voiceLen, 4);
    o.write(reserved5, 5);
    o.write(reserved6, 6);
    o.write(reserved7, 7);
    o.write(soundExt, 8);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(uin, 0, false);
    i.read(soundFmt, 1, false);
    i.read(soundFlag, 2, false);
    i.read(soundExtra, 3, false);
    i.read(voiceLen, 4, false);
    i.read(reserved5, 5, false);
    i.read(reserved6, 6, false);
    i.read(reserved7, 7, false);
    i.read(soundExt, 8, false);
  }
};

// Voice reply with result read as required and voiceId optional.
struct UploadRsp : tarn::BrioStructBase {
  int32_t result = 0;
  std::string voiceId;
  static std::string className() { return "Sound.UploadRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(result, 0);
    o.write(voiceId, 1);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(result, 0, true);
    i.read(voiceId, 1, false);
  }
};

}  // namespace Sound
