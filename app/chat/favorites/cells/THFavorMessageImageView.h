#pragma once
// THFavorMessageImageView: a picture favourite's bubble: the thumbnail from the resource cache
// (a spinner while it loads, the default picture when it cannot be had) over a bubble button. A
// tap posts kRequestToViewImageNotification with the row's index.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/IndexPath.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Button;
class Image;
class ImageView;
}  // namespace platform

class THFavorMessageImageViewReceiver;

class THFavorMessageImageView : public platform::View {
 public:
  static constexpr const char* kRequestToViewImageNotification = "__THFavorMessageCellRequestToViewImage";
  static constexpr int64_t kTagPictureButton = 720;
  // The largest picture file decoded.
  static constexpr size_t kMaxPictureBytes = 8 * 1024 * 1024;

  explicit THFavorMessageImageView(const platform::Rect& frame);
  ~THFavorMessageImageView() override;
  std::string className() const override { return "THFavorMessageImageView"; }

  void setImageUrl(const std::string& url);
  void handleBtnTapped();
  void resourceLoaded(const platform::Data& data);
  void resourceFailed();
  void setIndexPath(const platform::IndexPath& path) { indexPath_ = path; }
  const std::optional<platform::IndexPath>& indexPath() const { return indexPath_; }

  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::ImageView>& defaultImage() const { return defaultImage_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
  const std::shared_ptr<platform::Button>& backgroundBtn() const { return backgroundBtn_; }

 private:
  std::shared_ptr<platform::ActivityIndicatorView> loadingIndicator_;
  std::shared_ptr<platform::ImageView> defaultImage_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::Button> backgroundBtn_;
  std::shared_ptr<THFavorMessageImageViewReceiver> receiver_;
  std::optional<platform::IndexPath> indexPath_;
};
