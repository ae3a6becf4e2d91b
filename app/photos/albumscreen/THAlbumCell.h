#pragma once
// THAlbumCell: one row of the shared album's grid: four thumbnails left to right, each a
// THGetTouchImageView tagged 10001 + 4 × row + column, asking for its "200" address at 75 × 75
// (through THImageCache). A tap tells the cell's delegate the photo's index in the album list. A
// thumbnail that fails (refused bytes, or a download that failed) shows kFailedImage in place of
// the loading picture.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/album/THAlbumDataBase.h"
#include "platform/ui/TableViewCell.h"

class THAlbumDelegate {
 public:
  virtual ~THAlbumDelegate() = default;
  virtual void clickPhotowithIndex(int32_t index) = 0;
};

class THAlbumCell : public platform::TableViewCell, public THGetTouchImageDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "CellTableIdentifier";
  static constexpr int32_t kPhotosPerRow = 4;
  static constexpr int64_t kFirstTag = 10001;
  static constexpr double kRowHeight = 79;
  static constexpr double kThumbSide = 75;
  static constexpr uint32_t kEmptyColour = 0xEDFAFB;
  static constexpr const char* kLoadingImage = "img_loading.png";
  static constexpr const char* kFailedImage = "load_fail.jpg";

  THAlbumCell();

  // Fills the row `row` with `number` (1 to 4) photos of the list; the other views hide.
  void layoutPhotosWithArray(const std::vector<std::shared_ptr<THAlbumPhotos>>& photos, int32_t row, int32_t number);

  const std::shared_ptr<THGetTouchImageView>& imageAt(size_t column) const { return images_[column]; }
  std::shared_ptr<THAlbumDelegate> albumDelegate() const { return mAlbumDelegate_.lock(); }
  void setAlbumDelegate(std::weak_ptr<THAlbumDelegate> d) { mAlbumDelegate_ = std::move(d); }

  // THGetTouchImageDelegate
  void touchImageClicked(THGetTouchImageView& view) override;
  void imageViewLoadImageOver(THGetTouchImageView& view, bool success, platform::Size size) override;
  void beforeSetImage(THGetTouchImageView& view, const std::shared_ptr<platform::Image>& image) override;
  void afterSetImage(THGetTouchImageView& view, const std::shared_ptr<platform::Image>& image) override;

 private:
  std::shared_ptr<THGetTouchImageView> images_[kPhotosPerRow];
  std::weak_ptr<THAlbumDelegate> mAlbumDelegate_;
};
