#pragma once
// THMessageImageView: a chat picture or big emoji loaded from its address through the resource
// cache: still, or (isAnimationImage) every frame of an animated picture played over the sum of
// the frames' delays. A spinner turns while the picture may still come. One request at a time:
// setting the same address again asks nothing; another address withdraws the view from the earlier
// request.
//
// Addresses come from the partner's messages: only http and https addresses are asked for (any
// other leaves the spinner), and an animation is decoded within kMaxAnimationBytes of frames,
// beyond which its first frame shows still. Bytes that arrived and are refused (none at all, past
// the chat's pixel bound, or no picture the decoder reads) are final: the spinner stops and the
// failed picture kFailedImage shows; nothing is asked again for that address. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Image;
class ImageView;
}  // namespace platform

class THResourceRequestProxy;

class THMessageImageView : public platform::View, public SLResourceManagerDelegate {
 public:
  static constexpr const char* kInterfaceFile = "THMessageImageView";
  // Decoded frames of one animated picture in a chat row: 16 MiB (frames × width × height × 4).
  static constexpr int64_t kMaxAnimationBytes = 16LL * 1024 * 1024;
  // What a refused picture shows.
  static constexpr const char* kFailedImage = "load_fail.jpg";

  // The view as its interface file lays it out: the picture filling it, the spinner centred.
  THMessageImageView();

  std::shared_ptr<platform::ImageView> imageView;
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator;
  const std::optional<std::string>& requestImageUrl() const { return requestImageUrl_; }
  bool isAnimationImage = false;

  void setImageUrl(const std::optional<std::string>& url);
  void setIsAnimation(bool animated) { isAnimationImage = animated; }
  // With an image the spinner stops and hides; nil shows it spinning.
  void setImage(const std::shared_ptr<platform::Image>& image);
  // Frames and their whole duration; an empty list counts as none (spinner).
  void setImages(const std::vector<std::shared_ptr<platform::Image>>& images, double duration);
  // Keeps the origin, sets the size (the picture and the spinner follow).
  void setSize(platform::Size size);
  // The failed picture, the spinner stopped and hidden: the bytes that came are no picture shown.
  void showRefused();
  bool isRefused() const { return refused_; }

  // SLResourceManagerDelegate
  bool managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) override;
  // A download that failed (or whose reply was refused for its size) shows the failed picture too:
  // nothing else would stop the spinner. A row drawn again for the address asks again.
  bool managerResourceIOErrorWithUrl(SLResourceManager& manager, const std::string& url) override;

  // The frames of an animated picture and their summed delays, within kMaxAnimationBytes; an
  // animation beyond it gives its first frame alone (duration 0); nothing for undecodable data.
  struct Frames {
    std::vector<std::shared_ptr<platform::Image>> images;
    double duration = 0;
    bool cut = false;
  };
  static Frames framesWithData(const platform::Data& data, int64_t maxDecodedBytes = kMaxAnimationBytes);

 private:
  std::optional<std::string> requestImageUrl_;
  std::shared_ptr<THResourceRequestProxy> proxy_;
  bool refused_ = false;
};
