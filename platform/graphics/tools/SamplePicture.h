#pragma once
// The sample picture of the graphics layer: shapes, blend modes, a picture, a stretched bubble
// and English and Chinese text, drawn into an image context. Shared by the sample tool and the
// test that compares it with a stored rendering.

#include <memory>

#include "platform/graphics/Image.h"

namespace platform {

class SamplePicture {
 public:
  static constexpr double kWidth = 360, kHeight = 240;
  // The picture at the scale; `photo` may be null (a placeholder is drawn instead).
  static std::shared_ptr<Image> render(double scale, const Image* photo);
};

}  // namespace platform
