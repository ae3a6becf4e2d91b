/*
 * Runs the layout cycle for AbstractLayout containers. requestLayout first lets the subclass
 * measure, which resizes the node from its children, then re-applies the frame and calls
 * layoutChildren to place them. Every child added or removed triggers that sequence. LinearLayout
 * has nested layouts lay themselves out before it sums their sizes. It then places children one
 * after another, cutting offsets to whole units, and places plain children across the row or
 * column by the gravity bits.
 */
#include "Game/moatkeep/Classes/component/LinearLayout.h"

#include <algorithm>
#include <cmath>

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/GeometryUtils.h"

using namespace cocos2d;

// Returns false and changes nothing when the frame is already current. The position is the origin
// moved by the anchor's share of the scaled size: frame (10, 20, 100, 50), anchor (0.5, 0.5) and
// scale 1 give position (60, 45).
bool AbstractLayout::setFrame(const CCRect& frame) {
  if (frame.equals(getFrame())) return false;
  const CCPoint a = getLayoutAnchor();
  setPosition(ccp(frame.origin.x + frame.size.width * getScaleX() * a.x,
                  frame.origin.y + a.y * frame.size.height * getScaleY()));
  setContentSize(frame.size);
  return true;
}

void AbstractLayout::setBackground(CCNode* node) {
  if (background_) CCLayerColor::removeChild(background_, true);
  background_ = node;
  requestLayout();
}

CCRect AbstractLayout::getFrame() const {
  return GeometryUtils::nodeFrame(this);
}

// A node that ignores its anchor for position is positioned by its lower-left corner, so the zero
// point serves as its anchor.
CCPoint AbstractLayout::getLayoutAnchor() const {
  return isIgnoreAnchorPointForPosition() ? zero_ : getAnchorPoint();
}

void AbstractLayout::requestLayout() {
  // Measuring first makes the frame read next carry the new content size.
  measure();
  const CCRect frame = getFrame();
  const bool changed = setFrame(frame);
  layoutChildren(changed, frame);
}

void AbstractLayout::addChild(CCNode* child) {
  CCLayerColor::addChild(child);
  requestLayout();
}
void AbstractLayout::addChild(CCNode* child, int zOrder) {
  CCLayerColor::addChild(child, zOrder);
  requestLayout();
}
void AbstractLayout::addChild(CCNode* child, int zOrder, int tag) {
  CCLayerColor::addChild(child, zOrder, tag);
  requestLayout();
}
void AbstractLayout::removeChild(CCNode* child, bool cleanup) {
  CCLayerColor::removeChild(child, cleanup);
  requestLayout();
}

LinearLayout* LinearLayout::create() {
  auto* layout = new LinearLayout();
  return finishCreate(layout, layout->init());
}

bool LinearLayout::init() {
  return CCLayerColor::initWithColor(ccc4(0, 0, 0, 0));
}

void LinearLayout::setOrientation(int orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  requestLayout();
}

void LinearLayout::setGravity(int gravity) {
  if (gravity == gravity_) return;
  gravity_ = gravity;
  requestLayout();
}

void LinearLayout::measure() {
  // With no children the old content size is kept.
  if (m_children.empty()) return;
  float along = 0, across = 0;
  for (CCNode* child : m_children) {
    // Nested layouts are laid out first, so their content sizes are current before they are
    // summed.
    if (auto* inner = dynamic_cast<AbstractLayout*>(child)) inner->requestLayout();
    const CCSize s = child->getContentSize();
    // Horizontal: widths add up and the tallest child sets the height. Vertical: heights add up
    // and the widest child sets the width.
    if (orientation_ == kHorizontal) {
      along += s.width * child->getScaleX();
      across = std::max(across, s.height * child->getScaleX());
    } else {
      along += s.height * child->getScaleY();
      across = std::max(across, s.width * child->getScaleY());
    }
  }
  // The result is multiplied by this layout's own scale.
  if (orientation_ == kHorizontal) {
    setContentSize(CCSize(along * getScaleX(), across * getScaleX()));
  } else {
    setContentSize(CCSize(across * getScaleY(), along * getScaleY()));
  }
}

void LinearLayout::layoutChildren(bool, const CCRect& frame) {
  float offset = 0;
  if (orientation_ == kHorizontal) {
    const float height = frame.size.height;
    for (CCNode* child : m_children) {
      float width;
      if (auto* inner = dynamic_cast<AbstractLayout*>(child)) {
        const CCRect own = inner->getFrame();
        // A nested layout keeps its own size and sits on the bottom edge; gravity applies only to
        // plain children.
        const CCRect placed(offset, 0, own.size.width, own.size.height);
        const bool changed = inner->setFrame(placed);
        inner->layoutChildren(changed, placed);
        width = own.size.width;
      } else {
        const CCRect f = GeometryUtils::nodeFrame(child);
        const CCPoint a = GeometryUtils::layoutAnchor(child);
        float y = 0;
        // Far puts the child at the top, centre puts it in the middle, and neither leaves it on
        // the bottom; far wins when both bits are set.
        if (gravity_ & kGravityFar) {
          y = height - f.size.height;
        } else if (gravity_ & kGravityCenter) {
          y = (height - f.size.height) / 2;
        }
        child->setPosition(ccp(offset + a.x * f.size.width, y + f.size.height * a.y));
        width = f.size.width;
      }
      // The offset is truncated after each child: widths 10.6 and 20.3 put the second child at 10
      // and leave the offset at 30.
      offset = std::trunc(offset + width);
    }
    return;
  }
  const float width = frame.size.width;
  // Columns fill from the bottom up in reverse child order, so the first child added ends up on
  // top.
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    CCNode* child = *it;
    float height;
    if (auto* inner = dynamic_cast<AbstractLayout*>(child)) {
      const CCRect own = inner->getFrame();
      const CCPoint a = inner->getLayoutAnchor();
      // A nested layout is placed across by its own anchor: anchor x 0.5 centres it, and 0 puts it
      // on the left edge.
      const CCRect placed(a.x * (width - own.size.width), offset, own.size.width, own.size.height);
      const bool changed = inner->setFrame(placed);
      inner->layoutChildren(changed, placed);
      height = own.size.height;
    } else {
      const CCRect f = GeometryUtils::nodeFrame(child);
      const CCPoint a = GeometryUtils::layoutAnchor(child);
      float x = 0;
      // Far puts the child on the right, centre puts it in the middle, and neither leaves it on
      // the left.
      if (gravity_ & kGravityFar) {
        x = width - f.size.width;
      } else if (gravity_ & kGravityCenter) {
        x = (width - f.size.width) / 2;
      }
      child->setPosition(ccp(x + f.size.width * a.x, offset + a.y * f.size.height));
      height = f.size.height;
    }
    offset = std::trunc(offset + height);
  }
}
