#pragma once
// The common frame of a filter recipe: the source drawn into a cleared W × H bitmap context,
// then overlays, fills, curves and tone tables on its pixels, then the result as a new image.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/photos/imaging/Imaging.h"
#include "platform/graphics/BlendMode.h"

// A filter's face in the picker: its example image (art by name) and its name.
#define TWYN_FILTER_FACE(Class, key, button)                     \
  ImagePtr Class::getExampleImage() { return artNamed(button); } \
  std::string Class::getFilterName() { return key; }

namespace photos {

// Control points of one channel, x → y.
struct CurvePoints {
  std::vector<uint8_t> x, y;
  CurvePoints(std::initializer_list<std::pair<int, int>> points) {
    for (auto [px, py] : points) {
      x.push_back(static_cast<uint8_t>(px));
      y.push_back(static_cast<uint8_t>(py));
    }
  }
};

// Art among the app's resources: by full name (cached lookup) or by base name and type
// (uncached; with `thumb`, thumbnails take the "_thumb" file).
ImagePtr artNamed(const std::string& name);
ImagePtr artAtPath(const std::string& base, const std::string& type, bool thumbFile);

class FilterRecipe {
 public:
  // Null result() when the context cannot be made (a nil or empty picture).
  // With drawSource false the context starts empty (transparent black).
  FilterRecipe(const ImagePtr& source, bool forThumb, bool drawSource = true);
  // Over a square of side `side`: the centred square of the source is drawn into it.
  static FilterRecipe centredSquare(const ImagePtr& source, bool forThumb);

  bool ok() const { return render_ != nullptr; }
  int width() const { return w_; }
  int height() const { return h_; }
  bool forThumb() const { return thumb_; }
  uint8_t* pixels() { return render_->data(); }
  const RenderPtr& render() const { return render_; }

  // Draws the art over the rectangle (the whole picture when absent); missing art draws nothing.
  void overlay(const ImagePtr& art, platform::BlendMode mode, double alpha,
               std::optional<platform::Rect> rect = std::nullopt);
  void overlayNamed(const std::string& name, platform::BlendMode mode, double alpha) {
    overlay(artNamed(name), mode, alpha);
  }
  // By path; `hasThumb` says whether the art has a "_thumb" file.
  void overlayPath(const std::string& base, const std::string& type, bool hasThumb, platform::BlendMode mode,
                   double alpha) {
    overlay(artAtPath(base, type, hasThumb && thumb_), mode, alpha);
  }
  // Fills the picture with the opaque colour (components 0..255).
  void fill(double r, double g, double b, platform::BlendMode mode, double alpha);
  void setAlpha(double alpha);
  void curves(const CurvePoints& red, const CurvePoints& green, const CurvePoints& blue);
  void curvesAll(const CurvePoints& all) { curves(all, all, all); }
  void tone(int brightness, int contrast, int colourShift, int lumaContrast);

  void blurBox(int aperture);
  // The art resampled to the size it is drawn at when that enlarges it; else the art itself.
  ImagePtr resampledFor(const ImagePtr& art, const platform::Rect& target) const;
  // Where a texture covers the picture from the origin corner, aspect kept; the excess lies
  // beyond the far edges.
  platform::Rect textureFit(const ImagePtr& texture) const;

  // The picture made; the recipe's render is handed over (no copy), so this is the last step.
  ImagePtr result() { return render_ ? render_->takeImage() : nullptr; }

 private:
  RenderPtr render_;
  int w_ = 0, h_ = 0;
  bool thumb_ = false;
  FilterRecipe() = default;
};

}  // namespace photos
