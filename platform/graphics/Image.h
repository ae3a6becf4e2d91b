#pragma once
// An immutable picture: decoded pixels (RGBA, 8 bits a component, alpha premultiplied, rows
// packed, row 0 at the top) with a scale (pixels a point) and an orientation that says how the
// stored pixels are turned for display. Its size in points is the displayed size: the pixel size
// divided by the scale, width and height exchanged for the quarter-turn orientations.
//
// An image may also carry cap insets (it is then drawn as nine parts whose corners keep their
// size) or animation frames with a total duration.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/BlendMode.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsContext.h"

namespace platform {

// How the stored pixels are turned for display (EXIF orientations 1, 3, 8, 6, 2, 4, 5, 7).
enum class ImageOrientation : int32_t {
  Up = 0,
  Down = 1,           // turned half a turn
  Left = 2,           // stored a quarter turn clockwise: shown turned a quarter turn counter-clockwise
  Right = 3,          // stored a quarter turn counter-clockwise: shown turned a quarter turn clockwise
  UpMirrored = 4,     // flipped left to right
  DownMirrored = 5,   // flipped top to bottom
  LeftMirrored = 6,   // transposed
  RightMirrored = 7,  // transposed the other way
};

// How the middle parts of an image with cap insets fill their room.
enum class ImageResizingMode { Tile = 0, Stretch = 1 };

class Image : public std::enable_shared_from_this<Image> {
 public:
  // Wraps pixels (width × height × 4 bytes, premultiplied). Null when the sizes do not match.
  static std::shared_ptr<Image> imageWithPixels(int width, int height, Data pixels, double scale = 1,
                                                ImageOrientation orientation = ImageOrientation::Up);
  // The same for an animation frame's pixels taken from FrameReserve (scale 1, upright): the last
  // image holding them gives them back to it.
  static std::shared_ptr<Image> imageWithFramePixels(int width, int height, Data pixels);
  // Decodes JPEG, PNG, GIF (its first frame only; later frames are not read) or WebP; a JPEG's
  // EXIF orientation becomes the image's. Null for data that cannot be decoded or whose header
  // declares more than ImageSource::kMaxPixels; the reason goes to `error` when given, and to the log.
  static std::shared_ptr<Image> imageWithData(ByteView data, double scale = 1, std::string* error = nullptr);
  // Decodes a file. A name ending in "@2x" gives scale 2; for a plain name the "@2x" file beside
  // it is preferred when the screen scale is 2 or more.
  static std::shared_ptr<Image> imageWithContentsOfFile(const std::filesystem::path& path);
  // An image of the bundle folder (GraphicsSettings), cached by name. A name without extension
  // means ".png"; "name@2x.ext" is preferred on a screen of scale 2 or more, the plain file
  // otherwise, each falling back to the other. Absolute names and names with ".." find nothing.
  static std::shared_ptr<Image> imageNamed(const std::string& name);
  static void clearNamedImageCache();
  // The same pixels with another scale and orientation.
  static std::shared_ptr<Image> imageWithImage(const Image& image, double scale, ImageOrientation orientation);
  // An animated image: shows the first frame; null for no frames.
  static std::shared_ptr<Image> animatedImageWithImages(std::vector<std::shared_ptr<Image>> images, double duration);

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  size_t bytesPerRow() const { return static_cast<size_t>(width_) * 4; }
  const Data& pixels() const { return *pixels_; }
  GraphicsContext::Pixel pixelAt(int x, int y) const;
  // True when every pixel is opaque.
  bool isOpaque() const;
  Size size() const;
  double scale() const { return scale_; }
  ImageOrientation imageOrientation() const { return orientation_; }

  // Caps: a stretchable image keeps `leftCapWidth` and `topCapHeight` points, stretches the one
  // point after them and keeps the rest (a cap of 0 stretches the whole width or height).
  std::shared_ptr<Image> stretchableImage(int leftCapWidth, int topCapHeight) const;
  std::shared_ptr<Image> resizableImage(const EdgeInsets& capInsets,
                                        ImageResizingMode mode = ImageResizingMode::Tile) const;
  EdgeInsets capInsets() const { return capInsets_; }
  ImageResizingMode resizingMode() const { return resizingMode_; }
  int leftCapWidth() const { return leftCapWidth_; }
  int topCapHeight() const { return topCapHeight_; }

  const std::vector<std::shared_ptr<Image>>& images() const { return images_; }
  double duration() const { return duration_; }

  // Draws the image upright into the rectangle of a user space whose y axis points down (the
  // space of an image context), honouring orientation and cap insets.
  void drawInRect(GraphicsContext& context, const Rect& rect) const;
  void drawInRect(GraphicsContext& context, const Rect& rect, BlendMode mode, double alpha) const;
  void drawAtPoint(GraphicsContext& context, Point point) const;
  // Maps coordinates of the stored pixels (y down) to those of the displayed, upright picture.
  AffineTransform orientationTransform() const;

  // The picture turned upright (orientation Up), same scale; this very image when already upright.
  std::shared_ptr<const Image> uprightImage() const;
  // The upright picture resampled to the pixel size; same scale. Null for a size below 1. Only
  // the result's size is turned upright (the picture is resampled as stored).
  std::shared_ptr<Image> resizedImage(int pixelWidth, int pixelHeight,
                                      InterpolationQuality quality = InterpolationQuality::High) const;
  // The stored pixels inside the rectangle (pixel units, cut to the picture); null when empty.
  std::shared_ptr<Image> croppedImage(const Rect& pixelRect) const;

  // Encodings of the upright picture. PNG keeps the alpha; JPEG (quality 0..1) shows what is
  // transparent as black. Absent when the encoder fails.
  std::optional<Data> pngData() const;
  std::optional<Data> jpegData(double quality) const;

  Image(int width, int height, std::shared_ptr<const Data> pixels, double scale, ImageOrientation orientation);
  ~Image();

 private:
  std::shared_ptr<Image> copy() const;
  // The stored pixels turned upright into a new picture (any orientation, Up included).
  std::shared_ptr<Image> turnedUpright() const;
  void drawNineParts(GraphicsContext& context, const Rect& rect) const;

  int width_ = 0, height_ = 0;
  std::shared_ptr<const Data> pixels_;
  double scale_ = 1;
  ImageOrientation orientation_ = ImageOrientation::Up;
  EdgeInsets capInsets_;
  bool hasCaps_ = false;
  ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
  int leftCapWidth_ = 0, topCapHeight_ = 0;
  std::vector<std::shared_ptr<Image>> images_;
  double duration_ = 0;
  mutable std::atomic<int> opaque_{-1};  // -1 not known yet
  // The pixels came from FrameReserve and go back to it.
  bool framePixels_ = false;
};

}  // namespace platform
