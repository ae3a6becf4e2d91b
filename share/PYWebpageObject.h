#pragma once
// A web page, by its address. Values are empty when not set.

#include <memory>
#include <string>

#include "share/PYMediaObject.h"

class PYWebpageObject : public PYMediaObject {
 public:
  // A new empty object.
  static std::shared_ptr<PYWebpageObject> object() { return std::make_shared<PYWebpageObject>(); }

  const std::string& webpageUrl() const { return webpageUrl_; }
  void setWebpageUrl(std::string webpageUrl) { webpageUrl_ = std::move(webpageUrl); }

 private:
  std::string webpageUrl_;
};
