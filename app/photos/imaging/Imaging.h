#pragma once
// The imaging toolkit of the photo filters and the beauty engine: an owned pixel buffer
// (BitmapData), bitmap contexts with the lower-left origin (RenderHelper), loading, saving,
// resizing and tiling of pictures (Image), folder helpers (DirectoryManager) and a second set of
// resizing and cropping routines (ImageProcess). Pixels are RGBA, premultiplied, rows packed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace photos {

using ImagePtr = std::shared_ptr<platform::Image>;
using RenderPtr = std::shared_ptr<platform::GraphicsContext>;

// Largest side, in pixels, of any bitmap the imaging code makes (a 64-megapixel square).
inline constexpr int kMaxBitmapSide = 8192;

// The most pixels a filter pass takes (a setting): a larger picture is refused (nil) before any
// picture-sized buffer is made. The default is a 12-megapixel phone camera's picture, 4032 x 3024
// (12,192,768 pixels, about 47 MiB a picture-sized buffer).
class FilterSettings {
 public:
  static constexpr int64_t kDefaultMaxFilterPixels = int64_t{4032} * 3024;
  static int64_t maxFilterPixels();
  // Values below 1 restore the default.
  static void setMaxFilterPixels(int64_t pixels);
  // True when a filter may work on the picture (by its upright pixel size).
  static bool accepts(const std::shared_ptr<platform::Image>& image);
  // The picture itself when a filter may work on it; else the picture upright and reduced, its
  // aspect kept, to the largest size within the bound (a screen that shows a filtered photo shows
  // a larger one that way instead of nothing). Null for null or when the reduction fails.
  static std::shared_ptr<platform::Image> withinBound(const std::shared_ptr<platform::Image>& image);
};

class BitmapData {
 public:
  BitmapData() = default;
  ~BitmapData() { releaseData(); }
  BitmapData(const BitmapData&) = delete;
  BitmapData& operator=(const BitmapData&) = delete;

  // Frees any buffer and allocates w × h × bpp bytes (not cleared). False for sizes that are not
  // positive or exceed kMaxBitmapSide, or when the allocation fails.
  bool create(int w, int h, int bpp);
  int getWidth() const { return m_nWidth; }
  int getHeight() const { return m_nHeight; }
  int getBPP() const { return m_nBPP; }
  uint8_t* getPixelData() { return m_pPixelData; }
  const uint8_t* getPixelData() const { return m_pPixelData; }
  int getBitsPerChannel() const { return 8; }
  int getBytesPerRow() const { return m_nWidth * m_nBPP; }
  void releaseData();

 private:
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBPP = 4;
  uint8_t* m_pPixelData = nullptr;
};

class RenderHelper {
 public:
  // A w × h bitmap context over the buffer (4 × w bytes a row), or over a cleared buffer of its
  // own when `buffer` is null. Its user space has the origin at the lower left. Null when the
  // size is refused.
  static RenderPtr CreateRender(uint8_t* buffer, int w, int h);
  // CreateRender, then every pixel white with alpha 0 (transparent once premultiplied).
  static RenderPtr CreateTransParentRender(uint8_t* buffer, int w, int h);
  static ImagePtr GetImageFromRender(const RenderPtr& render);
  // The same for a render that is done: its buffer becomes the image without a copy (the render
  // is left empty).
  static ImagePtr TakeImageFromRender(const RenderPtr& render);
  // Flips the y axis: scale (1, -1), then translate (0, -h).
  static void MirroCoordination(const RenderPtr& render, int h);
};

class Image {
 public:
  static ImagePtr loadImage(const std::string& path);
  // The bundle resource of the full name (no type).
  static ImagePtr loadImageFromRes(const std::string& name);
  // By extension, without regard to case: "png"; "jpg"/"jpeg" at quality 0.0; "bmp" writes
  // nothing. False for a nil image, an unsupported extension or a failed write.
  static bool saveImage(const ImagePtr& image, const std::string& path);
  static bool saveImageInDocumentDirectory(const ImagePtr& image, const std::string& path);
  static bool saveImageAsBmp(const ImagePtr& image, const std::string& path);
  static bool saveImageAsPng(const ImagePtr& image, const std::string& path);
  static bool saveImageAsJpg(const ImagePtr& image, const std::string& path, float quality);

  // The point size truncated; 0 for nil.
  static int getImageWidth(const ImagePtr& image);
  static int getImageHeight(const ImagePtr& image);
  // The stored pixel size; zero for nil.
  static platform::Size getImageSize(const ImagePtr& image);
  static platform::Rect getInnerRect(const ImagePtr& image, const platform::Rect& box);
  static platform::Rect getOuterRect(const ImagePtr& image, const platform::Rect& box);
  static void drawImage(const RenderPtr& render, const ImagePtr& image, const platform::Rect& rect);

  static ImagePtr ResizeImage(const ImagePtr& image, platform::Size size);
  static ImagePtr ResizeImageToFitin(const ImagePtr& image, platform::Size box);
  static ImagePtr ResizeImageWithTransparent(const ImagePtr& image, platform::Size size);
  static ImagePtr ResizeImageWithTransparentToFitin(const ImagePtr& image, platform::Size box);
  static ImagePtr GetSquareThumbnail(const ImagePtr& image, platform::Size size);

  // Nine-part tiling: edgeRect is the stretchable centre (x, y = the left and top caps; width,
  // height = the centre tile). Nil when the centre is empty, the image is not larger than caps
  // plus centre, the outer size is smaller than the caps, or the result would be too large.
  static ImagePtr GetTileImageWithInnerSize(const ImagePtr& image, const platform::Rect& edgeRect,
                                            platform::Size innerSize, platform::Rect* resultImageRect);
  static ImagePtr GetTileImageWithOutterSize(const ImagePtr& image, const platform::Rect& edgeRect,
                                             platform::Size outerSize, platform::Rect* resultImageRect);

  // Exactly the outer size: the centre column and row are tiled (at least one tile) and the
  // middle cells stretched over outer size − caps. Refused as GetTileImageWithOutterSize.
  static ImagePtr GetTileImage2(const ImagePtr& image, const platform::Rect& edgeRect, platform::Size outerSize,
                                platform::Rect* resultImageRect);
  // Insets (top, left, bottom, right) keep their corners; edges and centre are tiled over the
  // size. Nil for nil, an empty size or one above kMaxBitmapSide.
  static ImagePtr GetStrechableImage(const ImagePtr& image, const platform::EdgeInsets& edges, platform::Size size);

  // A w × h × 4 copy of the picture's pixels in the pixel layout; empty for nil.
  static std::vector<uint8_t> getImageData(const ImagePtr& image);
  static ImagePtr createImage(const BitmapData& bitmap);
  // A new bitmap of the picture's truncated point size with the picture drawn into it; the
  // bitmap is cleared first. Null for nil or a refused size.
  static std::unique_ptr<BitmapData> getBitmapData(const ImagePtr& image);
};

class DirectoryManager {
 public:
  static std::string getDocumentsDirectory();
  static std::string getTempDirectory();
  static bool createDirectoryAtPath(const std::string& path);
  static std::optional<std::vector<std::string>> enumarateDirectoryAtPath(const std::string& path, bool inDocuments);
  static bool createDirectoryAtDocumentsWithName(const std::string& name);
};

class ImageProcess {
 public:
  // The input when both sides are at most s; else scaled to fit within s × s.
  static ImagePtr scaleImage(const ImagePtr& image, float s);
  // A thumbnail of encoded data, at most maxPixels on its long side (bounded by kMaxBitmapSide),
  // turned upright; with keepRatio false its centred square. Nil when the data cannot be decoded.
  static ImagePtr resizeImage(platform::ByteView data, int maxPixels, bool keepRatio);
  // Crops to the ratio W / H, keeping the last rows or columns; with scale the image is first
  // scaled through scaleImage.
  static ImagePtr cropImage(const ImagePtr& image, float w, float h, bool scale);
  // The centred square of side min(width, height).
  static ImagePtr createSquareThumbnail(const ImagePtr& image);
  // The picture redrawn upright (every orientation): its stored pixel size fitted into the size
  // without enlarging, the sides exchanged for the quarter turns. Throws std::logic_error
  // ("Invalid image orientation") for an orientation above 7.
  static ImagePtr correctImage(const ImagePtr& image, platform::Size size);
};

}  // namespace photos
