/*
 * Reads the visible rectangle of the OpenGL view when an accessor first runs, and derives from it
 * the corners, edge midpoints, centre and fractional points used for layout.
 */
#include "Game/moatkeep/Classes/VisibleRect.h"

#include <cassert>

using namespace cocos2d;

namespace {
CCRect s_visibleRect;
}  // namespace

void VisibleRect::lazyInit() {
  // A zero size means the rectangle has not been read yet. resetForTesting restores that state, so
  // the next accessor reads the view again.
  if (s_visibleRect.size.width == 0 && s_visibleRect.size.height == 0) {
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    s_visibleRect.origin = view->getVisibleOrigin();
    s_visibleRect.size = view->getVisibleSize();
  }
  // Checked only in builds without NDEBUG, where a zero visible width or height stops the program.
  assert(s_visibleRect.size.width > 0 && s_visibleRect.size.height &&
         "Game/moatkeep/Classes/VisibleRect: s_visibleRect.size.width > 0 && s_visibleRect.size.height");
}

void VisibleRect::resetForTesting() {
  s_visibleRect = CCRect();
}

CCRect VisibleRect::getVisibleRect() {
  lazyInit();
  return s_visibleRect;
}
CCPoint VisibleRect::leftBottom() {
  lazyInit();
  return s_visibleRect.origin;
}
CCPoint VisibleRect::rightBottom() {
  lazyInit();
  return {s_visibleRect.origin.x + s_visibleRect.size.width, s_visibleRect.origin.y};
}
CCPoint VisibleRect::right() {
  lazyInit();
  return {s_visibleRect.origin.x + s_visibleRect.size.width, s_visibleRect.origin.y + s_visibleRect.size.height / 2};
}
CCPoint VisibleRect::top() {
  lazyInit();
  return {s_visibleRect.origin.x + s_visibleRect.size.width / 2, s_visibleRect.origin.y + s_visibleRect.size.height};
}
CCPoint VisibleRect::bottom() {
  lazyInit();
  return {s_visibleRect.origin.x + s_visibleRect.size.width / 2, s_visibleRect.origin.y};
}
CCPoint VisibleRect::center() {
  lazyInit();
  return {s_visibleRect.origin.x + s_visibleRect.size.width / 2,
          s_visibleRect.origin.y + s_visibleRect.size.height / 2};
}
// fx and fy are fractions of the size measured from the origin. With origin (0, 0) and size 640 x
// 960, pointAt(0.25, 1) is (160, 960), and pointAt(0.5, 0.5) equals center().
CCPoint VisibleRect::pointAt(float fx, float fy) {
  lazyInit();
  return {s_visibleRect.origin.x + fx * s_visibleRect.size.width,
          s_visibleRect.origin.y + fy * s_visibleRect.size.height};
}
