// Turning pictures upright and scaling them: the eight orientations against references written
// from the EXIF table by tools/orientation_refs.py, the box fit without enlarging, and the sizes
// the photo screens rely on.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/photos/capturetests/CaptureTestSupport.h"
#include "app/photos/clip/ResizeCategory.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Image;
using platform::ImageOrientation;
using platform::Size;

// Side in pixels of one label's square, so the stored grid is 24 × 16 pixels.
constexpr int kBlock = 8;
// Six clearly different colours, one per label of the reference grid.
const uint8_t kLabelColours[6][3] = {{250, 10, 10},  {10, 250, 10},  {10, 10, 250},
                                     {250, 250, 10}, {10, 250, 250}, {250, 10, 250}};

// The stored 3 × 2 grid of labels 0..5, each a kBlock square of its colour.
std::shared_ptr<Image> labelledGrid(ImageOrientation o) {
  // Pixels are written row by row as RGBA. The label is the block row × 3 plus the block column:
  // pixel (17, 9) lies in block column 2, row 1, giving label 5. The image keeps scale 1 and
  // carries `o` as metadata over the unrotated pixels.
  const int w = 3 * kBlock, h = 2 * kBlock;
  platform::Data px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int label = (y / kBlock) * 3 + x / kBlock;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = kLabelColours[label][0];
      p[1] = kLabelColours[label][1];
      p[2] = kLabelColours[label][2];
      p[3] = 255;
    }
  }
  return Image::imageWithPixels(w, h, std::move(px), 1, o);
}

// The platform's orientation of an EXIF orientation.
ImageOrientation orientationOfExif(int exif) {
  // Indexed directly by the EXIF value 1..8; entry 0 is filler so the index needs no offset.
  static const ImageOrientation map[9] = {ImageOrientation::Up,           ImageOrientation::Up,
                                          ImageOrientation::UpMirrored,   ImageOrientation::Down,
                                          ImageOrientation::DownMirrored, ImageOrientation::LeftMirrored,
                                          ImageOrientation::Right,        ImageOrientation::RightMirrored,
                                          ImageOrientation::Left};
  return map[exif];
}

// Returns the label whose colour is within 7 on each channel at full opacity, or -1 for anything
// else, such as a blended pixel.
int labelOf(const platform::GraphicsContext::Pixel& p) {
  for (int i = 0; i < 6; ++i) {
    if (std::abs(p.r - kLabelColours[i][0]) < 8 && std::abs(p.g - kLabelColours[i][1]) < 8 &&
        std::abs(p.b - kLabelColours[i][2]) < 8 && p.a == 255)
      return i;
  }
  return -1;
}

TEST(ResizeCategoryTest, EveryOrientationComesOutUprightAsTheExifTableSays) {
  std::ifstream in(platform::testing::sourceDir() / "app/photos/capturetests/data/orientations.txt");
  ASSERT_TRUE(in);
  const double scale = platform::GraphicsSettings::screenScale();
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    int exif = 0, w = 0, h = 0;
    // Each row of the data file holds the EXIF value, the upright grid's width and height in
    // blocks, then width × height expected labels, row by row.
    row >> exif >> w >> h;
    std::vector<int> expected(static_cast<size_t>(w * h));
    for (int& v : expected) row >> v;
    SCOPED_TRACE("EXIF orientation " + std::to_string(exif));
    auto stored = labelledGrid(orientationOfExif(exif));
    // At half size, and fitted into a box that does not enlarge it.
    for (auto made : {ResizeCategory::resizedImageToSize(*stored, Size{12, 8}),
                      ResizeCategory::correctImge(*stored, Size{800, 800})}) {
      ASSERT_TRUE(made);
      EXPECT_EQ(made->imageOrientation(), ImageOrientation::Up);
      // Pixels per upright block. Resizing to 12 × 8 points at scale 2 gives 24 × 16 pixels, that
      // is 8 per block across 3 blocks. For a quarter turn the canvas swaps to 8 × 12 points.
      const int bw = made->pixelWidth() / w, bh = made->pixelHeight() / h;
      ASSERT_EQ(made->pixelWidth(), w * bw);
      ASSERT_EQ(made->pixelHeight(), h * bh);
      EXPECT_DOUBLE_EQ(made->scale(), scale);
      for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
          // Only block centres are sampled, so smoothing along block edges cannot change the label
          // read.
          EXPECT_EQ(labelOf(made->pixelAt(c * bw + bw / 2, r * bh + bh / 2)), expected[r * w + c])
              << "block " << c << "," << r;
        }
      }
    }
    ++cases;
  }
  // The file must hold exactly one row for each of the eight EXIF orientations.
  EXPECT_EQ(cases, 8);
}

TEST(ResizeCategoryTest, SizesOfTheBoxFitAndTheRedraw) {
  const double s = platform::GraphicsSettings::screenScale();
  struct Case {
    const char* what;
    int w, h;
    ImageOrientation o;
    std::function<std::shared_ptr<Image>(const Image&)> op;
    double outW, outH;  // points
  };
  // Sources are w × h pixels at scale 1 with the given orientation; outW and outH are the expected
  // upright size in points. For example, 3264 × 2448 turned right stands as 2448 × 3264, and
  // fitting that into 800 gives 600 × 800.
  const std::vector<Case> cases{
      {"a 12-megapixel photo turned right into the 800 box", 3264, 2448, ImageOrientation::Right,
       [](const Image& i) {
         return ResizeCategory::correctImge(i, Size{800, 800});
       },
       600, 800},
      {"smaller than the box: not enlarged", 500, 300, ImageOrientation::Up,
       [](const Image& i) {
         return ResizeCategory::correctImge(i, Size{800, 800});
       },
       500, 300},
      {"the picker's 80 thumbnail", 400, 100, ImageOrientation::Up,
       [](const Image& i) {
         return ResizeCategory::correctImge(i, Size{80, 80});
       },
       80, 20},
      {"left mirrored 40 × 30 to 20 × 15", 40, 30, ImageOrientation::LeftMirrored,
       [](const Image& i) {
         // LeftMirrored is a quarter turn, so the 20 × 15 target is drawn on a 15 × 20 canvas.
         return ResizeCategory::resizedImageToSize(i, Size{20, 15});
       },
       15, 20},
      {"fit in bounds, exchanged for a quarter turn", 400, 200, ImageOrientation::Left,
       [](const Image& i) {
         // Left swaps the bounds to 100 × 50 against the stored 400 × 200. The ratios are equal
         // (0.25), so the width branch is not taken and the target is floor(400 × 50 / 200) = 100
         // by 50, drawn on a 50 × 100 canvas.
         return ResizeCategory::resizedImageToFitInSize(i, Size{50, 100}, false);
       },
       50, 100},
      {"fit: smaller kept", 40, 20, ImageOrientation::Up,
       [](const Image& i) {
         return ResizeCategory::resizedImageToFitInSize(i, Size{100, 100}, false);
       },
       40, 20},
      {"fit: smaller enlarged when asked", 40, 20, ImageOrientation::Up,
       [](const Image& i) {
         // 100 / 40 = 2.5 is below 100 / 20 = 5, so the target is 100 × floor(20 × 100 / 40) = 50.
         return ResizeCategory::resizedImageToFitInSize(i, Size{100, 100}, true);
       },
       100, 50},
      // A side that would round to 0 keeps one pixel.
      {"a 1 × 1601 strip into the 800 box", 1, 1601, ImageOrientation::Up,
       [](const Image& i) {
         return ResizeCategory::correctImge(i, Size{800, 800});
       },
       1, 800},
      {"a 1601 × 1 strip turned right into the 80 box", 1601, 1, ImageOrientation::Right,
       [](const Image& i) {
         // The fit of the stored 1601 × 1 into 80 gives about 80 × 0.05, raised to 80 × 1. The
         // right turn then draws it on a 1 × 80 canvas.
         return ResizeCategory::correctImge(i, Size{80, 80});
       },
       1, 80},
      {"a 3000 × 1 strip fitted into 100 × 100", 3000, 1, ImageOrientation::Up,
       [](const Image& i) {
         // The width ratio is the smaller, so the height floor(1 × 100 / 3000) = 0 is raised to 1.
         return ResizeCategory::resizedImageToFitInSize(i, Size{100, 100}, false);
       },
       100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto made = c.op(*capturetest::gradient(c.w, c.h, 1, c.o));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->imageOrientation(), ImageOrientation::Up);
    EXPECT_DOUBLE_EQ(made->size().width, c.outW);
    EXPECT_DOUBLE_EQ(made->size().height, c.outH);
    // Filled edge to edge: the corners are opaque.
    EXPECT_EQ(made->pixelAt(0, 0).a, 255);
    EXPECT_EQ(made->pixelAt(made->pixelWidth() - 1, made->pixelHeight() - 1).a, 255);
  }
  // The cases must leave the screen scale as they found it.
  EXPECT_EQ(s, platform::GraphicsSettings::screenScale());
}

TEST(ResizeCategoryTest, NothingToScaleGivesNoPicture) {
  auto picture = capturetest::gradient(10, 10);
  // Zero, negative and absurdly large targets all give null; 1e9 points is beyond the largest
  // bitmap side.
  EXPECT_FALSE(ResizeCategory::resizedImageToSize(*picture, Size{0, 10}));
  EXPECT_FALSE(ResizeCategory::resizedImageToSize(*picture, Size{10, -1}));
  EXPECT_FALSE(ResizeCategory::resizedImageToSize(*picture, Size{1e9, 10}));
  EXPECT_FALSE(ResizeCategory::correctImge(*picture, Size{0, 0}));
  // A picture without pixels (animation without frames, a failed decode wrapped by a caller).
  auto empty = std::make_shared<Image>(0, 0, std::make_shared<const platform::Data>(), 1, ImageOrientation::Up);
  EXPECT_FALSE(ResizeCategory::correctImge(*empty, Size{800, 800}));
  EXPECT_FALSE(ResizeCategory::resizedImageToSize(*empty, Size{10, 10}));
  EXPECT_FALSE(ResizeCategory::resizedImageToFitInSize(*empty, Size{10, 10}, true));
}

}  // namespace
