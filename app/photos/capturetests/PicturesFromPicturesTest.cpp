// Pictures made from pictures cost what they keep: the widest and tallest pictures the decoder
// accepts (16 M pixels in one row of 16), and a square one of the same size, through the clip
// screen's crop, the fit into a record's box, the resize and the front camera's mirrored frame.
// What each grows the heap by is measured, and held to the pixels of its result and a margin,
// not to the size the whole picture would have at the result's scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "app/photos/camera/AVCamCaptureManager.h"
#include "app/photos/clip/ResizeCategory.h"
#include "app/photos/clip/SNSClipViewController.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/tests/HalfGreyPicture.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/ui/Screen.h"

namespace {

using platform::testing_heap::kMiB;

TEST(PicturesFromPictures, EachCostsWhatItKeeps) {
  platform::Screen::mainScreen()->setScale(2);
  struct Shape {
    int width, height;
  };
  const int64_t most = platform::ImageDecoder::kMaxPixels;
  for (const Shape& shape : {Shape{static_cast<int>(most / 16), 16}, Shape{16, static_cast<int>(most / 16)},
                             Shape{4096, 4096}}) {
    const std::string name = std::to_string(shape.width) + " x " + std::to_string(shape.height);
    SCOPED_TRACE(name);
    auto picture = platform::testing_pictures::halfGreyPicture(shape.width, shape.height);
    ASSERT_TRUE(picture);
    struct Step {
      const char* what;
      std::function<std::shared_ptr<platform::Image>()> make;
      bool mirrored = false;
    };
    const Step steps[] = {
        {"clip screen's crop, 560 x 560 at most",
         [&] {
           const double cw = std::min(560, shape.width), ch = std::min(560, shape.height);
           return SNSClipViewController::pickedImageWithScale(
               picture, {(shape.width - cw) / 2, (shape.height - ch) / 2, cw, ch});
         }},
        {"fit into 320 x 320 points", [&] { return ResizeCategory::resizedImageToFitInSize(*picture, {320, 320}, false); }},
        {"resize to 100 x 100 points", [&] { return SNSBitmapDataUtil::resizeImage(*picture, {100, 100}); }},
        {"album thumbnail, 75 points",
         [&] { return SNSBitmapDataUtil::thumbnailFromImage(picture, {75, 75}, SNSBitmapDataUtil::kThumbnailModeFill); }},
        {"mirrored camera frame", [&] { return AVCamCaptureManager::getFlippedFrame(*picture); }, true},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      std::shared_ptr<platform::Image> made;
      const int64_t growth = platform::testing_heap::peakGrowth([&] { made = step.make(); });
      // A frame mirrored at its own size cannot pass a bitmap's side (32,768 pixels).
      if (step.mirrored && std::max(shape.width, shape.height) > 32768) {
        EXPECT_FALSE(made);
        EXPECT_LE(growth, 4 * kMiB);
        continue;
      }
      ASSERT_TRUE(made);
      // The halves stay where they were (the mirrored frame swaps them).
      const int mid = made->pixelHeight() / 2, last = made->pixelWidth() - 1;
      EXPECT_EQ(made->pixelAt(0, mid).r, step.mirrored ? 0xFF : 0x80);
      EXPECT_EQ(made->pixelAt(last, mid).r, step.mirrored ? 0x80 : 0xFF);
      EXPECT_EQ(made->pixelAt(last, mid).a, 0xFF);
      const int64_t kept = int64_t{made->pixelWidth()} * made->pixelHeight() * 4;
      std::printf("%-16s %-32s %5d x %-7d %6.1f MiB kept, %6.1f MiB at the peak\n", name.c_str(), step.what,
                  made->pixelWidth(), made->pixelHeight(), static_cast<double>(kept) / kMiB,
                  static_cast<double>(growth) / kMiB);
      EXPECT_LE(growth, kept * 2 + 4 * kMiB);
    }
  }
}

}  // namespace
