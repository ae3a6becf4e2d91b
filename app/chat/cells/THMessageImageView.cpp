/*
 * Shows a message's picture inside a 5-point inset, with a spinner that runs until an image
 * arrives. setImageUrl starts a resource request through a proxy that holds the view only weakly.
 * The manager's callbacks come back here and are ignored unless their URL is the current one. They
 * end in a still image, an animation or the failed picture. A new image, animation or URL clears
 * the refused mark that showRefused sets.
 */
#include "app/chat/cells/THMessageImageView.h"

#include <algorithm>

#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "app/chat/cells/THResourceRequestProxy.h"
#include "app/chat/cells/THSpinnerView.h"
#include "app/chat/parser/THPictureBounds.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

THMessageImageView::THMessageImageView() : platform::View(platform::Rect(0, 0, 100, 100)) {
  imageView = std::make_shared<platform::ImageView>(bounds());
  loadingIndicator = std::make_shared<THSpinnerView>(platform::Rect(40, 40, 20, 20));
  loadingIndicator->startAnimating();
  addSubview(imageView);
  addSubview(loadingIndicator);
}

void THMessageImageView::setSize(platform::Size size) {
  setFrame(platform::Rect(frame().origin, size));
  // A 5-point inset on each side: a 180 × 120 view gives a 170 × 110 picture at (5, 5), and a side
  // under 10 is clamped to 0.
  imageView->setFrame(platform::Rect(5, 5, std::max(0.0, size.width - 10), std::max(0.0, size.height - 10)));
  loadingIndicator->setCenter(platform::Point{size.width / 2, size.height / 2});
}

void THMessageImageView::setImageUrl(const std::optional<std::string>& url) {
  // Setting the same URL again keeps the running request and the image already shown.
  if (url == requestImageUrl_) return;
  auto manager = SLResourceManager::sharedManager();
  // The previous request's delegate is detached before the URL changes; the URL check in the
  // callbacks also drops any answer for an old URL.
  if (requestImageUrl_ && proxy_) manager->removeRequestDelegate(proxy_, *requestImageUrl_);
  requestImageUrl_ = url;
  // The old picture is cleared at once and the spinner shows; a null URL, or one that is not http
  // or https, stays that way with no request made.
  setImage(nullptr);
  if (!url) return;
  const auto parsed = platform::URL::parse(*url);
  if (!parsed || !parsed->isHTTP()) return;
  auto self = std::dynamic_pointer_cast<THMessageImageView>(weak_from_this().lock());
  proxy_ = std::make_shared<THResourceRequestProxy>(std::weak_ptr<SLResourceManagerDelegate>(self));
  manager->requestResourceWithUrl(*url, proxy_);
}

void THMessageImageView::showRefused() {
  setImage(platform::Image::imageNamed(kFailedImage));
  refused_ = true;
}

void THMessageImageView::setImage(const std::shared_ptr<platform::Image>& image) {
  refused_ = false;
  // Stops and empties any animation first, so a still image never sits under running frames.
  imageView->stopAnimating();
  imageView->setAnimationImages({});
  imageView->setImage(image);
  if (image) {
    loadingIndicator->stopAnimating();
    loadingIndicator->setHidden(true);
  } else {
    loadingIndicator->setHidden(false);
    loadingIndicator->startAnimating();
  }
}

void THMessageImageView::setImages(const std::vector<std::shared_ptr<platform::Image>>& images, double duration) {
  refused_ = false;
  // The still image is cleared so the frames show; an empty frame list keeps the spinner running.
  imageView->setImage(nullptr);
  imageView->setAnimationImages(images);
  imageView->setAnimationDuration(duration);
  if (!images.empty()) {
    loadingIndicator->stopAnimating();
    loadingIndicator->setHidden(true);
  } else {
    loadingIndicator->setHidden(false);
    loadingIndicator->startAnimating();
  }
  imageView->startAnimating();
}

THMessageImageView::Frames THMessageImageView::framesWithData(const platform::Data& data, int64_t maxDecodedBytes) {
  Frames frames;
  bool cut = false;
  // The source sets cut when decoding would go past maxDecodedBytes; then only the first frame is
  // kept and no duration is summed.
  auto source = platform::ImageSource::createWithData(data, nullptr, maxDecodedBytes, cut);
  if (!source || source->count() == 0) return frames;
  if (cut) {
    frames.images.push_back(source->imageAtIndex(0));
    frames.cut = true;
    return frames;
  }
  for (size_t i = 0; i < source->count(); ++i) {
    frames.images.push_back(source->imageAtIndex(i));
    // The animation's duration is the sum of each frame's unclamped delay.
    frames.duration += source->unclampedDelayTimeAtIndex(i);
  }
  return frames;
}

bool THMessageImageView::managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) {
  if (requestImageUrl_ && url == *requestImageUrl_) showRefused();
  // Answers true for every URL, whether it matches or not.
  return true;
}

bool THMessageImageView::managerDidResourceLoaded(SLResourceManager& manager, const std::shared_ptr<SLResource>& res) {
  (void)manager;
  // A resource for another or an older URL is ignored.
  if (!res || !requestImageUrl_ || res->url != *requestImageUrl_) return true;
  // Bytes that came and are refused (none at all included) do not change on a second look: the
  // failed picture shows instead of a spinner that waits for nothing.
  if (res->data.empty()) {
    showRefused();
    return true;
  }
  if (!isAnimationImage) {
    // A still picture is decoded through THPictureBounds, which may refuse it; a refusal shows the
    // failed picture.
    if (auto image = THPictureBounds::imageWithUrl(res->url, res->data)) {
      setImage(image);
    } else {
      showRefused();
    }
    return true;
  }
  // An animation is bounded by its frame size too.
  if (!THPictureBounds::accepts(res->data)) {
    showRefused();
    return true;
  }
  Frames frames = framesWithData(res->data);
  if (frames.images.empty()) {
    showRefused();
  } else if (frames.cut) {
    // When decoding was cut short, the first frame is shown as a still image instead of an
    // animation.
    setImage(frames.images.front());
  } else {
    setImages(frames.images, frames.duration);
  }
  return true;
}
