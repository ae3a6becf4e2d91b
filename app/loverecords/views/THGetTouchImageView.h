#pragma once
// THGetTouchImageView: an image view that shows one picture described by a THPreViewInfoObj and
// reports taps. A readable local file is shown at once and nothing is downloaded; otherwise the
// small and the full address are asked of the resource cache (only http and https addresses, under
// the cache's own keys); a small picture never replaces one already shown. An animated GIF plays
// its frames when isDynamicShow is set (and a GIF is never "tapped"). Cells use the asynchronous
// thumbnail path, which goes through THImageCache and drops answers meant for an earlier load of
// the view (each load has its own number). Bytes that came and were refused (none at all, more
// than kMaxPictureBytes, or no picture the decoder reads) are final: THImageCache notes the address,
// the delegate hears a failure (imageViewLoadImageOver NO) and the address is not fetched again
// while the note lasts. The view is not kept alive by the cache: answers after it left the screen
// reach nobody. Main thread, except where the cache asks for the thumbnail on its own queue.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/photos/previewer/THPreViewInfoObj.h"
#include "platform/foundation/Data.h"
#include "platform/ui/ImageView.h"

namespace platform {
class ImageSource;
}

class THGetTouchImageView;
class THGetTouchImageLoader;

// What a touchable view tells; every call is optional.
class THGetTouchImageDelegate {
 public:
  virtual ~THGetTouchImageDelegate() = default;
  virtual void touchImageClicked(THGetTouchImageView& view) { (void)view; }
  // success, and the loaded picture's size (zero on failure).
  virtual void imageViewLoadImageOver(THGetTouchImageView& view, bool success, platform::Size size) {
    (void)view, (void)success, (void)size;
  }
  virtual void beforeSetImage(THGetTouchImageView& view, const std::shared_ptr<platform::Image>& image) {
    (void)view, (void)image;
  }
  virtual void afterSetImage(THGetTouchImageView& view, const std::shared_ptr<platform::Image>& image) {
    (void)view, (void)image;
  }
};

// The frames of an animated picture and their summed delay.
struct THGifFrames {
  std::vector<std::shared_ptr<platform::Image>> frames;
  double animationTime = 0;
};

class THGetTouchImageView : public platform::ImageView {
 public:
  // The side of the box a local picture is fitted into.
  static constexpr double kLocalFitSide = 75;
  // Bytes of a file or download read here; the decoder bounds the pixels and an animation's frames.
  static constexpr size_t kMaxPictureBytes = 16 * 1024 * 1024;

  THGetTouchImageView();
  explicit THGetTouchImageView(const platform::Rect& frame);
  ~THGetTouchImageView() override;

  const std::shared_ptr<THPreViewInfoObj>& imgInfo() const { return imgInfo_; }
  // Another picture: the view stops waiting for the earlier one's downloads.
  void setImgInfo(std::shared_ptr<THPreViewInfoObj> info);
  bool isDynamicShow() const { return isDynamicShow_; }
  void setIsDynamicShow(bool v) { isDynamicShow_ = v; }
  const std::optional<platform::Data>& originImgData() const { return originImgData_; }
  std::shared_ptr<THGetTouchImageDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<THGetTouchImageDelegate>& d) { delegate_ = d; }

  void willMoveToSuperview(platform::View* newSuperview) override;
  void removeFromSuperview() override;

  void clickImageView();
  void loadImageData();
  // The thumbnail path of cells: `width` then `height` of the thumbnail.
  void asynLoadImageDatawithHeight(int32_t width, int32_t height);
  void setGifImages(std::vector<std::shared_ptr<platform::Image>> frames, double duration);
  // The frames the decoder keeps within its budget (an animation past it keeps its first frames);
  // nothing for data that is not a picture.
  static std::optional<THGifFrames> paraseGifData(const platform::Data& data);

  // The resource cache's answers (through the view's loader).
  void resourceLoaded(const std::string& url, const platform::Data& data);
  void resourceFailed(const std::string& url);
  // The thumbnail of the latest asynchronous load, made from the bytes of `url`.
  void thumbnailArrived(const std::shared_ptr<platform::Image>& image, const std::string& url);
  // The cached bytes of the latest load's address were refused: the delegate hears a failure.
  void thumbnailRefused(const std::string& url);

  // Whether a picture (still or animated) is shown.
  bool isShowingPicture() const { return showing_; }

 private:
  void setUp();
  // The picture (null when the data is none), decoded once: with `frames`, every frame the
  // decoder keeps goes to `gif` and the picture is the first.
  static std::shared_ptr<platform::Image> decodePicture(const platform::Data& data, bool frames,
                                                        std::optional<THGifFrames>& gif);
  static THGifFrames framesOf(const platform::ImageSource& source);
  void show(const std::shared_ptr<platform::Image>& image);
  void request(const std::optional<std::string>& url);
  void withdrawRequests();

  std::shared_ptr<THPreViewInfoObj> imgInfo_;
  bool isDynamicShow_ = false;
  std::optional<platform::Data> originImgData_;
  std::weak_ptr<THGetTouchImageDelegate> delegate_;
  std::shared_ptr<THGetTouchImageLoader> loader_;
  std::shared_ptr<platform::View> tapButton_;
  bool showing_ = false;
};
