// The touchable image view: a readable local file shown without a download, addresses through
// the resource cache (http and https only), a late small picture never replacing the full one,
// GIF frames, taps, and the thumbnail path of cells through THImageCache.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "SNSLib/Foundation/SNSBitmapDataUtil.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/tests/SNSDevWorldLogin.h"
#include "app/loverecords/views/THGetTouchImageView.h"
#include "app/photos/album/THImageCache.h"
#include "app/photos/files/THImageLocalFileManager.h"
#include "devserver/HttpResourceServer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/tests/FinePicture.h"
#include "platform/graphics/tests/HeapPeak.h"
#include "platform/graphics/tests/OutsidePictures.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

namespace {

platform::Data getTouchPicture(int w, int h) {
  platform::Data pixels(static_cast<size_t>(w * h * 4), 0x80);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xff;
  return platform::Image::imageWithPixels(w, h, std::move(pixels))->pngData().value();
}

platform::Data getTouchGif() {
  std::ifstream in(TWYN_SOURCE_DIR "/platform/graphics/tests/data/animated.gif", std::ios::binary);
  return platform::Data(std::istreambuf_iterator<char>(in), {});
}

class GetTouchRecorder : public THGetTouchImageDelegate {
 public:
  void touchImageClicked(THGetTouchImageView&) override { ++taps; }
  void imageViewLoadImageOver(THGetTouchImageView&, bool success, platform::Size size) override {
    loads.push_back({success, size});
  }
  void afterSetImage(THGetTouchImageView&, const std::shared_ptr<platform::Image>&) override { ++set; }
  int taps = 0, set = 0;
  std::vector<std::pair<bool, platform::Size>> loads;
};

class GetTouchImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(resources.start());
    resources.put("/full.png", getTouchPicture(64, 48), "image/png");
    resources.put("/small.png", getTouchPicture(16, 12), "image/png");
    view = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 75, 75});
    recorder = std::make_shared<GetTouchRecorder>();
    view->setDelegate(recorder);
    parent = std::make_shared<platform::View>(platform::Rect{0, 0, 320, 480});
    parent->addSubview(view);
  }
  void TearDown() override {
    view.reset();
    resources.stop();
    platform::RunLoop::main()->drain();
  }
  std::shared_ptr<THPreViewInfoObj> info(bool gif = false) {
    auto i = std::make_shared<THPreViewInfoObj>();
    i->setImgeUrlStr(resources.urlFor("/full.png"));
    i->setSmallImgUrlStr(resources.urlFor("/small.png"));
    i->setIsGif(gif);
    return i;
  }
  // What a new 78-point cell shows of the picture once its load ends; null when nothing shows.
  std::shared_ptr<platform::Image> shownInCell(const std::shared_ptr<THPreViewInfoObj>& picture, int tag) {
    auto cell = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 78, 78});
    cell->setImgInfo(picture);
    cell->setTag(tag);
    cell->asynLoadImageDatawithHeight(78, 78);
    if (!snstest::pumpMainLoop([&] { return cell->image() != nullptr; })) return nullptr;
    return cell->image();
  }
  void tap() {
    for (const auto& sub : view->subviews()) {
      if (auto button = std::dynamic_pointer_cast<platform::Button>(sub))
        button->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
    }
  }

  HttpResourceServer resources;
  std::shared_ptr<THGetTouchImageView> view;
  std::shared_ptr<GetTouchRecorder> recorder;
  std::shared_ptr<platform::View> parent;
};

TEST_F(GetTouchImageViewTest, AReadableLocalFileIsShownWithoutADownload) {
  auto& files = THImageLocalFileManager::shareImageFileManager();
  const std::string path = files.filePathForPath("touch.png").value();
  const platform::Data bytes = getTouchPicture(150, 100);
  ASSERT_TRUE(platform::FileManager::writeAtomically(path, bytes));
  auto i = info();
  i->setLocalUrlStr(path);
  view->setImgInfo(i);
  view->loadImageData();
  ASSERT_EQ(recorder->loads.size(), 1u);
  EXPECT_TRUE(recorder->loads[0].first);
  EXPECT_EQ(recorder->loads[0].second.width, 150);
  ASSERT_NE(view->image(), nullptr);
  EXPECT_LE(view->image()->size().width, 75);
  EXPECT_EQ(view->originImgData(), bytes);
  for (int k = 0; k < 20; ++k) platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(5));
  EXPECT_TRUE(resources.servedPaths().empty());

  // Taps reach the delegate, but never for a GIF.
  tap();
  EXPECT_EQ(recorder->taps, 1);
  i->setIsGif(true);
  tap();
  EXPECT_EQ(recorder->taps, 1);
}

TEST_F(GetTouchImageViewTest, AddressesComeThroughTheCacheAndTheSmallNeverReplacesTheFull) {
  view->setImgInfo(info());
  view->loadImageData();
  ASSERT_TRUE(snstest::pumpMainLoop([&] { return recorder->loads.size() == 2; }));
  EXPECT_TRUE(recorder->loads[0].first && recorder->loads[1].first);
  ASSERT_NE(view->image(), nullptr);
  // Whichever came first, the full picture is what shows.
  EXPECT_EQ(view->image()->size().width, 64);

  // Answers in the other order: the full one first, then the small one.
  auto late = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 75, 75});
  late->setImgInfo(info());
  late->resourceLoaded(resources.urlFor("/full.png"), getTouchPicture(64, 48));
  late->resourceLoaded(resources.urlFor("/small.png"), getTouchPicture(16, 12));
  EXPECT_EQ(late->image()->size().width, 64);
  // A small picture is shown while nothing else is.
  auto early = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 75, 75});
  early->setImgInfo(info());
  early->resourceLoaded(resources.urlFor("/small.png"), getTouchPicture(16, 12));
  EXPECT_EQ(early->image()->size().width, 16);

  // Addresses of other schemes are never fetched; a failed download is reported.
  auto other = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 75, 75});
  auto recorder2 = std::make_shared<GetTouchRecorder>();
  other->setDelegate(recorder2);
  auto odd = std::make_shared<THPreViewInfoObj>();
  odd->setImgeUrlStr(std::string("file:///etc/passwd"));
  odd->setSmallImgUrlStr(resources.urlFor("/missing.png"));
  other->setImgInfo(odd);
  other->loadImageData();
  ASSERT_TRUE(snstest::pumpMainLoop([&] { return !recorder2->loads.empty(); }));
  EXPECT_FALSE(recorder2->loads[0].first);
  EXPECT_EQ(other->image(), nullptr);
  EXPECT_EQ(SLResourceManager::sharedManager()->waitingDelegates("file:///etc/passwd").size(), 0u);
}

// A view reused for another picture (a cell reused for another record): a download of the
// earlier picture's address that lands late shows nothing and tells the delegate nothing.
TEST_F(GetTouchImageViewTest, ALateDownloadOfAnEarlierAddressDoesNotShowInAReusedView) {
  auto reused = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 75, 75});
  auto told = std::make_shared<GetTouchRecorder>();
  reused->setDelegate(told);
  reused->setImgInfo(info());
  auto other = std::make_shared<THPreViewInfoObj>();
  other->setImgeUrlStr(resources.urlFor("/other-full.png"));
  other->setSmallImgUrlStr(resources.urlFor("/other-small.png"));
  reused->setImgInfo(other);
  for (const char* path : {"/full.png", "/small.png"}) {
    SCOPED_TRACE(path);
    reused->resourceLoaded(resources.urlFor(path), getTouchPicture(64, 48));
    EXPECT_EQ(reused->image(), nullptr);
    EXPECT_FALSE(reused->isShowingPicture());
    EXPECT_FALSE(reused->originImgData().has_value());
    EXPECT_TRUE(told->loads.empty());
  }
  // Its own address still shows.
  reused->resourceLoaded(resources.urlFor("/other-full.png"), getTouchPicture(64, 48));
  ASSERT_NE(reused->image(), nullptr);
  EXPECT_EQ(reused->image()->size().width, 64);
}

TEST_F(GetTouchImageViewTest, GifFramesPlayWhenShownDynamically) {
  const platform::Data gif = getTouchGif();
  ASSERT_FALSE(gif.empty());
  auto frames = THGetTouchImageView::paraseGifData(gif);
  ASSERT_TRUE(frames.has_value());
  ASSERT_GT(frames->frames.size(), 1u);
  EXPECT_GT(frames->animationTime, 0);
  EXPECT_FALSE(THGetTouchImageView::paraseGifData(platform::Data{1, 2, 3}).has_value());

  view->setImgInfo(info(true));
  view->setIsDynamicShow(true);
  view->resourceLoaded(resources.urlFor("/full.png"), gif);
  EXPECT_TRUE(view->isAnimating());
  EXPECT_EQ(view->animationImages().size(), frames->frames.size());
  EXPECT_DOUBLE_EQ(view->animationDuration(), frames->animationTime);
  // Still: the first frame only.
  auto still = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 75, 75});
  still->setImgInfo(info(true));
  still->resourceLoaded(resources.urlFor("/full.png"), gif);
  EXPECT_FALSE(still->isAnimating());
  EXPECT_NE(still->image(), nullptr);
}

// Small GIFs of huge screens (a 3400 x 3400 one of ten frames, a 2000 x 2000 one of thirty) keep
// only the frames the decoder's budget holds, shown or read; a 7000 x 7000 PNG is refused and the
// download reported as failed.
TEST_F(GetTouchImageViewTest, HugeAnimationsKeepOnlyTheFramesTheBudgetHolds) {
  auto decodedBytes = [](const std::vector<std::shared_ptr<platform::Image>>& frames) {
    int64_t n = 0;
    for (const auto& f : frames) n += static_cast<int64_t>(f->pixels().size());
    return n;
  };
  struct Case {
    const char* what;
    platform::Data bytes;
    size_t frames;  // 0: refused
  };
  const Case cases[] = {
      {"3400 x 3400 screen, ten frames", platform::outside::gifOfTinyFrames(3400, 3400, 10), 1},
      {"2000 x 2000 screen, thirty frames", platform::outside::gifOfTinyFrames(2000, 2000, 30), 4},
      {"7000 x 7000 PNG", platform::outside::blackPng(7000, 7000), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = THGetTouchImageView::paraseGifData(c.bytes);
    auto shown = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 75, 75});
    auto told = std::make_shared<GetTouchRecorder>();
    shown->setDelegate(told);
    shown->setImgInfo(info(true));
    shown->setIsDynamicShow(true);
    shown->resourceLoaded(resources.urlFor("/full.png"), c.bytes);
    ASSERT_EQ(told->loads.size(), 1u);
    if (c.frames == 0) {
      EXPECT_FALSE(read.has_value());
      EXPECT_FALSE(told->loads[0].first);
      EXPECT_FALSE(shown->isShowingPicture());
      continue;
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->frames.size(), c.frames);
    EXPECT_LE(decodedBytes(read->frames), platform::ImageSource::kMaxAnimationBytes);
    EXPECT_TRUE(told->loads[0].first);
    EXPECT_TRUE(shown->isAnimating());
    EXPECT_EQ(shown->animationImages().size(), c.frames);
    EXPECT_LE(decodedBytes(shown->animationImages()), platform::ImageSource::kMaxAnimationBytes);
  }
}

TEST_F(GetTouchImageViewTest, CellThumbnailsGoThroughTheImageCache) {
  // Not cached yet: the download arrives as a whole picture.
  view->setImgInfo(info());
  view->setTag(7);
  view->asynLoadImageDatawithHeight(40, 30);
  ASSERT_TRUE(snstest::pumpMainLoop([&] { return view->image() != nullptr; }));
  EXPECT_EQ(view->image()->size().width, 64);

  // On disk now: a reused cell gets a thumbnail of its size, made off the main thread and kept in
  // THImageCache under the full address.
  auto cell = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 40, 30});
  cell->setImgInfo(info());
  cell->setTag(8);
  cell->asynLoadImageDatawithHeight(40, 30);
  ASSERT_TRUE(snstest::pumpMainLoop([&] { return cell->image() != nullptr; }));
  // The thumbnail covers the 40 x 30 box in screen pixels.
  const double k = cell->image()->size().width / 40;
  EXPECT_GE(k, 1);
  EXPECT_NEAR(cell->image()->size().height, 30 * k, 1);
  auto cached = THImageCache::sharedCache()->imageFromCacheUseUrl(resources.urlFor("/full.png"));
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached, cell->image());
  // Then any view of the picture shows it at once, with no download.
  const size_t served = resources.servedPaths().size();
  auto again = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 40, 30});
  again->setImgInfo(info());
  again->asynLoadImageDatawithHeight(40, 30);
  EXPECT_EQ(again->image(), cached);
  EXPECT_EQ(resources.servedPaths().size(), served);

  // A cell reused for another picture before its answer came drops the stale answer.
  auto reused = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 40, 30});
  THImageCache::sharedCache()->removeAllObjects();
  reused->setImgInfo(info());
  reused->setTag(1);
  reused->asynLoadImageDatawithHeight(40, 30);
  reused->setTag(2);
  reused->asynLoadImageDatawithHeight(20, 20);
  ASSERT_TRUE(snstest::pumpMainLoop([&] { return reused->image() != nullptr; }));
  for (int k = 0; k < 20; ++k) platform::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(5));
  // The square thumbnail of the second use, not the 40 x 30 one of the first.
  EXPECT_NEAR(reused->image()->size().width, reused->image()->size().height, 1.5);

  // Leaving the screen drops the delegate, the bytes and the info.
  view->removeFromSuperview();
  EXPECT_EQ(view->delegate(), nullptr);
  EXPECT_EQ(view->imgInfo(), nullptr);
  EXPECT_FALSE(view->originImgData().has_value());
}

// A cell's fill thumbnail of a photo with one-pixel lines (78 points, a 1200 x 900 photo), drawn
// alone, is the whole photo drawn at the thumbnail's scale with its centre cropped.
TEST_F(GetTouchImageViewTest, ACellsFillThumbnailIsTheWholeDrawingCentreCropped) {
  THImageCache::sharedCache()->removeAllObjects();
  const auto photo = platform::testing_pictures::finePicture(1200, 900);
  resources.put("/photo.png", photo->pngData().value(), "image/png");
  auto picture = std::make_shared<THPreViewInfoObj>();
  picture->setImgeUrlStr(resources.urlFor("/photo.png"));
  // The first showing downloads the photo; the second makes the thumbnail from disk.
  std::shared_ptr<platform::Image> thumbnail;
  for (int showing = 0; showing < 2; ++showing) {
    thumbnail = shownInCell(picture, 60 + showing);
    ASSERT_TRUE(thumbnail);
  }
  const double side = 78 * platform::Screen::mainScreen()->scale();
  const platform::Size drawn{side * 1200 / 900, side};
  auto whole = platform::GraphicsContext::createImageContext(drawn, false, 1);
  ASSERT_TRUE(whole);
  photo->drawInRect(*whole, platform::Rect{0, 0, drawn.width, drawn.height});
  const auto expected =
      SNSBitmapDataUtil::cropImage(*whole->makeImage(), platform::Rect{(drawn.width - side) / 2, 0, side, side});
  ASSERT_TRUE(expected);
  ASSERT_EQ(thumbnail->pixelWidth(), expected->pixelWidth());
  ASSERT_EQ(thumbnail->pixelHeight(), expected->pixelHeight());
  int worst = 0;
  for (int y = 0; y < expected->pixelHeight(); ++y) {
    for (int x = 0; x < expected->pixelWidth(); ++x) {
      worst = std::max(worst,
                       platform::testing_pictures::channelDifference(thumbnail->pixelAt(x, y), expected->pixelAt(x, y)));
    }
  }
  EXPECT_LE(worst, 2);
}

// A picture whose thumbnail drawing would pass a bitmap's side at the cell's scale (8192 x 16 in a
// 78-point cell draws 8192 / 16 times wider than the cell) still gets its thumbnail, drawn at the
// cell's size; shown three times, it is downloaded once: the first showing downloads it, the
// second makes the thumbnail from disk, the third takes it from THImageCache.
TEST_F(GetTouchImageViewTest, AVeryWidePictureIsDownloadedOnceAndShowsAThumbnail) {
  THImageCache::sharedCache()->removeAllObjects();
  resources.put("/wide.png", platform::outside::zeroPng(8192, 16, 8, 0), "image/png");
  auto picture = std::make_shared<THPreViewInfoObj>();
  picture->setImgeUrlStr(resources.urlFor("/wide.png"));
  std::shared_ptr<platform::Image> shown;
  for (int showing = 0; showing < 3; ++showing) {
    SCOPED_TRACE(showing);
    shown = shownInCell(picture, 40 + showing);
    ASSERT_TRUE(shown);
  }
  const auto served = resources.servedPaths();
  EXPECT_EQ(std::count(served.begin(), served.end(), "/wide.png"), 1);
  EXPECT_FALSE(THImageCache::sharedCache()->isRefused(resources.urlFor("/wide.png")));
  // The cell's square in screen pixels, black as the picture.
  const int side = shown->pixelWidth();
  EXPECT_GE(side, 78);
  EXPECT_EQ(shown->pixelHeight(), side);
  EXPECT_EQ(shown->pixelAt(side / 2, side / 2), (platform::GraphicsContext::Pixel{0, 0, 0, 255}));
}

// What showing a picture holds, measured on the heap: each heavy file, shown moving (a record
// marked GIF) or still, grows the process by at most the decoding budget and a margin (a picture
// to be shown moving is decoded once, its first frame being the still one).
TEST_F(GetTouchImageViewTest, ShowingAHeavyPictureHoldsAtMostTheBudgetAndAMargin) {
  using platform::testing_heap::kMiB;
  const int64_t allowed = platform::ImageDecoder::kMaxDecodeBytes + 8 * kMiB;
  for (const auto& file : platform::outside::heavyFiles()) {
    SCOPED_TRACE(file.what);
    for (bool moving : {true, false}) {
      SCOPED_TRACE(moving ? "moving" : "still");
      auto shown = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 75, 75});
      shown->setImgInfo(info(true));
      shown->setIsDynamicShow(moving);
      const int64_t growth = platform::testing_heap::peakGrowth(
          [&] { shown->resourceLoaded(resources.urlFor("/full.png"), file.bytes); });
      if (moving) std::printf("%-60s record view %4lld MiB\n", file.what, static_cast<long long>(growth / kMiB));
      EXPECT_LE(growth, allowed);
    }
  }
}

// Eight cells asking for their thumbnails at once: the decodes on the shared pool take turns
// within the process-wide budget, each whole picture counted until its thumbnail is made. The
// budget is set to one picture here (pictures of 1024 x 1024 at 16 bits keep the test quick): the
// heap holds about one whole picture at a time, where eight at once would hold eight.
TEST_F(GetTouchImageViewTest, EightCellsThumbnailsAtOnceStayWithinTheProcessBudget) {
  using platform::testing_heap::kMiB;
  struct Restore {
    ~Restore() { platform::DecodeBudget::setTotalBytes(platform::DecodeBudget::kDefaultTotalBytes); }
  } restore;
  const int64_t onePicture = 1024 * 1024 * 4;
  platform::DecodeBudget::setTotalBytes(onePicture);
  THImageCache::sharedCache()->removeAllObjects();
  const platform::Data png = platform::outside::zeroPng(1024, 1024, 16, 0);
  auto cache = SLResourceManager::sharedManager();
  std::vector<std::shared_ptr<THGetTouchImageView>> cells;
  for (int i = 0; i < 8; ++i) {
    const std::string url = resources.urlFor("/cell" + std::to_string(i) + ".png");
    cache->cacheData(png, url);
    auto cell = std::make_shared<THGetTouchImageView>(platform::Rect{0, 0, 40, 30});
    auto picture = std::make_shared<THPreViewInfoObj>();
    picture->setImgeUrlStr(url);
    cell->setImgInfo(picture);
    cell->setTag(100 + i);
    cells.push_back(cell);
  }
  bool all = false;
  const int64_t growth = platform::testing_heap::peakGrowth([&] {
    for (auto& cell : cells) cell->asynLoadImageDatawithHeight(40, 30);
    all = snstest::pumpMainLoop([&] {
      return std::all_of(cells.begin(), cells.end(), [](const auto& c) { return c->image() != nullptr; });
    });
  });
  std::printf("eight cells' thumbnails of a 16-bit 1024 x 1024 PNG at once, a budget of one picture: %.1f MiB\n",
              static_cast<double>(growth) / kMiB);
  ASSERT_TRUE(all);
  EXPECT_LE(growth, onePicture + 3 * kMiB);
  for (const auto& cell : cells) EXPECT_LE(cell->image()->pixelWidth(), 200);
  EXPECT_EQ(platform::DecodeBudget::bytesInFlight(), 0);
}

}  // namespace
