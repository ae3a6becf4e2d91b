/*
 * Draws the text into an offscreen image the size of the bounds, at the target's scale, then lays
 * that image over the current context. The text view's clearing therefore happens in the offscreen
 * layer, not on the bubble below.
 */
#include "app/chat/cells/THLayerTextView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

void THLayerTextView::drawRect(const platform::Rect& rect) {
  (void)rect;
  auto target = platform::ImageContext::current();
  const platform::Rect b = bounds();
  // Written as !(x > 0) so that a NaN width or height also stops here, like a missing context or
  // an empty size.
  if (!target || !(b.size.width > 0) || !(b.size.height > 0)) return;
  auto layer = platform::GraphicsContext::createImageContext(b.size, false, target->scale());
  if (!layer) return;
  drawInContext(*layer);
  if (auto picture = layer->makeImage()) picture->drawInRect(*target, b);
}
