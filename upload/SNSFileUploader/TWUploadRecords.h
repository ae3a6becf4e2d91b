#pragma once
// The Brio records of the app's own file kinds (file type 6 pictures, 7 voice clips): the two
// descriptions the app sends and the two answers the server returns. Answers are bare structures
// (their fields written directly, no structure head around them). Header-only, so that the
// devserver's upload server can answer with the same records.

#include <cstdint>
#include <string>

#include "Brio/tarn/BrioInputStream.h"
#include "Brio/tarn/BrioOutputStream.h"
#include "Brio/tarn/BrioStructBase.h"

namespace TWU {

struct TWUploadPicReq : tarn::BrioStructBase {
  std::string sPicTitle;
  std::string sPicDesc;
  int32_t ePicUseType = 0;
  std::string sAlbumID;
  int64_t batchId = 0;
  int32_t eFileType = 0;
  std::string sPicPath;
  int32_t iPicWidth = 0;
  int32_t iPicHeight = 0;
  std::string sReserved;  // always empty
  static std::string className() { return "TWU.TWUploadPicReq"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(sPicTitle, 0);
    o.write(sPicDesc, 1);
    o.write(ePicUseType, 2);
    o.write(sAlbumID, 3);
    o.write(batchId, 4);
    o.write(eFileType, 5);
    o.write(sPicPath, 6);
    o.write(iPicWidth, 7);
    o.write(iPicHeight, 8);
    o.write(sReserved, 9);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(sPicTitle, 0, false);
    i.read(sPicDesc, 1, false);
    i.read(ePicUseType, 2, false);
    i.read(sAlbumID, 3, false);
    i.read(batchId, 4, false);
    i.read(eFileType, 5, false);
    i.read(sPicPath, 6, false);
    i.read(iPicWidth, 7, false);
    i.read(iPicHeight, 8, false);
    i.read(sReserved, 9, false);
  }
};

struct TWUploadSoundReq : tarn::BrioStructBase {
  int32_t eFormat = 0;
  int32_t iSecondUp = 0;
  std::string sReserved;  // always empty
  static std::string className() { return "TWU.TWUploadSoundReq"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(eFormat, 0);
    o.write(iSecondUp, 1);
    o.write(sReserved, 2);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(eFormat, 0, false);
    i.read(iSecondUp, 1, false);
    i.read(sReserved, 2, false);
  }
};

// The answer to a picture upload; every field optional.
struct TWUploadPicRsp : tarn::BrioStructBase {
  int32_t iResult = 0;
  std::string sUrl;
  std::string sAlbumId;
  std::string sPhotoId;
  int32_t iWidth = 0;
  int32_t iHeight = 0;
  std::string sName;
  int32_t iUploadTs = 0;
  int32_t ePicType = 0;
  static std::string className() { return "TWU.TWUploadPicRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(iResult, 0);
    o.write(sUrl, 1);
    o.write(sAlbumId, 2);
    o.write(sPhotoId, 3);
    o.write(iWidth, 4);
    o.write(iHeight, 5);
    o.write(sName, 6);
    o.write(iUploadTs, 7);
    o.write(ePicType, 8);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(iResult, 0, false);
    i.read(sUrl, 1, false);
    i.read(sAlbumId, 2, false);
    i.read(sPhotoId, 3, false);
    i.read(iWidth, 4, false);
    i.read(iHeight, 5, false);
    i.read(sName, 6, false);
    i.read(iUploadTs, 7, false);
    i.read(ePicType, 8, false);
  }
};

// The answer to a voice upload; the result code is required.
struct TWUploadSoundRsp : tarn::BrioStructBase {
  int32_t iResult = 0;
  std::string sId;
  std::string sSecond;
  static std::string className() { return "TWU.TWUploadSoundRsp"; }
  template <typename W>
  void writeTo(tarn::BrioOutputStream<W>& o) const {
    o.write(iResult, 0);
    o.write(sId, 1);
    o.write(sSecond, 2);
  }
  template <typename R>
  void readFrom(tarn::BrioInputStream<R>& i) {
    i.read(iResult, 0, true);
    i.read(sId, 1, false);
    i.read(sSecond, 2, false);
  }
};

}  // namespace TWU
