// Pictures from outside are decoded under one pixel bound: the header's size is read before any
// decode, a picture past the bound shows the row's failed picture (a 7000 x 7000 PNG of a few KB is
// never decoded whole), and a row drawn again takes its decoded picture from the cache.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstring>

#include "SNSLib/Resource/SLResourceManager.h"
#include "app/chat/cells/THContentCellFactories.h"
#include "app/chat/cells/THMessageImageView.h"
#include "app/chat/cells/THMessageListViewCell.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THPictureBounds.h"
#include "app/chat/tests/CellTestSupport.h"
#include "app/photos/imaging/Imaging.h"
#include "platform/foundation/Compression.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

namespace {

using platform::Data;

uint32_t pictureBoundsCrc(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void pictureBoundsPut32(Data& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void pictureBoundsChunk(Data& out, const char* type, const Data& body) {
  pictureBoundsPut32(out, static_cast<uint32_t>(body.size()));
  Data typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  pictureBoundsPut32(out, pictureBoundsCrc(typed.data(), typed.size()));
}

// A black 1-bit grey PNG of the given size: a few KB on file, w x h x 4 bytes decoded.
Data pictureBoundsPng(uint32_t w, uint32_t h) {
  Data png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Data ihdr;
  pictureBoundsPut32(ihdr, w);
  pictureBoundsPut32(ihdr, h);
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, no filter, no interlace
  pictureBoundsChunk(png, "IHDR", ihdr);
  const size_t row = 1 + (w + 7) / 8;
  const Data raw(row * h, 0);
  pictureBoundsChunk(png, "IDAT", *platform::Compression::deflate(raw, platform::CompressionFormat::kZlib, 9));
  pictureBoundsChunk(png, "IEND", {});
  return png;
}

long pictureBoundsPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(PictureBoundsTest, TheHeadersSizeIsReadForEachKindWithoutDecoding) {
  struct Case {
    const char* name;
    Data bytes;
    std::optional<std::pair<int64_t, int64_t>> size;
  };
  Data jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF, 0xC2,
               0x00, 0x0B, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x01, 0x01, 0x11, 0x00};
  Data gif = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xF0, 0x00};
  Data webpX(30, 0);
  std::memcpy(webpX.data(), "RIFF\0\0\0\0WEBPVP8X", 16);
  webpX[24] = 0x57;  // 599 + 1
  webpX[25] = 0x02;
  webpX[27] = 0x1F;  // 799 + 1
  webpX[28] = 0x03;
  Data cut = pictureBoundsPng(10, 10);
  cut.resize(20);
  const std::vector<Case> cases = {
      {"png", pictureBoundsPng(7000, 7000), std::pair<int64_t, int64_t>{7000, 7000}},
      {"jpeg after a segment and fill", jpeg, std::pair<int64_t, int64_t>{640, 480}},
      {"gif", gif, std::pair<int64_t, int64_t>{320, 240}},
      {"webp extended", webpX, std::pair<int64_t, int64_t>{600, 800}},
      {"png cut short", cut, std::nullopt},
      {"jpeg without a frame", Data{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}, std::nullopt},
      {"text", platform::dataFromString("not a picture"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto size = THPictureBounds::pixelSize(c.bytes);
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(size->width, c.size->first);
      EXPECT_EQ(size->height, c.size->second);
    }
  }
  EXPECT_EQ(THPictureBounds::maxPixels(), photos::FilterSettings::maxFilterPixels());
  EXPECT_TRUE(THPictureBounds::imageWithData(pictureBoundsPng(40, 30)));
}

// The partner's picture of 7000 x 7000 pixels (a few KB): the row shows its failed picture, the
// attachment has no picture, and nothing picture-sized is ever made.
TEST(PictureBoundsTest, APictureBeyondTheBoundShowsTheFailedPictureAndIsNeverDecodedWhole) {
  celltest::setUpCouple(1);
  const Data big = pictureBoundsPng(7000, 7000);
  ASSERT_LT(big.size(), 64u * 1024);
  const std::string base = "http://127.0.0.1:1/f/big/p";
  auto cache = SLResourceManager::sharedManager();
  cache->cacheData(big, base + THImageAttachment::kThumbnailSuffix);
  cache->cacheData(big, base + THImageAttachment::kFullSizeSuffix);
  const long before = pictureBoundsPeakKiB();

  auto m = celltest::message(1, "10002", 2, 0, "", base, R"([{"width":"7000","height":"7000"}])");
  THImageMessageCellFactory factory;
  platform::TableView table(platform::Rect(0, 0, 320, 480));
  auto cell = std::dynamic_pointer_cast<THMessageListViewCell>(
      factory.cellForTableView(table, THListRows{m}, platform::IndexPath::forRow(0, 0)));
  ASSERT_NE(cell, nullptr);
  auto view = std::dynamic_pointer_cast<THMessageImageView>(cell->msgContentView);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isRefused());
  EXPECT_EQ(view->imageView->image(), platform::Image::imageNamed(THMessageImageView::kFailedImage));
  EXPECT_TRUE(view->loadingIndicator->isHidden());
  THImageAttachment picture(*m->attachment());
  EXPECT_EQ(picture.image, nullptr);
  EXPECT_EQ(picture.thumbImage, nullptr);
  // 7000 x 7000 x 4 bytes would be 187 MiB.
  EXPECT_LT(pictureBoundsPeakKiB() - before, 64L * 1024);
}

// Drawing the row again takes the decoded thumbnail from the cache instead of decoding it again.
TEST(PictureBoundsTest, ARowDrawnAgainReusesItsDecodedThumbnail) {
  celltest::setUpCouple(1);
  const std::string base = "http://127.0.0.1:1/f/small/p";
  SLResourceManager::sharedManager()->cacheData(pictureBoundsPng(200, 150), base + THImageAttachment::kThumbnailSuffix);
  THImageMessageCellFactory factory;
  platform::TableView table(platform::Rect(0, 0, 320, 480));
  auto m = celltest::message(1, "10002", 2, 0, "", base, R"([{"width":200,"height":150}])");
  auto draw = [&] {
    auto cell = std::dynamic_pointer_cast<THMessageListViewCell>(
        factory.cellForTableView(table, THListRows{m}, platform::IndexPath::forRow(0, 0)));
    auto view = std::dynamic_pointer_cast<THMessageImageView>(cell->msgContentView);
    return view ? view->imageView->image() : nullptr;
  };
  auto first = draw();
  ASSERT_NE(first, nullptr);
  const uint64_t decodes = THPictureBounds::decodeCount();
  m->attachment()->releaseData();
  EXPECT_EQ(draw(), first);
  EXPECT_EQ(draw(), first);
  EXPECT_EQ(THPictureBounds::decodeCount(), decodes);
}

// The bytes of an address changed for others of the same length: the new picture is decoded, not
// the kept one shown.
TEST(PictureBoundsTest, BytesOfTheSameLengthAtAnAddressAreDecodedAgain) {
  celltest::setUpCouple(1);
  THPictureBounds::clearCache();
  const Data wide = platform::outside::gifOfTinyFrames(40, 30, 1), tall = platform::outside::gifOfTinyFrames(30, 40, 1);
  ASSERT_EQ(wide.size(), tall.size());
  const std::string url = "http://127.0.0.1:1/f/same/p";
  auto first = THPictureBounds::imageWithUrl(url, wide);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(THPictureBounds::imageWithUrl(url, Data(wide)), first);
  auto second = THPictureBounds::imageWithUrl(url, tall);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pixelWidth(), 30);
  EXPECT_EQ(second->pixelHeight(), 40);
}

// The chat reads a JPEG's header as libjpeg does: two stray bytes before the marker ahead of the
// frame header are skipped, so the picture's size is known and the picture shows.
TEST(PictureBoundsTest, AJpegWithStrayBytesBeforeAMarkerIsSizedAndShown) {
  Data jpeg = *platform::Image::imageWithPixels(40, 30, Data(40 * 30 * 4, 0xFF))->jpegData(0.8);
  const size_t second = 4 + ((size_t{jpeg[4]} << 8) | jpeg[5]);
  ASSERT_EQ(jpeg[second], 0xFF);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(second), {0x00, 0x7F});
  const auto size = THPictureBounds::pixelSize(jpeg);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 40);
  EXPECT_EQ(size->height, 30);
  auto image = THPictureBounds::imageWithData(jpeg);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelWidth(), 40);
}

// What a chat row holds while it decodes, measured on the heap: each heavy file within the chat's
// pixel bound, shown still or moving (a big emoji), grows the process by at most the decoding
// budget and a margin; the row's own budget of frames cuts the animation to its first frame.
TEST(PictureBoundsTest, ARowDecodingAHeavyPictureHoldsAtMostTheBudgetAndAMargin) {
  using platform::testing_heap::kMiB;
  celltest::setUpCouple(1);
  const int64_t allowed = platform::ImageDecoder::kMaxDecodeBytes + 8 * kMiB;
  std::vector<platform::outside::HeavyFile> files = platform::outside::heavyFiles();
  files.push_back({"GIF, 3464 x 3464, a whole first frame restoring the previous",
                   platform::outside::gifOfFullFrame(3464, 3464, platform::outside::GifDisposal::kPrevious)});
  auto cache = SLResourceManager::sharedManager();
  int n = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    if (!THPictureBounds::accepts(file.bytes)) continue;  // kept as a placeholder, never decoded
    for (bool moving : {true, false}) {
      SCOPED_TRACE(moving ? "moving" : "still");
      THPictureBounds::clearCache();
      const std::string url = "http://127.0.0.1:1/f/heavy/" + std::to_string(n++);
      cache->cacheData(file.bytes, url);
      auto view = std::make_shared<THMessageImageView>();
      view->setIsAnimation(moving);
      const int64_t growth = platform::testing_heap::peakGrowth([&] { view->setImageUrl(url); });
      std::printf("%-60s chat row (%s) %4lld MiB\n", file.what, moving ? "moving" : "still",
                  static_cast<long long>(growth / kMiB));
      EXPECT_LE(growth, allowed);
    }
  }
  EXPECT_GT(n, 0);
}

// A phone's own 12 M-pixel photo, progressive with its colour at full size (4032 x 3024, more than
// twelve million pixels): the still row shows it, holding at most the decoding budget and a margin.
TEST(PictureBoundsTest, ARowShowsAPhonesTwelveMegapixelProgressivePhotoWithinTheBudget) {
  using platform::testing_heap::kMiB;
  celltest::setUpCouple(1);
  THPictureBounds::clearCache();
  const Data jpeg = platform::outside::flatJpeg(4032, 3024, 3, true);
  EXPECT_TRUE(THPictureBounds::accepts(jpeg));
  const std::string url = "http://127.0.0.1:1/f/heavy/phone-444";
  SLResourceManager::sharedManager()->cacheData(jpeg, url);
  auto view = std::make_shared<THMessageImageView>();
  const int64_t growth = platform::testing_heap::peakGrowth([&] { view->setImageUrl(url); });
  std::printf("progressive 4:4:4 JPEG, 4032 x 3024: chat row (still) %lld MiB\n",
              static_cast<long long>(growth / kMiB));
  EXPECT_LE(growth, platform::ImageDecoder::kMaxAnimationBytes + 32 * kMiB);
  EXPECT_FALSE(view->isRefused());
  auto shown = view->imageView->image();
  ASSERT_NE(shown, nullptr);
  // The photo itself (at a scale the decoder chooses), not the failed picture.
  EXPECT_EQ(shown->pixelWidth() * 3, shown->pixelHeight() * 4);
  EXPECT_GE(shown->pixelWidth(), 1008);
  EXPECT_TRUE(view->loadingIndicator->isHidden());
}

}  // namespace
