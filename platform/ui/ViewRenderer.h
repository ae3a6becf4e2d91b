#pragma once
// Draws a view tree into a drawing context, as the phone's layers render: for every visible view,
// its background (rounded by the layer's corner radius), its own content (a picture placed by the
// content mode, a label's text, a text input's text or placeholder, a button's background picture,
// whatever drawRect draws), then the sublayers of its layer that are layers of their own (a camera
// preview), then its subviews, clipped to the rounded bounds when the layer masks
// to bounds, and finally the layer's border. Hidden views and views of alpha 0 draw nothing; a view
// whose alpha is below 1 is drawn as one group and then blended with its alpha. Each view's
// transform turns it about its centre.
//
// The context's user space is taken to have its y axis pointing down (an image context). The
// model values are drawn (not the in-flight values of running animations).

#include <filesystem>
#include <memory>
#include <string>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace platform {

class Layer;
class View;

class ViewRenderer {
 public:
  // Draws the view and its subviews in the view's own coordinate space (its bounds, so a scrolled
  // view's visible part lies at its content offset), with the view's alpha but without its
  // position or transform. Pending layout is served first. This is what Layer::renderInContext does.
  static void renderInContext(View& view, GraphicsContext& context);
  // Draws a layer of its own and its sublayers in the layer's own coordinates (its bounds): the
  // background, what drawInContext draws, the sublayers, each at its frame, then the border;
  // clipped to the rounded bounds when it masks to bounds. Hidden layers draw nothing.
  static void renderLayerInContext(Layer& layer, GraphicsContext& context);
  // The visible part of the view (its bounds) as a picture of the view's size at the scale (0: the
  // main screen's scale). Null for a view without area or a picture beyond the size limit.
  static std::shared_ptr<Image> imageOfView(View& view, double scale = 0, bool opaque = false);
  // What the main screen shows: every visible window, lowest level first, each at its frame, over
  // a black screen. Null when the screen has no area.
  static std::shared_ptr<Image> imageOfScreen(double scale = 0);
  // Writes the picture as PNG (replacing the file atomically); false, with the reason in `error`
  // when given, when it cannot be encoded or written.
  static bool writePNG(const Image& image, const std::filesystem::path& path, std::string* error = nullptr);
};

}  // namespace platform
