/*
 * Rectangle and point helpers for layout that work in parent coordinates with cocos2d anchors and
 * scales; every function except nodeFrame returns zero values for a null node or menu.
 */
#include "Game/moatkeep/Classes/GeometryUtils.h"

#include <algorithm>

using namespace cocos2d;

namespace GeometryUtils {

CCRect unionRect(const CCRect& a, const CCRect& b) {
  // A rectangle counts as empty only when both its width and its height are at most zero.
  if ((a.size.width <= 0 && a.size.height <= 0) || (b.size.width <= 0 && b.size.height <= 0)) return CCRectZero;
  const float x0 = std::min(a.getMinX(), b.getMinX());
  const float y0 = std::min(a.getMinY(), b.getMinY());
  const float x1 = std::max(a.getMaxX(), b.getMaxX());
  const float y1 = std::max(a.getMaxY(), b.getMaxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

CCPoint relativePosition(const CCNode* node, float fx, float fy) {
  if (!node) return CCPointZero;
  return {fx * node->getContentSize().width, fy * node->getContentSize().height};
}

CCRect menuItemsBounds(const CCMenu* menu) {
  if (!menu) return CCRectZero;
  bool first = true;
  CCRect bounds;
  for (CCNode* child : menu->getChildren()) {
    auto* item = dynamic_cast<CCMenuItem*>(child);
    if (!item) continue;
    // The first menu item seeds the bounds; children that are not menu items are skipped.
    bounds = first ? item->rect() : unionRect(bounds, item->rect());
    first = false;
  }
  return first ? CCRectZero : bounds;
}

CCPoint layoutAnchor(const CCNode* node) {
  if (!node || node->isIgnoreAnchorPointForPosition()) return CCPointZero;
  return node->getAnchorPoint();
}

CCRect nodeFrame(const CCNode* node) {
  const CCPoint a = layoutAnchor(node);
  const CCSize s = node->getContentSize();
  const CCPoint p = node->getPosition();
  // The origin subtracts the scaled anchor offset, but the size stays unscaled: position (100,
  // 50), anchor (0.5, 0.5), size 40x20 and scale 2 give (60, 30, 40, 20).
  return {p.x - a.x * s.width * node->getScaleX(), p.y - a.y * s.height * node->getScaleY(), s.width, s.height};
}

}  // namespace GeometryUtils
