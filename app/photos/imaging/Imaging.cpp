/*
 * Wraps the platform image and graphics-context calls for the photo filters: owned pixel buffers,
 * bitmap contexts, saving by file extension, resizing, cropping and nine-part tiling. Most
 * routines return null for a null picture or a refused size and leave logging to the few places
 * that can fail silently otherwise. Every bitmap size passes sideAccepted, and the filter bound
 * lives in one process-wide atomic read by FilterSettings. The tiling entry points share
 * tileEdgesAccepted and tileNineParts, so every tile check and copy measures the picture upright.
 */
#include "app/photos/imaging/Imaging.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "app/photos/imaging/PixelOps.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/ImageSource.h"

namespace photos {

using platform::GraphicsContext;
using platform::Rect;
using platform::Size;

namespace {

// Both sides must be positive and at most kMaxBitmapSide; this one check guards every bitmap and
// context size made in this file.
bool sideAccepted(int w, int h) { return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide; }

std::string lowercase(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char
  // may hold as negative values.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- BitmapData

bool BitmapData::create(int w, int h, int bpp) {
  // Any old buffer is freed first, so a failed create leaves no buffer, while the fields below
  // still keep the requested size.
  releaseData();
  m_nWidth = w;
  m_nHeight = h;
  m_nBPP = bpp;
  // The size is checked before allocating, so the product w × h × bpp fits size_t with room to
  // spare (at most 8192 × 8192 × 4).
  if (!sideAccepted(w, h) || bpp <= 0 || bpp > 4) return false;
  m_pPixelData = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * bpp));
  return m_pPixelData != nullptr;
}

void BitmapData::releaseData() {
  std::free(m_pPixelData);
  m_pPixelData = nullptr;
}

// ---- RenderHelper

RenderPtr RenderHelper::CreateRender(uint8_t* buffer, int w, int h) {
  if (!sideAccepted(w, h)) return nullptr;
  // Rows are packed at 4 bytes a pixel, matching BitmapData's getBytesPerRow for a 4-byte bitmap.
  return GraphicsContext::createBitmap(w, h, buffer, static_cast<size_t>(w) * 4);
}

RenderPtr RenderHelper::CreateTransParentRender(uint8_t* buffer, int w, int h) {
  auto render = CreateRender(buffer, w, h);
  if (!render) return nullptr;
  // White at alpha 0 premultiplies to transparent black.
  std::memset(render->data(), 0, render->bytesPerRow() * static_cast<size_t>(h));
  return render;
}

ImagePtr RenderHelper::GetImageFromRender(const RenderPtr& render) { return render ? render->makeImage() : nullptr; }

ImagePtr RenderHelper::TakeImageFromRender(const RenderPtr& render) { return render ? render->takeImage() : nullptr; }

namespace {
// Process-wide and atomic, so one thread may change the bound while filter passes on other threads
// read it.
std::atomic<int64_t> gMaxFilterPixels{FilterSettings::kDefaultMaxFilterPixels};
}  // namespace

int64_t FilterSettings::maxFilterPixels() { return gMaxFilterPixels.load(); }

void FilterSettings::setMaxFilterPixels(int64_t pixels) {
  // Zero or a negative count restores the default instead of making every picture refused.
  gMaxFilterPixels.store(pixels > 0 ? pixels : kDefaultMaxFilterPixels);
}

bool FilterSettings::accepts(const std::shared_ptr<platform::Image>& image) {
  if (!image) return false;
  // Computed in 64 bits from the stored sides; the product is the same upright or not, so
  // orientation does not matter here.
  const int64_t pixels = static_cast<int64_t>(image->pixelWidth()) * image->pixelHeight();
  if (pixels <= maxFilterPixels()) return true;
  TWYN_LOG_WARN("a picture of {} × {} pixels is over the filters' bound of {}", image->pixelWidth(),
                image->pixelHeight(), maxFilterPixels());
  return false;
}

std::shared_ptr<platform::Image> FilterSettings::withinBound(const std::shared_ptr<platform::Image>& image) {
  if (!image) return nullptr;
  const int64_t pixels = static_cast<int64_t>(image->pixelWidth()) * image->pixelHeight();
  const int64_t bound = maxFilterPixels();
  if (pixels <= bound) return image;
  // Upright sides scaled by one factor; rounding down keeps their product within the bound.
  const platform::Size upright = image->size();
  // The square root spreads the reduction evenly over both sides: 8000 × 6000 (48,000,000 pixels)
  // against the default bound gives a factor near 0.504 and a result close to 4032 × 3024.
  const double factor = std::sqrt(static_cast<double>(bound) / static_cast<double>(pixels));
  // Upright point size times scale gives upright pixels, the sides the resized image is made with;
  // std::max keeps a very thin picture at least one pixel wide.
  const int w = std::max(1, static_cast<int>(std::floor(upright.width * image->scale() * factor)));
  const int h = std::max(1, static_cast<int>(std::floor(upright.height * image->scale() * factor)));
  return image->resizedImage(w, h);
}

void RenderHelper::MirroCoordination(const RenderPtr& render, int h) {
  if (!render) return;
  // The order matters: after the y flip, translating by −h moves the origin to the opposite edge
  // so drawing lands inside the h-high bitmap.
  render->scaleCTM(1, -1);
  render->translateCTM(0, -h);
}

// ---- Image

ImagePtr Image::loadImage(const std::string& path) { return platform::Image::imageWithContentsOfFile(path); }

ImagePtr Image::loadImageFromRes(const std::string& name) {
  auto path = platform::Sandbox::pathForResource(name);
  return path ? loadImage(*path) : nullptr;
}

bool Image::saveImage(const ImagePtr& image, const std::string& path) {
  if (!image) return false;
  // An extension is compared after lowercasing and dropping its dot, so "a.PNG" saves as PNG; a
  // path without an extension gives an empty string and is refused.
  std::string ext = lowercase(std::filesystem::path(path).extension().string());
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (ext == "bmp") return saveImageAsBmp(image, path);
  if (ext == "png") return saveImageAsPng(image, path);
  // JPEG is always written at quality 0.0 through this route; saveImageAsJpg takes other qualities
  // directly.
  if (ext == "jpg" || ext == "jpeg") return saveImageAsJpg(image, path, 0.0f);
  TWYN_LOG_ERROR("{} [Line {}] Format {} is not supported.", "+[Image saveImage:withPath:]", 61, ext);
  return false;
}

bool Image::saveImageInDocumentDirectory(const ImagePtr& image, const std::string& path) {
  std::string full = (std::filesystem::path(DirectoryManager::getDocumentsDirectory()) / path).string();
  TWYN_LOG_INFO("{} [Line {}] Saved at {}", "+[Image saveImageInDocumentDirectory:withPath:]", 75, full);
  return saveImage(image, full);
}

bool Image::saveImageAsBmp(const ImagePtr&, const std::string&) { return false; }

bool Image::saveImageAsPng(const ImagePtr& image, const std::string& path) {
  if (!image) return false;
  auto data = image->pngData();
  // A failed encode and a failed write are logged the same way; PNG is written in place, while
  // JPEG below is written atomically.
  if (!data || !platform::FileManager::writeInPlace(path, *data)) {
    TWYN_LOG_ERROR("{} [Line {}] Failed to save Image As {}", "+[Image saveImageAsPng:withPath:]", 97, path);
    return false;
  }
  return true;
}

bool Image::saveImageAsJpg(const ImagePtr& image, const std::string& path, float quality) {
  if (!image) return false;
  auto data = image->jpegData(quality);
  if (!data || !platform::FileManager::writeAtomically(path, *data)) {
    TWYN_LOG_ERROR("{} [Line {}] Failed to save Image As {}", "+[Image saveImageAsJpg:withPath:withQuality:]", 116,
                   path);
    return false;
  }
  return true;
}

// Point sizes, not pixel sizes: getBitmapData relies on these, while getImageSize reports pixels.
int Image::getImageWidth(const ImagePtr& image) { return image ? static_cast<int>(image->size().width) : 0; }
int Image::getImageHeight(const ImagePtr& image) { return image ? static_cast<int>(image->size().height) : 0; }

Size Image::getImageSize(const ImagePtr& image) {
  if (!image) return Size{};
  return Size{static_cast<double>(image->pixelWidth()), static_cast<double>(image->pixelHeight())};
}

Rect Image::getInnerRect(const ImagePtr& image, const Rect& box) {
  // A box with a zero side gives the empty Rect before the fit helpers divide by it.
  if (!image || box.size.width == 0 || box.size.height == 0) return Rect();
  Size s = getImageSize(image);
  return fitRectInBox(static_cast<float>(s.width), static_cast<float>(s.height), box);
}

Rect Image::getOuterRect(const ImagePtr& image, const Rect& box) {
  if (!image || box.size.width == 0 || box.size.height == 0) return Rect();
  Size s = getImageSize(image);
  return fillRectOverBox(static_cast<float>(s.width), static_cast<float>(s.height), box);
}

void Image::drawImage(const RenderPtr& render, const ImagePtr& image, const Rect& rect) {
  if (render && image) render->drawImage(rect, *image);
}

// Sides are truncated to whole pixels; a fractional or out-of-range size is refused by
// CreateRender.
ImagePtr Image::ResizeImage(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  auto render = RenderHelper::CreateRender(nullptr, w, h);
  if (!render) return nullptr;
  render->setInterpolationQuality(platform::InterpolationQuality::High);
  drawImage(render, image, Rect(0, 0, w, h));
  return RenderHelper::TakeImageFromRender(render);
}

ImagePtr Image::ResizeImageToFitin(const ImagePtr& image, Size box) {
  if (!image) return nullptr;
  Size s = image->size();
  if (s.width <= 0 || s.height <= 0) return nullptr;
  // Width is fitted first; when the height then overflows the box, both sides shrink by box height
  // over that height. A 100 × 200 picture in a 100 × 100 box gives k = 1, h = 200, then k2 = 0.5
  // and 50 × 100.
  double k = box.width / s.width;
  double w = box.width, h = s.height * k;
  if (h > box.height) {
    double k2 = box.height / h;
    w *= k2;
    h = box.height;
  }
  return ResizeImage(image, Size{w, h});
}

ImagePtr Image::ResizeImageWithTransparent(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  // The picture is inset 5 pixels on each side, so a side of 10 or less would leave nothing to
  // draw; such sizes fall back to a plain resize.
  if (size.width <= 10 || size.height <= 10) return ResizeImage(image, size);
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  auto render = RenderHelper::CreateTransParentRender(nullptr, w, h);
  if (!render) return nullptr;
  render->setInterpolationQuality(platform::InterpolationQuality::High);
  // The surrounding 5-pixel border stays transparent because the render was cleared first.
  drawImage(render, image, Rect(5, 5, size.width - 10, size.height - 10));
  return RenderHelper::TakeImageFromRender(render);
}

ImagePtr Image::ResizeImageWithTransparentToFitin(const ImagePtr& image, Size box) {
  if (box.width <= 10 || box.height <= 10) return ResizeImageToFitin(image, box);
  return ResizeImageWithTransparent(image, box);
}

ImagePtr Image::GetSquareThumbnail(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  Size s = image->size();
  if (s.width <= 0 || s.height <= 0) return nullptr;
  const double a = size.width, b = size.height;
  if (a < 1 || b < 1) return nullptr;
  // The centre is cut first and only it is scaled: a long thin picture never needs a scaled
  // whole far over the bitmap bound (1000 × 3 into 80 × 80 would be 26,666 wide).
  auto upright = image->uprightImage();
  const double pw = upright->pixelWidth(), ph = upright->pixelHeight();
  // Cuts the largest centred region of the requested aspect: a picture relatively wider than the
  // target keeps full height, else full width. For 1000 × 3 into 80 × 80, 1000·80 > 3·80, so the
  // cut is 3 × 3.
  Rect cut = pw * b > ph * a ? Rect(0, 0, std::max(1.0, std::round(ph * a / b)), ph)
                             : Rect(0, 0, pw, std::max(1.0, std::round(pw * b / a)));
  // Truncation centres the cut with any odd pixel left over on the right or bottom: for the 3-wide
  // cut of 1000, x = trunc(997 / 2) = 498.
  cut.origin.x = std::trunc((pw - cut.size.width) / 2);
  cut.origin.y = std::trunc((ph - cut.size.height) / 2);
  auto centre = upright->croppedImage(cut);
  if (!centre) return nullptr;
  return ResizeImage(centre, size);
}

namespace {

// The pixel size of the picture as tiling sees it: upright (a quarter-turn orientation exchanges
// the sides). Every check of the edges and every tile uses this one size.
struct TilePixelSize {
  int width;
  int height;
};
// Uses the same quarter-turn exchange as uprightImage, so edge checks agree with the pixels
// tileNineParts copies.
TilePixelSize tileUprightSize(const ImagePtr& image) {
  switch (image->imageOrientation()) {
    case platform::ImageOrientation::Left:
    case platform::ImageOrientation::Right:
    case platform::ImageOrientation::LeftMirrored:
    case platform::ImageOrientation::RightMirrored:
      return {image->pixelHeight(), image->pixelWidth()};
    default:
      return {image->pixelWidth(), image->pixelHeight()};
  }
}

// Tiles the picture's nine parts to n centre columns and m centre rows, copying pixels.
ImagePtr tileNineParts(const ImagePtr& image, const Rect& edge, int n, int m, Rect* resultRect) {
  // Caps are measured on the upright pixels, so edgeRect is read in upright coordinates whatever
  // the stored orientation.
  auto upright = image->uprightImage();
  const int iw = upright->pixelWidth(), ih = upright->pixelHeight();
  const int left = static_cast<int>(edge.origin.x), top = static_cast<int>(edge.origin.y);
  const int cw = static_cast<int>(edge.size.width), ch = static_cast<int>(edge.size.height);
  // The right and bottom caps are whatever is left after the left cap and one centre tile;
  // negative means edgeRect runs past the picture.
  const int right = iw - left - cw, bottom = ih - top - ch;
  if (left < 0 || top < 0 || cw < 1 || ch < 1 || right < 0 || bottom < 0) return nullptr;
  // Output sides are computed in long so a large tile count cannot overflow before the bound
  // check.
  const long ow = left + static_cast<long>(n) * cw + right, oh = top + static_cast<long>(m) * ch + bottom;
  if (n < 0 || m < 0 || ow <= 0 || oh <= 0 || ow > kMaxBitmapSide || oh > kMaxBitmapSide) return nullptr;
  // Maps an output coordinate to its source: inside the leading cap it is itself, across the count
  // tiles it repeats the centre, beyond them it shifts into the trailing cap. With cap 10, tile
  // 20, count 3, output 45 reads 10 + 35 % 20 = 25 and output 70 reads 30, the first trailing-cap
  // pixel.
  auto mapAxis = [](long o, int cap, int tile, int count) -> int {
    if (o < cap) return static_cast<int>(o);
    if (o < cap + static_cast<long>(count) * tile) return cap + static_cast<int>((o - cap) % tile);
    // With count zero this still lands on the trailing cap, since o − 0 + tile starts at cap +
    // tile.
    return static_cast<int>(o - static_cast<long>(count) * tile + tile);
  };
  platform::Data out(static_cast<size_t>(ow) * oh * 4);
  const auto& src = upright->pixels();
  for (long y = 0; y < oh; ++y) {
    const int sy = mapAxis(y, top, ch, m);
    for (long x = 0; x < ow; ++x) {
      const int sx = mapAxis(x, left, cw, n);
      std::memcpy(&out[(static_cast<size_t>(y) * ow + x) * 4], &src[(static_cast<size_t>(sy) * iw + sx) * 4], 4);
    }
  }
  // The reported rect is the tiled centre in the output picture, n × cw by m × ch.
  if (resultRect) *resultRect = Rect(left, top, static_cast<double>(n) * cw, static_cast<double>(m) * ch);
  return platform::Image::imageWithPixels(static_cast<int>(ow), static_cast<int>(oh), std::move(out));
}

// The picture must be strictly larger than caps plus centre on each axis, that is, edgeRect must
// leave room inside the upright size.
bool tileEdgesAccepted(const ImagePtr& image, const Rect& edge) {
  if (!image) return false;
  const auto [iw, ih] = tileUprightSize(image);
  return edge.origin.x >= 0 && edge.origin.y >= 0 && edge.size.width >= 1 && edge.size.height >= 1 &&
         iw > edge.origin.x + edge.size.width && ih > edge.origin.y + edge.size.height;
}

}  // namespace

ImagePtr Image::GetTileImageWithInnerSize(const ImagePtr& image, const Rect& edgeRect, Size innerSize,
                                          Rect* resultImageRect) {
  if (!tileEdgesAccepted(image, edgeRect) || innerSize.width < 0 || innerSize.height < 0) {
    TWYN_LOG_ERROR("{} [Line {}] Error!!! Failed to create tile image!",
                   "+[Image GetTileImage:edgeRect:withInnerSize:resultImageRect:]", 319);
    return nullptr;
  }
  // The inner size is divided by whole-pixel tile sides and rounded to the nearest count: inner
  // width 50 with a 20-pixel tile gives round(2.5) = 3 tiles.
  const int n = static_cast<int>(std::round(innerSize.width / static_cast<int>(edgeRect.size.width)));
  const int m = static_cast<int>(std::round(innerSize.height / static_cast<int>(edgeRect.size.height)));
  return tileNineParts(image, edgeRect, n, m, resultImageRect);
}

ImagePtr Image::GetTileImageWithOutterSize(const ImagePtr& image, const Rect& edgeRect, Size outerSize,
                                           Rect* resultImageRect) {
  bool ok = tileEdgesAccepted(image, edgeRect);
  double capsW = 0, capsH = 0;
  if (ok) {
    const int left = static_cast<int>(edgeRect.origin.x), top = static_cast<int>(edgeRect.origin.y);
    // capsW is left plus right cap, the upright width minus the centre tile; the outer size must
    // at least hold both caps.
    capsW = tileUprightSize(image).width - static_cast<int>(edgeRect.size.width);
    capsH = tileUprightSize(image).height - static_cast<int>(edgeRect.size.height);
    (void)left;
    (void)top;
    ok = outerSize.width >= capsW && outerSize.height >= capsH;
  }
  if (!ok) {
    TWYN_LOG_ERROR("{} [Line {}] Error!!! Failed to create tile image!",
                   "+[Image GetTileImage:edgeRect:withOutterSize:resultImageRect:]", 388);
    return nullptr;
  }
  // Tiles fill what remains after the caps, rounded: outer 95 with caps 20 and tile 20 gives
  // round(3.75) = 4, so the result is 100 wide rather than exactly 95.
  const int n = static_cast<int>(std::round((outerSize.width - capsW) / static_cast<int>(edgeRect.size.width)));
  const int m = static_cast<int>(std::round((outerSize.height - capsH) / static_cast<int>(edgeRect.size.height)));
  return tileNineParts(image, edgeRect, n, m, resultImageRect);
}

ImagePtr Image::GetStrechableImage(const ImagePtr& image, const platform::EdgeInsets& edges, Size size) {
  if (!image || !sideAccepted(static_cast<int>(size.width), static_cast<int>(size.height))) return nullptr;
  auto tiled = image->resizableImage(edges, platform::ImageResizingMode::Tile);
  auto render = GraphicsContext::createImageContext(size, false, 1);
  if (!tiled || !render) return nullptr;
  tiled->drawInRect(*render, Rect(0, 0, size.width, size.height));
  return render->takeImage();
}

ImagePtr Image::GetTileImage2(const ImagePtr& image, const Rect& edgeRect, Size outerSize, Rect* resultImageRect) {
  bool ok = tileEdgesAccepted(image, edgeRect) &&
            sideAccepted(static_cast<int>(outerSize.width), static_cast<int>(outerSize.height));
  int left = 0, top = 0, right = 0, bottom = 0;
  const int cw = static_cast<int>(edgeRect.size.width), ch = static_cast<int>(edgeRect.size.height);
  if (ok) {
    left = static_cast<int>(edgeRect.origin.x);
    top = static_cast<int>(edgeRect.origin.y);
    right = tileUprightSize(image).width - left - cw;
    bottom = tileUprightSize(image).height - top - ch;
    ok = outerSize.width >= left + right && outerSize.height >= top + bottom;
  }
  if (!ok) {
    TWYN_LOG_ERROR("{} [Line {}] Error!!! Failed to create tile image!",
                   "+[Image GetTileImage2:edgeRect:withOutterSize:resultImageRect:]", 459);
    return nullptr;
  }
  // midW and midH are the exact space for the middle cells, which the stretched tiles must fill.
  const double midW = outerSize.width - left - right, midH = outerSize.height - top - bottom;
  // At least one tile, so the middle row and column exist to stretch even when the outer size
  // equals the caps.
  const int n = std::max(1, static_cast<int>(std::round(midW / cw)));
  const int m = std::max(1, static_cast<int>(std::round(midH / ch)));
  // The tiled picture is an intermediate; its middle of n × cw pixels is then scaled into midW, so
  // outer 95 with 20 of caps and 20-pixel tiles stretches 80 tiled pixels into 75.
  auto tiled = tileNineParts(image, edgeRect, n, m, nullptr);
  auto render = GraphicsContext::createImageContext(outerSize, false, 1);
  if (!tiled || !render) return nullptr;
  render->setInterpolationQuality(platform::InterpolationQuality::High);
  // Nine cells: source columns/rows of the tiled picture → destination columns/rows.
  const double sx[4] = {0, double(left), double(left + n * cw), double(tiled->pixelWidth())};
  const double sy[4] = {0, double(top), double(top + m * ch), double(tiled->pixelHeight())};
  const double dx[4] = {0, double(left), left + midW, outerSize.width};
  const double dy[4] = {0, double(top), top + midH, outerSize.height};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      // Cells of zero width or height, such as a missing left cap, are skipped instead of cropping
      // an empty rect.
      if (sx[col + 1] <= sx[col] || sy[row + 1] <= sy[row] || dx[col + 1] <= dx[col] || dy[row + 1] <= dy[row])
        continue;
      auto part = tiled->croppedImage(Rect(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]));
      if (part) part->drawInRect(*render, Rect(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]));
    }
  // Unlike the other tiling routines, the reported centre is the stretched size, not a whole
  // number of tiles.
  if (resultImageRect) *resultImageRect = Rect(left, top, midW, midH);
  return render->takeImage();
}

std::vector<uint8_t> Image::getImageData(const ImagePtr& image) {
  if (!image) return {};
  return image->pixels();
}

ImagePtr Image::createImage(const BitmapData& bitmap) {
  if (!bitmap.getPixelData() || bitmap.getBPP() != 4) return nullptr;
  // Only 4-byte bitmaps are taken, so bytes per row is 4 × width and the copy covers exactly the
  // buffer create allocated.
  const size_t bytes = static_cast<size_t>(bitmap.getBytesPerRow()) * bitmap.getHeight();
  platform::Data copy(bitmap.getPixelData(), bitmap.getPixelData() + bytes);
  return platform::Image::imageWithPixels(bitmap.getWidth(), bitmap.getHeight(), std::move(copy));
}

std::unique_ptr<BitmapData> Image::getBitmapData(const ImagePtr& image) {
  if (!image) return nullptr;
  auto bitmap = std::make_unique<BitmapData>();
  // The bitmap gets the truncated point size and the picture is drawn to fill it, so a picture
  // with scale above 1 is reduced to its point size.
  const int w = getImageWidth(image), h = getImageHeight(image);
  if (!bitmap->create(w, h, 4)) return nullptr;
  // A fresh bitmap starts transparent black, so a translucent picture picks up nothing.
  std::memset(bitmap->getPixelData(), 0, static_cast<size_t>(w) * h * 4);
  auto render = RenderHelper::CreateRender(bitmap->getPixelData(), w, h);
  if (!render) return nullptr;
  drawImage(render, image, Rect(0, 0, w, h));
  return bitmap;
}

// ---- DirectoryManager

std::string DirectoryManager::getDocumentsDirectory() { return platform::Sandbox::documentsPath(); }
std::string DirectoryManager::getTempDirectory() { return platform::Sandbox::tmpPath(); }

bool DirectoryManager::createDirectoryAtPath(const std::string& path) {
  return platform::FileManager::createDirectory(path, false);
}

std::optional<std::vector<std::string>> DirectoryManager::enumarateDirectoryAtPath(const std::string& path,
                                                                                  bool inDocuments) {
  // With inDocuments the path is joined under the Documents folder; otherwise it is used as given.
  std::string full = inDocuments ? (std::filesystem::path(getDocumentsDirectory()) / path).string() : path;
  return platform::FileManager::contentsOfDirectory(full);
}

bool DirectoryManager::createDirectoryAtDocumentsWithName(const std::string& name) {
  return createDirectoryAtPath((std::filesystem::path(getDocumentsDirectory()) / name).string());
}

// ---- ImageProcess

ImagePtr ImageProcess::scaleImage(const ImagePtr& image, float s) {
  if (!image) return nullptr;
  const double w = image->pixelWidth(), h = image->pixelHeight();
  // A picture already within s × s is returned itself, not a copy.
  if (w <= s && h <= s) return image;
  double nw = w, nh = h;
  if (nw > s) {
    nh = nh * s / nw;
    nw = s;
  }
  if (nh > s) {
    nw = nw * s / nh;
    nh = s;
  }
  // Each step fits one side and scales the other: 4000 × 3000 with s = 1000 gives 1000 × 750,
  // which needs no second step; truncation and std::max keep at least one pixel a side.
  return image->resizedImage(std::max(1, static_cast<int>(nw)), std::max(1, static_cast<int>(nh)));
}

ImagePtr ImageProcess::resizeImage(platform::ByteView data, int maxPixels, bool keepRatio) {
  auto source = platform::ImageSource::createWithFirstFrame(data);
  if (!source) {
    TWYN_LOG_ERROR("image source is null");
    return nullptr;
  }
  // The requested side is clamped to 1 to kMaxBitmapSide before decoding, so a zero or huge
  // request still yields a bounded thumbnail.
  auto thumb = source->createThumbnail(std::clamp(maxPixels, 1, kMaxBitmapSide), true);
  if (!thumb) {
    TWYN_LOG_ERROR("thumbnail image is not created");
    return nullptr;
  }
  if (keepRatio) return thumb;
  const int w = thumb->pixelWidth(), h = thumb->pixelHeight(), side = std::min(w, h);
  // The centred square; truncation places any odd pixel on the right or bottom.
  return thumb->croppedImage(Rect(std::trunc((w - side) * 0.5), std::trunc((h - side) * 0.5), side, side));
}

ImagePtr ImageProcess::cropImage(const ImagePtr& image, float w, float h, bool scale) {
  if (!image || w <= 0 || h <= 0 || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  // e is the target aspect, width over height.
  const double e = static_cast<double>(w) / h;
  ImagePtr working = image;
  if (scale) {
    const double r = static_cast<double>(image->pixelWidth()) / image->pixelHeight();
    // Scales so the side that will be cropped away still covers the target: a picture narrower
    // than e gets its width near w, a wider one its height near h, through scaleImage's s × s fit.
    working = scaleImage(image, static_cast<float>(r < e ? w / r : r * h));
    if (!working) return nullptr;
  }
  const double iw = working->pixelWidth(), ih = working->pixelHeight();
  // The crop keeps the bottom rows or the right columns: 400 × 300 with e = 1 is wider than e, so
  // the cut is the 300 × 300 starting at x = 100.
  Rect crop = iw / ih < e ? Rect(0, ih - iw / e, iw, iw / e) : Rect(iw - e * ih, 0, e * ih, ih);
  return working->croppedImage(crop);
}

ImagePtr ImageProcess::createSquareThumbnail(const ImagePtr& image) {
  if (!image) return nullptr;
  auto upright = image->uprightImage();
  const int w = upright->pixelWidth(), h = upright->pixelHeight(), side = std::min(w, h);
  // Integer halving centres the square, an odd excess leaving one more pixel after it than before.
  return upright->croppedImage(Rect((w - side) / 2, (h - side) / 2, side, side));
}

ImagePtr ImageProcess::correctImage(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  const int orientation = static_cast<int>(image->imageOrientation());
  // The range check runs before any drawing, so an out-of-range orientation throws instead of
  // rendering.
  if (orientation < 0 || orientation > 7) throw std::logic_error("Invalid image orientation");
  // The box applies to the stored pixel size; the render is that fitted size, its sides exchanged
  // for the quarter turns.
  const bool quarter = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
  const double pw = image->pixelWidth(), ph = image->pixelHeight();
  Rect fitted = fitRectInBox(static_cast<float>(pw), static_cast<float>(ph), Rect(0, 0, size.width, size.height));
  double w = fitted.size.width, h = fitted.size.height;
  if (pw < w) {  // never enlarged
    w = pw;
    h = ph;
  }
  // The fit is made on the stored sides, then exchanged for quarter-turn orientations so the
  // render has the upright shape.
  if (quarter) std::swap(w, h);
  if (w < 1 || h < 1) return nullptr;
  auto render = GraphicsContext::createImageContext(Size{w, h}, false, 1);
  if (!render) return nullptr;
  render->setInterpolationQuality(platform::InterpolationQuality::High);
  // Drawing through the image honours its orientation: upright and whole in the w × h result.
  auto point = platform::Image::imageWithImage(*image, 1, image->imageOrientation());
  point->drawInRect(*render, Rect(0, 0, w, h));
  return render->takeImage();
}

}  // namespace photos
