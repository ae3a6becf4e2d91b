#pragma once
// A file: its extension and its bytes. Values are empty when not set.

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "share/PYMediaObject.h"

class PYFileObject : public PYMediaObject {
 public:
  // A new empty object.
  static std::shared_ptr<PYFileObject> object() { return std::make_shared<PYFileObject>(); }

  const std::string& fileExtension() const { return fileExtension_; }
  void setFileExtension(std::string fileExtension) { fileExtension_ = std::move(fileExtension); }
  const platform::Data& fileData() const { return fileData_; }
  void setFileData(platform::Data fileData) { fileData_ = std::move(fileData); }

 private:
  std::string fileExtension_;
  platform::Data fileData_;
};
