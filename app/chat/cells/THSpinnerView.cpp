/*
 * Draws twelve spokes by hand while the indicator animates and nothing when stopped; it does not
 * hide itself, so callers show and hide it.
 */
#include "app/chat/cells/THSpinnerView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"

THSpinnerView::THSpinnerView(const platform::Rect& frame) : platform::ActivityIndicatorView(frame) {
  setActivityIndicatorViewStyle(platform::ActivityIndicatorViewStyle::Gray);
  setHidesWhenStopped(false);
}

void THSpinnerView::drawRect(const platform::Rect& rect) {
  (void)rect;
  if (!isAnimating()) return;
  auto context = platform::ImageContext::current();
  if (!context) return;
  const platform::Rect b = bounds();
  const double cx = b.midX(), cy = b.midY(), r = std::min(b.size.width, b.size.height) / 2;
  // For a 20-point view r is 10, so lines are 2 wide; small views keep at least 1.5.
  context->setLineWidth(std::max(1.5, r / 5));
  context->setLineCap(platform::LineCap::Round);
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6;
    // Opacity rises 0.06 per spoke, from 0.25 at spoke 0 to 0.91 at spoke 11; each spoke spans 45%
    // to 95% of the radius.
    context->setStrokeColor(platform::Color::white(0.45, 0.25 + 0.06 * i));
    context->strokeLineSegments({{cx + std::cos(a) * r * 0.45, cy + std::sin(a) * r * 0.45},
                                 {cx + std::cos(a) * r * 0.95, cy + std::sin(a) * r * 0.95}});
  }
}
