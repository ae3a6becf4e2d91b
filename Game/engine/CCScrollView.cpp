/*
 * Implements a scroll view that moves one container node under a fixed viewport, and a table view
 * that keeps cells only for the rows inside that viewport. Touches drag the container's position.
 * Every offset change ends in didScroll. The table view overrides didScroll to recycle cells that
 * left the view and to ask its data source for the rows that entered it. Animated offsets run a
 * tagged move action on the container, with a per-frame selector reporting each step until the
 * action's closing callback stops it.
 */
#include "Game/engine/CCScrollView.h"

#include <algorithm>
#include <cmath>

#include "Game/engine/CCAction.h"
#include "Game/engine/CCDirector.h"
#include "Game/engine/CCRender.h"
#include "platform/graphics/GraphicsContext.h"

namespace cocos2d::extension {

// Scroll view --------------------------------------------------------------------------

CCScrollView::CCScrollView() = default;
// Releases the reference setContainer took.
CCScrollView::~CCScrollView() { CC_SAFE_RELEASE(m_pContainer); }

CCScrollView* CCScrollView::create(const CCSize& size, CCNode* container) {
  auto* v = new CCScrollView();
  if (v->initWithViewSize(size, container)) {
    v->autorelease();
    return v;
  }
  delete v;
  return nullptr;
}

// Uses a 200 by 200 viewport and a new empty CCLayer as the container.
CCScrollView* CCScrollView::create() { return create({200, 200}, nullptr); }

bool CCScrollView::init() { return initWithViewSize({200, 200}, nullptr); }

bool CCScrollView::initWithViewSize(const CCSize& size, CCNode* container) {
  if (!CCLayer::init()) return false;
  // The viewport is measured from the view's bottom-left corner, so the anchor is zero and counts
  // for position.
  m_obAnchorPoint = {0, 0};
  m_bIgnoreAnchorPointForPosition = false;
  // A null container would be ignored by setContainer, so a fresh layer stands in for it.
  setContainer(container ? container : CCLayer::create());
  setViewSize(size);
  m_bTouchEnabled = true;
  return true;
}

void CCScrollView::setContainer(CCNode* container) {
  // A null container or the current one changes nothing.
  if (!container || container == m_pContainer) return;
  if (m_pContainer) {
    // Goes through CCLayer::removeChild and CCNode::addChild below because the addChild override
    // here would redirect the container into itself.
    CCLayer::removeChild(m_pContainer, true);
    m_pContainer->release();
  }
  m_pContainer = container;
  container->retain();
  container->ignoreAnchorPointForPosition(false);
  container->setAnchorPoint({0, 0});
  container->setPosition(CCPointZero);
  CCNode::addChild(container, 0, kCCNodeTagInvalid);
  // The scroll view's content size mirrors the container's from here on.
  m_obContentSize = container->getContentSize();
}

void CCScrollView::addChild(CCNode* child, int zOrder, int tag) {
  // Children go into the container, so they scroll with it. Only the container itself, or any
  // child added before a container exists, goes onto the view.
  if (child == m_pContainer || !m_pContainer) CCNode::addChild(child, zOrder, tag);
  else m_pContainer->addChild(child, zOrder, tag);
}

void CCScrollView::setViewSize(const CCSize& size) { m_tViewSize = size; }

void CCScrollView::setContentSize(const CCSize& size) {
  m_obContentSize = size;
  if (m_pContainer) m_pContainer->setContentSize(size);
}

CCPoint CCScrollView::getContentOffset() const { return m_pContainer->getPosition(); }

// The most negative position still keeps the container's far edge at the viewport's edge. For
// example, a 200 tall view with 500 of scaled content gives y = -300.
CCPoint CCScrollView::minContainerOffset() const {
  CCSize c = m_pContainer->getContentSize();
  return {m_tViewSize.width - c.width * m_pContainer->getScaleX(),
          m_tViewSize.height - c.height * m_pContainer->getScaleY()};
}

CCPoint CCScrollView::maxContainerOffset() const { return {0, 0}; }

// Limits each axis to [min, max]. With 500 of content in a 200 view, lo is -300 and hi is 0, so
// -400 becomes -300. When the content is smaller than the view, lo exceeds hi, and every offset on
// that axis becomes 0.
CCPoint CCScrollView::clamped(const CCPoint& offset) const {
  CCPoint lo = minContainerOffset(), hi = maxContainerOffset();
  return {std::max(std::min(lo.x, hi.x), std::min(hi.x, offset.x)),
          std::max(std::min(lo.y, hi.y), std::min(hi.y, offset.y))};
}

void CCScrollView::setContentOffset(const CCPoint& offset, bool animated) {
  // A bounceable view may leave bounds here. relocateContainer pulls it back when the touch ends.
  CCPoint target = m_bBounceable ? offset : clamped(offset);
  // Any earlier animated move is dropped first, so only one move ever drives the container.
  m_pContainer->stopActionByTag(kAnimationTag);
  if (!animated) {
    // A direct offset ends an animated one: its per-frame step goes with it.
    if (m_bAnimating) {
      unschedule(schedule_selector(CCScrollView::animationStep));
      m_bAnimating = false;
    }
    m_pContainer->setPosition(target);
    didScroll();
    return;
  }
  // The move runs on the container, and stopAnimatedScroll ends the per-frame reports once it
  // arrives.
  CCAction* move = CCSequence::create(CCMoveTo::create(kAnimationDuration, target),
                                      CCCallFunc::create(this, callfunc_selector(CCScrollView::stopAnimatedScroll)),
                                      nullptr);
  move->setTag(kAnimationTag);
  m_pContainer->runAction(move);
  // The per-frame selector is added only once. A second animated call while one runs keeps the
  // existing schedule.
  if (!m_bAnimating) schedule(schedule_selector(CCScrollView::animationStep));
  m_bAnimating = true;
}

// Reports each frame of an animated move, so delegates and the table's layout follow the container
// while it glides.
void CCScrollView::animationStep(float) { didScroll(); }

void CCScrollView::stopAnimatedScroll() {
  unschedule(schedule_selector(CCScrollView::animationStep));
  m_bAnimating = false;
  didScroll();
}

void CCScrollView::didScroll() {
  if (m_pDelegate) m_pDelegate->scrollViewDidScroll(this);
}

void CCScrollView::relocateContainer(bool animated) {
  // Does nothing when the offset is already in bounds, so no extra didScroll is sent.
  CCPoint now = getContentOffset(), to = clamped(now);
  if (!(to == now)) setContentOffset(to, animated);
}

bool CCScrollView::isNodeVisible(CCNode* node) const {
  // Puts the viewport's bottom-left into container space. Its size is divided by the container's
  // scale so the rectangle matches the node's boundingBox units.
  CCPoint origin = m_pContainer->convertToNodeSpace(convertToWorldSpace(CCPointZero));
  CCRect viewRect(origin.x, origin.y, m_tViewSize.width / m_pContainer->getScaleX(),
                  m_tViewSize.height / m_pContainer->getScaleY());
  return viewRect.intersectsRect(node->boundingBox());
}

void CCScrollView::registerWithTouchDispatcher() {
  // The last argument lets touches this view claims also reach other delegates.
  CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_nTouchPriority, false);
}

bool CCScrollView::ccTouchBegan(CCTouch* touch, CCEvent*) {
  // Only one touch is tracked at a time. m_nTouchId is -1 when none is.
  if (!m_bVisible || m_nTouchId >= 0) return false;
  CCPoint local = convertToNodeSpace(touch->getLocation());
  // Only touches inside the viewport, in the view's own coordinates, start a drag.
  if (!CCRect(0, 0, m_tViewSize.width, m_tViewSize.height).containsPoint(local)) return false;
  m_nTouchId = touch->getID();
  m_bDragging = true;
  m_bTouchMoved = false;
  return true;
}

void CCScrollView::ccTouchMoved(CCTouch* touch, CCEvent*) {
  if (touch->getID() != m_nTouchId || !m_bDragging) return;
  // Both points are in the view's space, so the container moves by exactly the finger's motion.
  CCPoint delta = convertToNodeSpace(touch->getLocation()) - convertToNodeSpace(touch->getPreviousLocation());
  if (delta.x == 0 && delta.y == 0) return;
  // Set before the direction checks, so even a view that cannot scroll no longer counts this touch
  // as a tap.
  m_bTouchMoved = true;
  if (m_eDirection == kCCScrollViewDirectionVertical) delta.x = 0;
  if (m_eDirection == kCCScrollViewDirectionHorizontal) delta.y = 0;
  if (m_eDirection == kCCScrollViewDirectionNone) return;
  CCPoint next = getContentOffset() + delta;
  setContentOffset(m_bBounceable ? next : clamped(next), false);
}

void CCScrollView::ccTouchEnded(CCTouch* touch, CCEvent*) {
  if (touch->getID() != m_nTouchId) return;
  m_nTouchId = -1;
  m_bDragging = false;
  // Releasing the finger glides an out-of-bounds container back. A cancelled touch below snaps it
  // back at once.
  relocateContainer(true);
}

void CCScrollView::ccTouchCancelled(CCTouch* touch, CCEvent*) {
  if (touch->getID() != m_nTouchId) return;
  m_nTouchId = -1;
  m_bDragging = false;
  relocateContainer(false);
}

void CCScrollView::visit(platform::GraphicsContext& context) {
  if (!m_bVisible) return;
  context.saveGState();
  context.concatCTM(toPlatform(nodeToParentTransform()));
  // Clips to the viewport in the view's local space, after the view's own transform has been
  // applied.
  if (m_bClippingToBounds) context.clipToRect(platform::Rect(0, 0, m_tViewSize.width, m_tViewSize.height));
  // Iterates a copy, so children added or removed during a visit do not upset the loop.
  auto children = getChildren();
  for (CCNode* child : children) child->visit(context);
  context.restoreGState();
}

// Table view -------------------------------------------------------------------------------

CCTableView::~CCTableView() {
  // Both lists hold one reference per cell: used cells from updateCellAtIndex, freed ones kept by
  // moveCellOutOfSight.
  for (auto* c : m_cellsFreed) c->release();
  for (auto* c : m_cellsUsed) c->release();
}

CCTableView* CCTableView::create(CCTableViewDataSource* dataSource, const CCSize& size, CCNode* container) {
  auto* t = new CCTableView();
  if (!t->initWithViewSize(size, container)) {
    delete t;
    return nullptr;
  }
  t->autorelease();
  // The direction and data source are set after init, and only then is the content sized from the
  // data source.
  t->m_eDirection = kCCScrollViewDirectionVertical;
  t->m_pDataSource = dataSource;
  t->updateContentSize();
  return t;
}

void CCTableView::setVerticalFillOrder(CCTableViewVerticalFillOrder order) {
  if (m_eVordering == order) return;
  m_eVordering = order;
  // Cells already placed sit at positions for the old order, so they are laid out again.
  if (!m_cellsUsed.empty()) reloadData();
}

void CCTableView::updateContentSize() {
  if (!m_pDataSource) return;
  unsigned int count = m_pDataSource->numberOfCellsInTableView(this);
  CCSize cell = m_pDataSource->cellSizeForTable(this);
  CCSize size = m_eDirection == kCCScrollViewDirectionHorizontal ? CCSize(cell.width * count, cell.height)
                                                                  : CCSize(cell.width, cell.height * count);
  setContentSize(size);
  if (m_eDirection == kCCScrollViewDirectionHorizontal) {
    setContentOffset({0, 0}, false);
  } else {
    // Top-down tables start scrolled to the top, so row 0 shows first. Bottom-up and horizontal
    // tables start at offset 0.
    setContentOffset(m_eVordering == kCCTableViewFillTopDown ? CCPoint(0, minContainerOffset().y) : CCPoint(0, 0),
                     false);
  }
}

CCPoint CCTableView::offsetFromIndex(unsigned int idx) const {
  CCSize cell = m_pDataSource->cellSizeForTable(const_cast<CCTableView*>(this));
  if (m_eDirection == kCCScrollViewDirectionHorizontal) return {cell.width * idx, 0};
  float y = cell.height * idx;
  // Top-down puts row 0 at the top. With 10 rows of 40, row 0 gets y = 400 - 0 - 40 = 360, and row
  // 9 gets 0.
  if (m_eVordering == kCCTableViewFillTopDown) y = m_pContainer->getContentSize().height - y - cell.height;
  return {0, y};
}

// The row at a point of the container (clamped to the rows there are).
int CCTableView::indexFromOffset(CCPoint point) const {
  unsigned int count = m_pDataSource->numberOfCellsInTableView(const_cast<CCTableView*>(this));
  if (count == 0) return -1;
  CCSize cell = m_pDataSource->cellSizeForTable(const_cast<CCTableView*>(this));
  float along = m_eDirection == kCCScrollViewDirectionHorizontal ? point.x : point.y;
  float step = m_eDirection == kCCScrollViewDirectionHorizontal ? cell.width : cell.height;
  // Zero-sized cells cannot be told apart, so every point maps to row 0.
  if (step <= 0) return 0;
  if (m_eDirection != kCCScrollViewDirectionHorizontal && m_eVordering == kCCTableViewFillTopDown) {
    // For example, with 400 of content top-down, y = 390 becomes 10, and so row 0.
    along = m_pContainer->getContentSize().height - along;
  }
  int idx = static_cast<int>(std::floor(along / step));
  return std::clamp(idx, 0, static_cast<int>(count) - 1);
}

CCTableViewCell* CCTableView::dequeueCell() {
  // Returns null when no cell is free, and the data source must then make one.
  if (m_cellsFreed.empty()) return nullptr;
  CCTableViewCell* cell = m_cellsFreed.front();
  m_cellsFreed.erase(m_cellsFreed.begin());
  // The free list's reference is handed to the autorelease pool. The caller returns the cell from
  // tableCellAtIndex, and updateCellAtIndex retains it again.
  cell->autorelease();
  return cell;
}

CCTableViewCell* CCTableView::cellAtIndex(unsigned int idx) const {
  for (CCTableViewCell* c : m_cellsUsed) {
    if (c->getIdx() == idx) return c;
  }
  return nullptr;
}

void CCTableView::moveCellOutOfSight(CCTableViewCell* cell) {
  // The delegate is told while the cell still has its index and parent.
  if (m_pTableViewDelegate) m_pTableViewDelegate->tableCellWillRecycle(this, cell);
  std::erase(m_cellsUsed, cell);
  m_cellsFreed.push_back(cell);  // keeps the reference the used list had
  // Clears the index to UINT32_MAX, so cellAtIndex can no longer find this cell among the used
  // ones.
  cell->reset();
  if (cell->getParent() == m_pContainer) m_pContainer->removeChild(cell, true);
}

void CCTableView::updateCellAtIndex(unsigned int idx) {
  if (!m_pDataSource || idx >= m_pDataSource->numberOfCellsInTableView(this)) return;
  // Any cell already showing this index is recycled first, so each index has at most one used
  // cell.
  if (CCTableViewCell* old = cellAtIndex(idx)) moveCellOutOfSight(old);
  CCTableViewCell* cell = m_pDataSource->tableCellAtIndex(this, idx);
  if (!cell) return;
  cell->setIdx(idx);
  cell->setAnchorPoint({0, 0});
  cell->setPosition(offsetFromIndex(idx));
  // A cell taken from dequeueCell has no parent any more. Any other parent is left without
  // cleanup, so the cell's actions survive.
  if (cell->getParent() != m_pContainer) {
    cell->removeFromParentAndCleanup(false);
    m_pContainer->addChild(cell);
  }
  cell->retain();
  m_cellsUsed.push_back(cell);
}

void CCTableView::reloadData() {
  // Iterates a copy because moveCellOutOfSight erases from m_cellsUsed.
  auto used = m_cellsUsed;
  for (CCTableViewCell* cell : used) moveCellOutOfSight(cell);
  updateContentSize();
  // updateContentSize's setContentOffset already lays the cells out through didScroll. This call
  // covers offsets that did not change.
  if (m_pDataSource && m_pDataSource->numberOfCellsInTableView(this) > 0) didScroll();
}

void CCTableView::didScroll() {
  // A didScroll reached while cells are being laid out, for instance from a data source that moves
  // the view, returns at once.
  if (!m_pDataSource || m_bLayingOut) return;
  m_bLayingOut = true;
  unsigned int count = m_pDataSource->numberOfCellsInTableView(this);
  if (count > 0) {
    // The rows between the viewport's near and far edges; a row that only touches an edge is out.
    CCPoint nearEdge = getContentOffset() * -1;
    CCPoint farEdge = nearEdge + CCPoint(m_tViewSize.width, m_tViewSize.height);
    CCSize cell = m_pDataSource->cellSizeForTable(this);
    bool horizontal = m_eDirection == kCCScrollViewDirectionHorizontal;
    float step = horizontal ? cell.width : cell.height;
    float from = horizontal ? nearEdge.x : nearEdge.y, to = horizontal ? farEdge.x : farEdge.y;
    if (!horizontal && m_eVordering == kCCTableViewFillTopDown) {
      float height = m_pContainer->getContentSize().height;
      // Top-down rows count from the top, so the edges are mirrored and swapped. With 400 of
      // content and view edges 120 to 320, the rows are 80 to 280 from the top.
      std::swap(from, to);
      from = height - from;
      to = height - to;
    }
    int last = static_cast<int>(count) - 1;
    int a = step > 0 ? std::clamp(static_cast<int>(std::floor(from / step)), 0, last) : 0;
    // For example, with rows of 40 and edges 120 to 320, a = floor(3) = 3 and b = ceil(8) - 1 = 7.
    // Row 8 begins exactly at 320, so it stays out.
    int b = step > 0 ? std::clamp(static_cast<int>(std::ceil(to / step)) - 1, 0, last) : last;
    int lo = std::min(a, b), hi = std::max(a, b);
    auto used = m_cellsUsed;
    for (CCTableViewCell* cell : used) {
      int idx = static_cast<int>(cell->getIdx());
      // Also recycles cells whose index is past a count that has shrunk.
      if (idx < lo || idx > hi || idx >= static_cast<int>(count)) moveCellOutOfSight(cell);
    }
    for (int i = lo; i <= hi; ++i) {
      if (!cellAtIndex(static_cast<unsigned int>(i))) updateCellAtIndex(static_cast<unsigned int>(i));
    }
  }
  m_bLayingOut = false;
  if (m_pTableViewDelegate) m_pTableViewDelegate->scrollViewDidScroll(this);
}

void CCTableView::ccTouchEnded(CCTouch* touch, CCEvent* event) {
  // Read before the base call clears m_nTouchId. Any movement during the touch means it was a
  // drag, not a tap.
  bool tap = touch->getID() == m_nTouchId && !m_bTouchMoved;
  CCScrollView::ccTouchEnded(touch, event);
  if (!tap || !m_pTableViewDelegate || !m_pDataSource) return;
  CCPoint point = m_pContainer->convertToNodeSpace(touch->getLocation());
  int idx = indexFromOffset(point);
  if (idx < 0) return;
  if (CCTableViewCell* cell = cellAtIndex(static_cast<unsigned int>(idx))) {
    // Holds a reference to the cell for the length of the delegate call.
    cell->retain();
    m_pTableViewDelegate->tableCellTouched(this, cell);
    cell->release();
  }
}

}  // namespace cocos2d::extension
