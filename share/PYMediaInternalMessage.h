/*
 * Holds one media message as flat values: title, description, thumbnail and payload bytes, a tag
 * name, a numeric object type, four media addresses, extra information and a file extension. Each
 * field is set and read on its own, with no check that the fields agree with each other or with
 * the object type. Setters take their argument by value and move it in, so a caller passing a
 * temporary or a std::move'd value avoids a second copy. Unlike PYMediaMessage, no media object is
 * attached; the kind of media is told only by the objectType number.
 */
#pragma once
// A media message in the exchange record's own terms (object type number, the four addresses,
// extra information, file extension and payload), as the messaging app's show-message requests
// carry it. Values are empty when not set.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"

class PYMediaInternalMessage {
 public:
  // A new empty one.
  static std::shared_ptr<PYMediaInternalMessage> message() { return std::make_shared<PYMediaInternalMessage>(); }

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& description() const { return description_; }
  void setDescription(std::string description) { description_ = std::move(description); }
  const platform::Data& thumbData() const { return thumbData_; }
  void setThumbData(platform::Data thumbData) { thumbData_ = std::move(thumbData); }
  const std::string& mediaTagName() const { return mediaTagName_; }
  void setMediaTagName(std::string mediaTagName) { mediaTagName_ = std::move(mediaTagName); }
  // Any number is accepted and returned unchanged; this class gives no value a meaning.
  uint32_t objectType() const { return objectType_; }
  void setObjectType(uint32_t objectType) { objectType_ = objectType; }
  const std::string& mediaUrl() const { return mediaUrl_; }
  void setMediaUrl(std::string mediaUrl) { mediaUrl_ = std::move(mediaUrl); }
  const std::string& mediaLowBandUrl() const { return mediaLowBandUrl_; }
  void setMediaLowBandUrl(std::string mediaLowBandUrl) { mediaLowBandUrl_ = std::move(mediaLowBandUrl); }
  const std::string& mediaDataUrl() const { return mediaDataUrl_; }
  void setMediaDataUrl(std::string mediaDataUrl) { mediaDataUrl_ = std::move(mediaDataUrl); }
  const std::string& mediaLowBandDataUrl() const { return mediaLowBandDataUrl_; }
  void setMediaLowBandDataUrl(std::string mediaLowBandDataUrl) {
    mediaLowBandDataUrl_ = std::move(mediaLowBandDataUrl);
  }
  const std::string& extInfo() const { return extInfo_; }
  void setExtInfo(std::string extInfo) { extInfo_ = std::move(extInfo); }
  const std::string& fileExt() const { return fileExt_; }
  void setFileExt(std::string fileExt) { fileExt_ = std::move(fileExt); }
  const platform::Data& fileData() const { return fileData_; }
  void setFileData(platform::Data fileData) { fileData_ = std::move(fileData); }

 private:
  std::string title_;
  std::string description_;
  platform::Data thumbData_;
  std::string mediaTagName_;
  // Zero until set, so a message never given a type reads as type 0.
  uint32_t objectType_ = 0;
  std::string mediaUrl_;
  std::string mediaLowBandUrl_;
  std::string mediaDataUrl_;
  std::string mediaLowBandDataUrl_;
  std::string extInfo_;
  std::string fileExt_;
  // The payload bytes, kept apart from the thumbnail bytes in thumbData_.
  platform::Data fileData_;
};
