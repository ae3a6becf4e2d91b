#pragma once
// Data of this app that the messaging app hands back when the message is opened: an address,
// extra information and bytes. Values are empty when not set.

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "share/PYMediaObject.h"

class PYAppExtendObject : public PYMediaObject {
 public:
  // A new empty object.
  static std::shared_ptr<PYAppExtendObject> object() { return std::make_shared<PYAppExtendObject>(); }

  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const std::string& extInfo() const { return extInfo_; }
  void setExtInfo(std::string extInfo) { extInfo_ = std::move(extInfo); }
  const platform::Data& fileData() const { return fileData_; }
  void setFileData(platform::Data fileData) { fileData_ = std::move(fileData); }

 private:
  std::string url_;
  std::string extInfo_;
  platform::Data fileData_;
};
