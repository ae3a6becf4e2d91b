#pragma once
// An emoticon picture, by its bytes. Values are empty when not set.

#include <memory>

#include "platform/foundation/Data.h"
#include "share/PYMediaObject.h"

class PYEmoticonObject : public PYMediaObject {
 public:
  // A new empty object.
  static std::shared_ptr<PYEmoticonObject> object() { return std::make_shared<PYEmoticonObject>(); }

  const platform::Data& emoticonData() const { return emoticonData_; }
  void setEmoticonData(platform::Data emoticonData) { emoticonData_ = std::move(emoticonData); }

 private:
  platform::Data emoticonData_;
};
