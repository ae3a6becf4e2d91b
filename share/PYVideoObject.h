#pragma once
// A video, by its addresses (normal and low bandwidth). Values are empty when not set.

#include <memory>
#include <string>

#include "share/PYMediaObject.h"

class PYVideoObject : public PYMediaObject {
 public:
  // A new empty object.
  static std::shared_ptr<PYVideoObject> object() { return std::make_shared<PYVideoObject>(); }

  const std::string& videoUrl() const { return videoUrl_; }
  void setVideoUrl(std::string videoUrl) { videoUrl_ = std::move(videoUrl); }
  const std::string& videoLowBandUrl() const { return videoLowBandUrl_; }
  void setVideoLowBandUrl(std::string videoLowBandUrl) { videoLowBandUrl_ = std::move(videoLowBandUrl); }

 private:
  std::string videoUrl_;
  std::string videoLowBandUrl_;
};
