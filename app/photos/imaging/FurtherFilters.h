/*
 * Declares further filter classes through two macros that differ only in which hook they override.
 * The first macro's classes supply createImageBase, so the base createImage and createThumbnail
 * both reach one recipe. The second macro's classes replace createImage alone, so their
 * createThumbnail falls to the base createImageBase, which hands back its input. Both macros are
 * undefined right after use, so including files never see them.
 */
#pragma once
// The further filters: complete filters with fixed recipes that the group does not offer.

#include "app/photos/imaging/ImageFilter.h"

namespace photos {

// Classes from this macro hold no fields and override three virtuals; createImage and
// createThumbnail stay the base ones and reach this recipe with forThumb false and true.
#define TWYN_PHOTOS_FURTHER_FILTER(Class)                                   \
  class Class : public ImageFilter {                                        \
   public:                                                                  \
    ImagePtr createImageBase(const ImagePtr& image, bool forThumb) override; \
    ImagePtr getExampleImage() override;                                    \
    std::string getFilterName() override;                                   \
  };
// These run their recipe in createImage itself; their thumbnails are the input unchanged.
#define TWYN_PHOTOS_FULL_ONLY_FILTER(Class)             \
  class Class : public ImageFilter {                    \
   public:                                              \
    ImagePtr createImage(const ImagePtr& image) override; \
    ImagePtr getExampleImage() override;                \
    std::string getFilterName() override;               \
  };

// The macro a class is declared with decides its thumbnail: ImageFilterMoSha, ImageFilterNew,
// ImageFilterOil and ImageFilterYuanzhubi use the second one, so their thumbnails skip the recipe.
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterBW)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterCoffee)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterCoffeeNew)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterColor)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterCrayon)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterCurve1)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterCurve2)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterDream)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterDusk)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterEnhance)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterFall)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterFilmNew)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterFishEye)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterGray)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterInstant)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterLomoNew)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterMemory)
TWYN_PHOTOS_FULL_ONLY_FILTER(ImageFilterMoSha)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterMovie)
TWYN_PHOTOS_FULL_ONLY_FILTER(ImageFilterNew)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterNuowei)
TWYN_PHOTOS_FULL_ONLY_FILTER(ImageFilterOil)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterOldTV)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterPink)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterSnow)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterStar)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterSumiao)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterSunShine)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterTiltShift)
TWYN_PHOTOS_FURTHER_FILTER(ImageFilterXuanCai)
TWYN_PHOTOS_FULL_ONLY_FILTER(ImageFilterYuanzhubi)

#undef TWYN_PHOTOS_FURTHER_FILTER
#undef TWYN_PHOTOS_FULL_ONLY_FILTER

// The per-row blend weight of the tilt-shift: 0 within H / 6 of the middle row, rising to 1.
float tiltShiftWeight(int y, int height);

}  // namespace photos
