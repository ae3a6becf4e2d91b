#pragma once
// Drawing helpers shared by the drawable nodes (engine-internal).

#include "Game/engine/CCGeometry.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class GraphicsContext;
class Image;
}  // namespace platform

namespace cocos2d {

platform::AffineTransform toPlatform(const CCAffineTransform& t);
void fillRect(platform::GraphicsContext& context, const CCRect& rect, const ccColor3B& color, unsigned char opacity);
// Draws the image upright into the node-space rectangle (y up).
void drawImage(platform::GraphicsContext& context, const platform::Image& image, const CCRect& rect,
               unsigned char opacity);

}  // namespace cocos2d

#include <memory>

namespace cocos2d {
// The pixels of a rectangle of the image (x, y from the top-left in pixels); when `rotated`, the
// rectangle holds the picture turned a quarter clockwise and the result is turned back (its size is
// then h × w). Null when the rectangle is not inside the image.
std::shared_ptr<platform::Image> cropImage(const platform::Image& image, int x, int y, int w, int h, bool rotated);
}  // namespace cocos2d
