#include "app/loverecords/views/THGetTouchImageView.h"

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

// The resource cache's delegate for one view: it holds the view weakly and keeps the thumbnail
// size and tag of the last asynchronous request for the cache's own queue.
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
  std::optional<int32_t> tagFromView() override { return tag.load(); }
  std::shared_ptr<platform::Image> managerImageFromResource(SLResourceManager&,
                                                            const std::shared_ptr<SLResource>& res) override {
    if (!res || res->data.empty() || res->data.size() > THGetTouchImageView::kMaxPictureBytes) return nullptr;
    // The whole picture counts against the decoding budget until its thumbnail is made, so that
    // cells asking at once hold a few whole pictures at most.
    platform::DecodeBudget::Turn turn;
    auto image = platform::Image::imageWithData(res->data);
    if (!image) return nullptr;
    return SNSBitmapDataUtil::thumbnailFromImage(
        image, {static_cast<double>(width.load()), static_cast<double>(height.load())},
        SNSBitmapDataUtil::kThumbnailModeFill);
  }
  void managerSetImage(SLResourceManager&, const std::shared_ptr<platform::Image>& image) override {
    if (view_) view_->thumbnailArrived(image);
  }
  // The view is going: later answers reach nobody.
  void detach() { view_ = nullptr; }

  std::atomic<int32_t> tag{0};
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
  SLResourceManager::sharedManager()->requestResourceWithUrl(*url, loader_);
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
  if (!imgInfo_) return;
  const bool moving = imgInfo_->isGif() && isDynamicShow_;
  std::optional<THGifFrames> gif;
  auto picture = decodePicture(data, moving, gif);
  if (!picture) {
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

void THGetTouchImageView::resourceFailed(const std::string&) {
  if (auto d = delegate()) d->imageViewLoadImageOver(*this, false, {0, 0});
}

void THGetTouchImageView::asynLoadImageDatawithHeight(int32_t width, int32_t height) {
  if (!imgInfo_) return;
  loader_->width = width;
  loader_->height = height;
  loader_->tag = static_cast<int32_t>(tag());
  const auto& url = imgInfo_->imgeUrlStr();
  if (!url) return;
  if (auto cached = THImageCache::sharedCache()->imageFromCacheUseUrl(*url)) {
    show(cached);
    return;
  }
  if (!touchImageFetchable(url)) return;
  SLResourceManager::sharedManager()->asyncRequestResourceWithUrl(*url, static_cast<int32_t>(tag()), loader_);
}

void THGetTouchImageView::thumbnailArrived(const std::shared_ptr<platform::Image>& image) {
  if (!image) return;
  if (!isAnimating()) show(image);
  setBackgroundColor(platform::Color::clear());
  if (imgInfo_ && imgInfo_->imgeUrlStr())
    THImageCache::sharedCache()->addImageIntoCache(image, *imgInfo_->imgeUrlStr());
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
