/*
 * Builds one grid row of four tappable thumbnail views and points each at a photo's small address.
 * The views call back into the cell, which maps taps to list indices for its delegate and puts
 * loaded pictures into THImageCache.
 */
#include "app/photos/albumscreen/THAlbumCell.h"

#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "app/photos/album/THImageCache.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

THAlbumCell::THAlbumCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame(platform::Rect(0, 0, 320, kRowHeight));
  setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  for (int32_t c = 0; c < kPhotosPerRow; ++c) {
    // Columns sit 79 apart from x 4 (4, 83, 162, 241), each 75 square, and stay hidden until a row
    // is laid out.
    images_[c] = std::make_shared<THGetTouchImageView>(platform::Rect(4 + 79 * c, 2, kThumbSide, kThumbSide));
    images_[c]->setHidden(true);
    contentView()->addSubview(images_[c]);
  }
}

void THAlbumCell::layoutPhotosWithArray(const std::vector<std::shared_ptr<THAlbumPhotos>>& photos, int32_t row,
                                        int32_t number) {
  for (int32_t c = 0; c < kPhotosPerRow; ++c) {
    const auto& view = images_[c];
    // Row 2, column 1 gives index 9 and tag 10010; touchImageClicked subtracts kFirstTag to get 9
    // back.
    const size_t index = static_cast<size_t>(kPhotosPerRow) * static_cast<size_t>(row) + static_cast<size_t>(c);
    if (c >= number || index >= photos.size()) {
      view->setHidden(true);
      continue;
    }
    // shared_from_this needs the cell to be held by a std::shared_ptr.
    view->setDelegate(std::static_pointer_cast<THAlbumCell>(shared_from_this()));
    view->setTag(kFirstTag + static_cast<int64_t>(index));
    auto info = std::make_shared<THPreViewInfoObj>();
    info->setImgeUrlStr(photos[index]->smallurl());
    view->setImgInfo(std::move(info));
    view->setHidden(false);
    view->setBackgroundColor(platform::Color::hex(kEmptyColour));
    // The loading picture shows until the asynchronous load at 75 × 75 ends in
    // imageViewLoadImageOver.
    view->setImage(platform::Image::imageNamed(kLoadingImage));
    view->asynLoadImageDatawithHeight(static_cast<int32_t>(kThumbSide), static_cast<int32_t>(kThumbSide));
  }
}

void THAlbumCell::touchImageClicked(THGetTouchImageView& view) {
  if (auto d = mAlbumDelegate_.lock()) d->clickPhotowithIndex(static_cast<int32_t>(view.tag() - kFirstTag));
}

void THAlbumCell::imageViewLoadImageOver(THGetTouchImageView& view, bool success, platform::Size) {
  if (!success) view.setImage(platform::Image::imageNamed(kFailedImage));
}

void THAlbumCell::beforeSetImage(THGetTouchImageView& view, const std::shared_ptr<platform::Image>& image) {
  const auto& info = view.imgInfo();
  // Only views whose info carries an image id cache a 75 × 75 thumbnail under it;
  // layoutPhotosWithArray sets just the address, so its views stop here.
  if (!info || !info->imageIDStr() || !image) return;
  if (auto thumb = SNSBitmapDataUtil::thumbnailFromImage(image, platform::Size{kThumbSide, kThumbSide}, 0)) {
    THImageCache::sharedCache()->addImageIntoCache(thumb, *info->imageIDStr());
  }
}

void THAlbumCell::afterSetImage(THGetTouchImageView& view, const std::shared_ptr<platform::Image>& image) {
  const auto& info = view.imgInfo();
  if (!info || !info->imgeUrlStr() || !image) return;
  // The view's own picture is preferred, falling back to the one handed in, and is stored under
  // the view's address.
  THImageCache::sharedCache()->addImageIntoCache(view.image() ? view.image() : image, *info->imgeUrlStr());
}
