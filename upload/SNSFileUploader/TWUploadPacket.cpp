/*
 * Turns the app's picture and voice packets into upload descriptions. generateDescription fills a
 * fresh TWU request record through the matching init method, which leaves each absent optional
 * text at the record's empty default. It then encodes the record with encodeUploadEnvelope, keyed
 * by the record's type name, which a reader must use to get the record back.
 */
#include "upload/SNSFileUploader/TWUploadPacket.h"

#include "upload/SNSFileUploader/TWUploadRecords.h"

void TWUploadPhoto::initUploadTHPicInfo(TWU::TWUploadPicReq& info) const {
  if (sPicTitle) info.sPicTitle = *sPicTitle;
  if (sPicDesc) info.sPicDesc = *sPicDesc;
  info.ePicUseType = ePicUseType;
  if (sAlbumID) info.sAlbumID = *sAlbumID;
  info.batchId = batchId;
  info.eFileType = eFileType;
  if (sPicPath) info.sPicPath = *sPicPath;
  info.iPicWidth = iPicWidth;
  info.iPicHeight = iPicHeight;
}

platform::Data TWUploadPhoto::generateDescription() {
  TWU::TWUploadPicReq info;
  initUploadTHPicInfo(info);
  // Both kinds name the function "sound".
  return encodeUploadEnvelope("sound", "TWUploadPicReq", info);
}

void TWUploadSound::initUploadTHSoundInfo(TWU::TWUploadSoundReq& info) const {
  info.eFormat = eFormat;
  info.iSecondUp = iSecondUp;
}

platform::Data TWUploadSound::generateDescription() {
  TWU::TWUploadSoundReq info;
  initUploadTHSoundInfo(info);
  return encodeUploadEnvelope("sound", "TWUploadSoundReq", info);
}
