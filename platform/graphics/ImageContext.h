#pragma once
// The current drawing context of each thread, as the phone's drawing code finds it: a stack per
// thread onto which image contexts are begun and ended, and other contexts pushed and popped.

#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace platform {

class ImageContext {
 public:
  // Begins an image context of `size` points (top-left origin) and makes it current. Scale 0 takes
  // the screen scale. Null, and nothing made current, for an empty size.
  static std::shared_ptr<GraphicsContext> begin(Size size, bool opaque = false, double scale = 1);
  // The current context of this thread; null when there is none.
  static std::shared_ptr<GraphicsContext> current();
  // The current context's contents as an image; null without a current context.
  static std::shared_ptr<Image> imageFromCurrentContext();
  // Ends the current context (pops it).
  static void end();
  // Makes an existing context current until the matching pop.
  static void push(std::shared_ptr<GraphicsContext> context);
  static void pop();
};

}  // namespace platform
