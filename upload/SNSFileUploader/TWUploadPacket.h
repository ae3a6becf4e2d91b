#pragma once
// The app's own upload kinds beside the SDK's: TWUploadPhoto (file type 6, format 0) and
// TWUploadSound (file type 7, format 1), whose only task is their description, and the two result
// records the app reads from the server's answers (THUploadPicInfoResp, THUploadSoundInfoResp).

#include <cstdint>
#include <optional>
#include <string>

#include "upload/KSUploadModule2/Model/KSUploadPacket.h"

namespace TWU {
struct TWUploadPicReq;
struct TWUploadSoundReq;
}  // namespace TWU

class TWUploadPhoto : public KSUploadPacket {
 public:
  static constexpr int32_t kFileType = 6;
  TWUploadPhoto() { fileType = kFileType; fileFmt = 0; }

  std::optional<std::string> sPicTitle;
  std::optional<std::string> sPicDesc;
  std::optional<std::string> sAlbumID;
  int64_t batchId = 0;
  int32_t eFileType = 0;
  int32_t ePicUseType = 0;
  std::optional<std::string> sPicPath;
  int32_t iPicWidth = 0;
  int32_t iPicHeight = 0;

  // Copies the properties into the description record (a missing text stays empty).
  void initUploadTHPicInfo(TWU::TWUploadPicReq& info) const;
  platform::Data generateDescription() override;
  std::string name() const override { return "TWUploadPhoto"; }
  std::string appidName() const override { return "TWUploadPhoto"; }
};

class TWUploadSound : public KSUploadPacket {
 public:
  static constexpr int32_t kFileType = 7;
  static constexpr int32_t kFormatAmr = 1;
  TWUploadSound() { fileType = kFileType; fileFmt = 1; }

  int32_t iSecondUp = 0;  // the clip's length in seconds
  int32_t eFormat = 0;    // 1: AMR

  void initUploadTHSoundInfo(TWU::TWUploadSoundReq& info) const;
  platform::Data generateDescription() override;
  std::string name() const override { return "TWUploadSound"; }
  std::string appidName() const override { return "TWUploadSound"; }
};

// What an upload of the app's kinds answered; a picture or a voice clip.
class THUploadInfoResp {
 public:
  virtual ~THUploadInfoResp() = default;
};

class THUploadPicInfoResp : public THUploadInfoResp {
 public:
  // Absent when the answer had no URL (or an empty one); the thumbnail is the URL plus "100".
  std::optional<std::string> sUrl;
  std::optional<std::string> sThumbnailUrl;
  std::optional<std::string> sPhotoId;
  std::optional<std::string> sAlbumId;
  int32_t iWidth = 0;
  int32_t iHeight = 0;
  std::optional<std::string> sName;
  int32_t iUploadTs = 0;
  int32_t ePicType = 0;
};

class THUploadSoundInfoResp : public THUploadInfoResp {
 public:
  std::optional<std::string> sId;
  std::optional<std::string> sUrl;  // never filled: voice messages travel with their id
};
