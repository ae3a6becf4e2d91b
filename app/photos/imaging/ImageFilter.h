#pragma once
// Photo filters: each turns a picture into a new one of the same pixel size. ImageFilter is the
// base (it returns the input as it is); the filters of the group override its recipe.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/photos/imaging/Imaging.h"

namespace photos {

class ImageFilter {
 public:
  virtual ~ImageFilter() = default;
  // createImageBase with forThumb false / true; nil in, nil out.
  virtual ImagePtr createImage(const ImagePtr& image);
  virtual ImagePtr createThumbnail(const ImagePtr& image);
  // Runs the recipe; thumbnails switch the recipe's by-path art to its "_thumb" files.
  virtual ImagePtr createImageBase(const ImagePtr& image, bool forThumb);
  // The filter's button picture; nil for the base.
  virtual ImagePtr getExampleImage();
  // The filter's name key ("unknown" for the base); names are shown as their keys.
  virtual std::string getFilterName();
  // True when the filter's picture is its input itself: it takes a picture of any size, and what
  // a screen keeps of it is drawn from the picture, never from a copy reduced for the other filters.
  virtual bool returnsItsInput() const { return false; }
};

// A filter that returns its input itself from createImage and createThumbnail.
class ImageFilterOrigin : public ImageFilter {
 public:
  ImagePtr createImage(const ImagePtr& image) override { return image; }
  ImagePtr createThumbnail(const ImagePtr& image) override { return image; }
  ImagePtr getExampleImage() override;
  std::string getFilterName() override { return "Show Original"; }
  bool returnsItsInput() const override { return true; }
};

#define TWYN_PHOTOS_FILTER(Class)                                           \
  class Class : public ImageFilter {                                        \
   public:                                                                  \
    ImagePtr createImageBase(const ImagePtr& image, bool forThumb) override; \
    ImagePtr getExampleImage() override;                                    \
    std::string getFilterName() override;                                   \
  };

// The group.
TWYN_PHOTOS_FILTER(ImageFilterLomo)
TWYN_PHOTOS_FILTER(ImageFilterRetro)
TWYN_PHOTOS_FILTER(ImageFilterCurve3)
TWYN_PHOTOS_FILTER(ImageFilterHDR)
TWYN_PHOTOS_FILTER(ImageFilterDiana)
TWYN_PHOTOS_FILTER(ImageFilterNewSunShine)
TWYN_PHOTOS_FILTER(ImageFilterBibble)
TWYN_PHOTOS_FILTER(ImageFilterFilm)
TWYN_PHOTOS_FILTER(ImageFilterPostCard)
TWYN_PHOTOS_FILTER(ImageFilterOldpic)
TWYN_PHOTOS_FILTER(ImageFilterGlass)

#undef TWYN_PHOTOS_FILTER

// The one HDR mix of a channel value a with its blurred inverted grey m.
uint8_t hdrMix(int a, int m);

// The process-wide filter group offered by the filter screen.
class ImageFilterManager {
 public:
  static ImageFilterManager& instance();

  // Makes group `tab` current when it exists; records the tab in every case.
  void switchFilter(int tab);
  int getFilterCount() const;
  // Null outside 0..count − 1 of the current group.
  std::shared_ptr<ImageFilter> getFilter(int index) const;
  ImagePtr createImage(const ImagePtr& image, int withFilter) const;
  // The filter's button, or "filter_buttons_origin.png" when there is no such filter.
  ImagePtr getFilterExample(int index) const;
  std::optional<std::string> getFilterName(int index) const;
  int getFilterIndexByName(const std::string& name) const;
  const std::vector<std::shared_ptr<ImageFilter>>* getFiltersBelongs(int tab) const;
  int selectedTab() const;
  void setSelectedTab(int tab);

  // Back to the state after construction (tests).
  void resetForTesting();

  ImageFilterManager();

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::shared_ptr<ImageFilter>>> m_allFilters;
  int m_curFilters = -1;  // index into m_allFilters, -1 until switchFilter
  int selectedTab_ = 0;
};

}  // namespace photos
