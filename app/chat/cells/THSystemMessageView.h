#pragma once
// THSystemMessageView: the content of a poke or a quick reply, without bubble: a 50-point picture
// on the sender's side and a label beside it. The poke's picture can come from an address (the
// partner's poke picture): only http and https addresses are asked of the resource cache; until
// (or unless) it arrives, the named default picture shows. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "platform/ui/View.h"

namespace platform {
class Image;
class ImageView;
class Label;
}  // namespace platform

class THResourceRequestProxy;

class THSystemMessageView : public platform::View, public SLResourceManagerDelegate {
 public:
  static constexpr const char* kInterfaceFile = "THSystemMessageView";
  static constexpr double kWidth = 200, kHeight = 50;
  static constexpr double kPictureSide = 50;

  // The view as its interface file lays it out (200 × 50).
  THSystemMessageView();

  std::shared_ptr<platform::ImageView> imageView;
  std::shared_ptr<platform::Label> label;
  const std::optional<std::string>& requestImageUrl() const { return requestImageUrl_; }

  void setIsOwner(bool owner);
  void setImageUrl(const std::optional<std::string>& url, const std::optional<std::string>& defaultImage);
  void setImage(const std::shared_ptr<platform::Image>& image);

  // SLResourceManagerDelegate
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;

 private:
  std::optional<std::string> requestImageUrl_;
  std::shared_ptr<THResourceRequestProxy> proxy_;
};
