// Record cells asking at once for lossless WebPs that name many groups of prefix codes: each
// decode is charged what libwebp builds for them, so the cells' thumbnails, made on the shared
// pool, hold no more than the process's decoding budget and a margin.

#include <gtest/gtest.h>

#include <algorithm>

#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/album/THImageCache.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"

namespace {

// 256 x 256, a group of prefix codes for each 4 x 4 block: 18 KB on file, about 49 MiB in libwebp.
TEST(RecordCellsHeavyWebP, EightCellsStayWithinTheProcessBudget) {
  using platform::testing_heap::kMiB;
  HttpResourceServer resources;
  ASSERT_TRUE(resources.start());
  THImageCache::sharedCache()->removeAllObjects();
  const platform::Data webp = platform::outside::manyGroupWebP(256, 256);
  auto cache = SLResourceManager::sharedManager();
  std::vector<std::shared_ptr<THGetTouchImageView>> cells;
  for (int i = 0; i < 8; ++i) {
    const std::string url = resources.urlFor("/groups" + std::to_string(i) + ".webp");
    cache->cacheData(webp, url);
    auto cell = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 40, 30});
    auto picture = std::make_shared<THPreViewInfoObj>();
    picture->setImgeUrlStr(url);
    cell->setImgInfo(picture);
    cell->setTag(200 + i);
    cells.push_back(cell);
  }
  bool all = false;
  const int64_t growth = platform::testing_heap::peakGrowth([&] {
    for (auto& cell : cells) cell->asynLoadImageDatawithHeight(40, 30);
    all = snstest::pumpMainLoop(
        [&] { return std::all_of(cells.begin(), cells.end(), [](const auto& c) { return c->image() != nullptr; }); });
  });
  std::printf("eight record cells of a 256 x 256 lossless WebP of 4,096 groups: %lld MiB (budget %lld MiB)\n",
              static_cast<long long>(growth / kMiB),
              static_cast<long long>(platform::DecodeBudget::totalBytes() / kMiB));
  ASSERT_TRUE(all);
  EXPECT_LE(growth, platform::DecodeBudget::totalBytes() + 32 * kMiB);
  EXPECT_EQ(platform::DecodeBudget::bytesInFlight(), 0);
  cells.clear();
  resources.stop();
  platform::RunLoop::main()->drain();
}

}  // namespace
