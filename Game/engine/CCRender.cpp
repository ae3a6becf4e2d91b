/*
 * Drawing helpers for the engine's nodes. They convert the engine's affine transform to the
 * platform one, fill a coloured rectangle, draw an image with an opacity multiplier, and copy a
 * pixel region out of an image, optionally turning it back upright.
 */
#include "Game/engine/CCRender.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace cocos2d {

platform::AffineTransform toPlatform(const CCAffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

void fillRect(platform::GraphicsContext& context, const CCRect& rect, const ccColor3B& color, unsigned char opacity) {
  // Nothing is drawn for zero opacity or an empty rectangle. The channels are scaled from 0–255 to
  // 0–1.
  if (opacity == 0 || rect.size.width <= 0 || rect.size.height <= 0) return;
  context.setFillColor(platform::Color::rgba(color.r / 255.0, color.g / 255.0, color.b / 255.0, opacity / 255.0));
  context.beginPath();
  context.addRect(platform::Rect(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
  context.fillPath();
}

void drawImage(platform::GraphicsContext& context, const platform::Image& image, const CCRect& rect,
               unsigned char opacity) {
  if (opacity == 0) return;
  // Saving and restoring the state keeps the alpha change from reaching later drawing.
  context.saveGState();
  // The opacity multiplies the context's current alpha, so 0.5 combined with opacity 128 gives
  // about 0.25.
  context.setAlpha(context.alpha() * opacity / 255.0);
  context.drawImage(platform::Rect(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), image);
  context.restoreGState();
}

}  // namespace cocos2d

namespace cocos2d {

std::shared_ptr<platform::Image> cropImage(const platform::Image& image, int x, int y, int w, int h, bool rotated) {
  // A region that reaches past any edge returns null instead of reading outside the pixel buffer.
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > image.pixelWidth() || y + h > image.pixelHeight()) return nullptr;
  const platform::Data& src = image.pixels();
  size_t stride = image.bytesPerRow();
  int outW = rotated ? h : w, outH = rotated ? w : h;
  // The output is tightly packed at 4 bytes per pixel, while source rows use the image's
  // bytesPerRow stride.
  platform::Data out(static_cast<size_t>(outW) * static_cast<size_t>(outH) * 4);
  for (int oy = 0; oy < outH; ++oy) {
    for (int ox = 0; ox < outW; ++ox) {
      // Turned a quarter clockwise: the original's (ox, oy) sits at (w - 1 - oy, ox) of the region.
      int sx = rotated ? x + (w - 1 - oy) : x + ox;
      // For w = 3 and h = 2 rotated, the output is 2×3 and its top-left pixel (0, 0) is read from
      // source (x + 2, y).
      int sy = rotated ? y + ox : y + oy;
      const uint8_t* p = &src[static_cast<size_t>(sy) * stride + static_cast<size_t>(sx) * 4];
      uint8_t* q = &out[(static_cast<size_t>(oy) * static_cast<size_t>(outW) + static_cast<size_t>(ox)) * 4];
      q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = p[3];
    }
  }
  return platform::Image::imageWithPixels(outW, outH, std::move(out));
}

}  // namespace cocos2d
