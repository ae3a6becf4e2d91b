#include "app/loverecords/views/THGetTouchImageView.h"

#include <algorithm>

#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Resource/SLResourceManagerDelegate.h"
#include "app/photos/album/THImageCache.h"
#include "app/photos/clip/ResizeCategory.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/ui/Button.h"

// The resource cache's delegate for one view: it holds the view weakly and keeps, for the cache's
// own queue, the thumbnail size and the number of the view's latest asynchronous load. Each load
// gets a number of its own (the cache's "tag" of the request), so a lookup made for an earlier
// load of a reused view is dropped, whichever address or tag the view has now.
class THGetTouchImageLoader : public SLResourceManagerDelegate {
 public:
  explicit THGetTouchImageLoader(THGetTouchImageView* view) : view_(view) {}

  bool managerDidResourceLoaded(SLResourceManager&, const std::shared_ptr<SLResource>& res) override {
    if (view_ && res) view_->resourceLoaded(res->url, res->data);
    return true;
  }
  bool managerResourceIOErrorWithUrl(SLResourceManager&, const std::string& url) override {
    if (view_) view_->resourceFailed(url);
    return true;
  }
  // A reply past what a download takes is as final as bytes the decoder refuses.
  bool managerResourceRefusedWithUrl(SLResourceManager&, const std::string& url) override {
    THImageCache::sharedCache()->markRefused(url);
    if (view_) view_->resourceFailed(url);
    return true;
  }
  std::optional<int32_t> tagFromView() override { return load.load(); }
  std::shared_ptr<platform::Image> managerImageFromResource(SLResourceManager&,
                                                            const std::shared_ptr<SLResource>& res) override {
    // Not on disk: the cache downloads it.
    if (!res) return nullptr;
    if (res->data.empty() || res->data.size() > THGetTouchImageView::kMaxPictureBytes) {
      // Bytes that came (an empty reply, or more than a picture may have) are as final as bytes
      // the decoder refuses: a download would bring them again.
      THImageCache::sharedCache()->markRefused(res->url);
      return refusedMark();
    }
    // The whole picture counts against the decoding budget until its thumbnail is made, so that
    // cells asking at once hold a few whole pictures at most.
    platform::DecodeBudget::Turn turn;
    auto image = platform::Image::imageWithData(res->data);
    if (!image) {
      // The bytes came and are no picture shown: a download would bring the same bytes, so the
      // view hears a failure instead of asking for one.
      THImageCache::sharedCache()->markRefused(res->url);
      return refusedMark();
    }
    auto thumbnail = SNSBitmapDataUtil::thumbnailFromImage(
        image, {static_cast<double>(width.load()), static_cast<double>(height.load())},
        SNSBitmapDataUtil::kThumbnailModeFill);
    if (!thumbnail) {
      // Bytes that came and give no thumbnail are as final as bytes the decoder refuses: a null
      // here would read as "nothing on disk" and the same bytes would be fetched at every showing.
      THImageCache::sharedCache()->markRefused(res->url);
      return refusedMark();
    }
    return thumbnail;
  }
  // Main thread, only for the latest load (the cache compares its number first).
  void managerSetImage(SLResourceManager&, const std::shared_ptr<platform::Image>& image) override {
    if (!view_) return;
    if (image == refusedMark()) {
      view_->thumbnailRefused(url);
    } else {
      view_->thumbnailArrived(image, url);
    }
  }
  // What managerImageFromResource answers for refused bytes (never shown).
  static const std::shared_ptr<platform::Image>& refusedMark() {
    static const std::shared_ptr<platform::Image> mark = platform::Image::imageWithPixels(1, 1, platform::Data(4, 0));
    return mark;
  }
  // The view is going: later answers reach nobody.
  void detach() { view_ = nullptr; }

  // The latest asynchronous load: its number (any thread) and its address (main thread only).
  std::atomic<int32_t> load{0};
  std::string url;
  std::atomic<int32_t> width{0};
  std::atomic<int32_t> height{0};

 private:
  THGetTouchImageView* view_;  // main thread only; cleared before the view goes
};

namespace {

// Only addresses the cache may fetch: http and https.
bool touchImageFetchable(const std::optional<std::string>& url) {
  if (!url || url->empty()) return false;
  auto parsed = platform::URL::parse(*url);
  return parsed && parsed->isHTTP();
}

}  // namespace

THGetTouchImageView::THGetTouchImageView() {
  setUp();
}

THGetTouchImageView::THGetTouchImageView(const platform::Rect& frame) : platform::ImageView(frame) {
  setUp();
}

THGetTouchImageView::~THGetTouchImageView() {
  if (loader_) {
    loader_->detach();
    withdrawRequests();
  }
}

void THGetTouchImageView::setUp() {
  setUserInteractionEnabled(true);
  setContentMode(platform::ViewContentMode::ScaleAspectFill);
  setClipsToBounds(true);
  loader_ = std::make_shared<THGetTouchImageLoader>(this);
}

void THGetTouchImageView::willMoveToSuperview(platform::View* newSuperview) {
  platform::ImageView::willMoveToSuperview(newSuperview);
  if (!newSuperview || tapButton_) return;
  auto button = std::make_shared<platform::Button>(platform::Rect{0, 0, bounds().size.width, bounds().size.height});
  button->setBackgroundColor(platform::Color::clear());
  button->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight);
  button->addTarget(
      this, [this](const std::shared_ptr<platform::Control>&) { clickImageView(); },
      platform::ControlEvents::TouchUpInside);
  tapButton_ = button;
  addSubview(button);
}

void THGetTouchImageView::setImgInfo(std::shared_ptr<THPreViewInfoObj> info) {
  if (info != imgInfo_) withdrawRequests();
  imgInfo_ = std::move(info);
}

void THGetTouchImageView::withdrawRequests() {
  if (!imgInfo_ || !loader_) return;
  auto cache = SLResourceManager::sharedManager();
  for (const auto& url : {imgInfo_->smallImgUrlStr(), imgInfo_->imgeUrlStr()}) {
    if (url) cache->removeRequestDelegate(loader_, *url);
  }
}

void THGetTouchImageView::removeFromSuperview() {
  delegate_.reset();
  originImgData_.reset();
  withdrawRequests();
  imgInfo_.reset();
  platform::ImageView::removeFromSuperview();
}

void THGetTouchImageView::clickImageView() {
  if (imgInfo_ && imgInfo_->isGif()) return;
  if (auto d = delegate()) d->touchImageClicked(*this);
}

void THGetTouchImageView::show(const std::shared_ptr<platform::Image>& image) {
  if (!image) return;
  stopAnimating();
  setAnimationImages({});
  setImage(image);
  showing_ = true;
}

void THGetTouchImageView::request(const std::optional<std::string>& url) {
  if (!touchImageFetchable(url)) return;
  // Bytes refused once are refused again: the failure is told without reading them.
  if (THImageCache::sharedCache()->isRefused(*url)) {
    resourceFailed(*url);
    return;
  }
  auto cache = SLResourceManager::sharedManager();
  // Already waiting for this address's download (the view came back to it): one answer is enough.
  const auto waiting = cache->waitingDelegates(*url);
  if (std::find(waiting.begin(), waiting.end(), loader_) != waiting.end()) return;
  cache->requestResourceWithUrl(*url, loader_);
}

void THGetTouchImageView::loadImageData() {
  if (!imgInfo_) return;
  if (auto local = imgInfo_->localUrlStr(); local && !local->empty()) {
    auto bytes = THImageLocalFileManager::shareImageFileManager().imageDataByPath(*local);
    std::optional<THGifFrames> gif;
    auto picture = bytes ? decodePicture(*bytes, imgInfo_->isGif() && isDynamicShow_, gif) : nullptr;
    if (picture) {
      originImgData_ = std::move(bytes);
      if (auto d = delegate()) d->imageViewLoadImageOver(*this, true, picture->size());
      auto fitted = ResizeCategory::resizedImageToFitInSize(*picture, {kLocalFitSide, kLocalFitSide}, false);
      if (gif && !gif->frames.empty()) {
        setGifImages(std::move(gif->frames), gif->animationTime);
      } else {
        show(fitted ? fitted : picture);
      }
      setBackgroundColor(platform::Color::clear());
      return;
    }
  }
  request(imgInfo_->smallImgUrlStr());
  request(imgInfo_->imgeUrlStr());
}

void THGetTouchImageView::resourceLoaded(const std::string& url, const platform::Data& data) {
  // A download of an address the view no longer shows (a reused cell) is not this picture's.
  if (!imgInfo_ || (imgInfo_->imgeUrlStr() != url && imgInfo_->smallImgUrlStr() != url)) return;
  const bool moving = imgInfo_->isGif() && isDynamicShow_;
  std::optional<THGifFrames> gif;
  auto picture = decodePicture(data, moving, gif);
  if (!picture) {
    // Bytes that came and are refused (none at all included) stay refused: noted, so that the
    // address is not fetched again for this picture.
    THImageCache::sharedCache()->markRefused(url);
    resourceFailed(url);
    return;
  }
  originImgData_ = data;
  auto d = delegate();
  if (d) d->imageViewLoadImageOver(*this, true, picture->size());
  if (d) d->beforeSetImage(*this, picture);
  const bool isSmall = imgInfo_->smallImgUrlStr() == url && imgInfo_->imgeUrlStr() != url;
  if (moving) {
    const bool any = gif && !gif->frames.empty();
    if (any && (!isSmall || !showing_)) setGifImages(std::move(gif->frames), gif->animationTime);
  } else if (!isSmall || !showing_) {
    // A small picture never replaces the full one.
    show(picture);
  }
  if ((d = delegate())) d->afterSetImage(*this, picture);
  setBackgroundColor(platform::Color::clear());
}

void THGetTouchImageView::resourceFailed(const std::string& url) {
  // A failure of an address the view no longer shows (a reused cell) is not this picture's.
  if (!imgInfo_ || (imgInfo_->imgeUrlStr() != url && imgInfo_->smallImgUrlStr() != url)) return;
  if (auto d = delegate()) d->imageViewLoadImageOver(*this, false, {0, 0});
}

void THGetTouchImageView::asynLoadImageDatawithHeight(int32_t width, int32_t height) {
  // A new load: whatever an earlier one still brings is not for this view any more. The number
  // wraps after 2^32 loads, long after the earlier ones have ended.
  const int32_t load = static_cast<int32_t>(static_cast<uint32_t>(loader_->load.load()) + 1);
  loader_->load = load;
  // Nor does the view wait for the earlier load's download any more: back on the same address it
  // waits once, and hears its answer once.
  if (!loader_->url.empty()) SLResourceManager::sharedManager()->removeRequestDelegate(loader_, loader_->url);
  loader_->url.clear();
  if (!imgInfo_) return;
  loader_->width = width;
  loader_->height = height;
  const auto& url = imgInfo_->imgeUrlStr();
  if (!url) return;
  loader_->url = *url;
  if (auto cached = THImageCache::sharedCache()->imageFromCacheUseUrl(*url)) {
    show(cached);
    return;
  }
  if (THImageCache::sharedCache()->isRefused(*url)) {
    resourceFailed(*url);
    return;
  }
  if (!touchImageFetchable(url)) return;
  SLResourceManager::sharedManager()->asyncRequestResourceWithUrl(*url, load, loader_);
}

void THGetTouchImageView::thumbnailRefused(const std::string& url) {
  resourceFailed(url);
}

void THGetTouchImageView::thumbnailArrived(const std::shared_ptr<platform::Image>& image, const std::string& url) {
  if (!image || url.empty()) return;
  // Kept under the address it was made from; shown only while the view still shows that address.
  THImageCache::sharedCache()->addImageIntoCache(image, url);
  if (!imgInfo_ || imgInfo_->imgeUrlStr() != url) return;
  if (!isAnimating()) show(image);
  setBackgroundColor(platform::Color::clear());
}

std::shared_ptr<platform::Image> THGetTouchImageView::decodePicture(const platform::Data& data, bool frames,
                                                                    std::optional<THGifFrames>& gif) {
  gif.reset();
  if (data.empty() || data.size() > kMaxPictureBytes) return nullptr;
  if (!frames) return platform::Image::imageWithData(data);
  auto source = platform::ImageSource::createWithData(data);
  if (!source || source->count() == 0) return nullptr;
  gif = framesOf(*source);
  // The still picture is the first frame with the file's orientation, sharing the frame's pixels.
  return platform::Image::imageWithImage(*source->imageAtIndex(0), 1, source->orientation());
}

std::optional<THGifFrames> THGetTouchImageView::paraseGifData(const platform::Data& data) {
  if (data.empty() || data.size() > kMaxPictureBytes) return std::nullopt;
  auto source = platform::ImageSource::createWithData(data);
  if (!source) return std::nullopt;
  return framesOf(*source);
}

THGifFrames THGetTouchImageView::framesOf(const platform::ImageSource& source) {
  THGifFrames out;
  for (size_t i = 0; i < source.count(); ++i) {
    auto frame = source.imageAtIndex(i);
    if (!frame) continue;
    out.frames.push_back(std::move(frame));
    out.animationTime += source.unclampedDelayTimeAtIndex(i);
  }
  return out;
}

void THGetTouchImageView::setGifImages(std::vector<std::shared_ptr<platform::Image>> frames, double duration) {
  setAnimationImages(std::move(frames));
  setAnimationDuration(duration);
  startAnimating();
  showing_ = true;
}
