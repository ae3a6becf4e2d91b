#pragma once
// The picture category that scales pictures and turns them upright: correctImge (upright and
// scaled down to fit a box, never enlarged) is the one scaling entry of the photo features;
// resizedImageToSize redraws a picture upright at a size given in its stored pixel orientation;
// resizedImageToFitInSize fits it into bounds. Results are upright, at the screen's scale.
// Stateless and safe from any thread (each call draws into a bitmap of its own).

#include <memory>

#include "platform/graphics/Geometry.h"

namespace platform {
class Image;
}

class ResizeCategory {
 public:
  // Upright, fitted to the box by its stored pixel size, never enlarged; no side below one pixel.
  // Null for a null or empty picture, or a box that leaves nothing.
  static std::shared_ptr<platform::Image> correctImge(const platform::Image& image, platform::Size box);
  // The picture scaled to the target (width by target width / stored width, height by target
  // height / stored height) and drawn upright onto a canvas of the target size (its sides
  // exchanged for the quarter-turn orientations); a reduction averages areas of the picture. Null
  // for an empty picture or target, or a canvas larger than the imaging code makes.
  static std::shared_ptr<platform::Image> resizedImageToSize(const platform::Image& image, platform::Size size);
  // Fitted into the bounds (exchanged for the quarter-turn orientations); a picture smaller than
  // the bounds keeps its size unless scaleIfSmaller.
  static std::shared_ptr<platform::Image> resizedImageToFitInSize(const platform::Image& image, platform::Size bounds,
                                                                  bool scaleIfSmaller);
  // The stored-pixel transform that turns the orientation upright (identity for values above 7).
  static platform::AffineTransform orientationTransform(int orientation, double w, double h);
};
