/*
 * Implements the scene-graph node and its layer types. A node retains its children in a vector
 * that is re-sorted lazily, by z-order and then by a global arrival counter, whenever it has been
 * marked dirty. Its transform is built from anchor, scale, rotation and position, and chained up
 * through the parents for world conversions. onEnter and onExit run recursively and resume or
 * pause the node's entries in the director's scheduler and action manager; visit() draws children
 * with negative z, then the node itself, then the remaining children. CCLayer registers with the
 * touch and keypad dispatchers only while running, CCLayerColor fills its box, and CCScene sizes
 * itself to the window.
 */
#include "Game/engine/CCNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Game/engine/CCAction.h"
#include "Game/engine/CCDirector.h"
#include "Game/engine/CCRender.h"
#include "Game/engine/CCScheduler.h"
#include "platform/graphics/GraphicsContext.h"

namespace cocos2d {

namespace {
// Shared by all nodes; each insert or reorder takes the next value, so later changes sort after
// earlier ones at equal z.
unsigned int g_orderOfArrival = 0;
}

CCNode::CCNode() = default;

CCNode::~CCNode() {
  CC_SAFE_RELEASE(m_pUserObject);
  // The parent pointer is cleared before the release, so a child kept alive elsewhere never points
  // at this freed node.
  for (CCNode* child : m_children) {
    child->m_pParent = nullptr;
    child->release();
  }
}

CCNode* CCNode::create() {
  auto* n = new CCNode();
  n->autorelease();
  return n;
}

CCScheduler* CCNode::scheduler() const { return CCDirector::sharedDirector()->getScheduler(); }
CCActionManager* CCNode::actionManager() const { return CCDirector::sharedDirector()->getActionManager(); }

// These overloads keep the child's own z-order and tag where none is given.
void CCNode::addChild(CCNode* child) { addChild(child, child ? child->m_nZOrder : 0, child ? child->m_nTag : 0); }
void CCNode::addChild(CCNode* child, int zOrder) { addChild(child, zOrder, child ? child->m_nTag : 0); }

void CCNode::addChild(CCNode* child, int zOrder, int tag) {
  // A child that already has a parent, or the node itself, is refused, so a node is only ever in
  // one child list.
  if (!child || child->m_pParent || child == this) return;
  child->retain();
  child->m_nTag = tag;
  insertChild(child, zOrder);
  child->m_pParent = this;
  // A child added to a running node enters at once, receiving both the enter and the
  // transition-finished callbacks.
  if (m_bRunning) {
    child->onEnter();
    child->onEnterTransitionDidFinish();
  }
}

void CCNode::insertChild(CCNode* child, int z) {
  child->m_nZOrder = z;
  child->m_uOrderOfArrival = ++g_orderOfArrival;
  m_children.push_back(child);
  // Sorting is deferred to getChildren() or visit(), so many inserts cost only one sort.
  m_bReorderDirty = true;
}

void CCNode::sortAllChildren() {
  if (!m_bReorderDirty) return;
  std::stable_sort(m_children.begin(), m_children.end(), [](const CCNode* a, const CCNode* b) {
    // The tie-break on arrival makes equal-z order follow insertion or reorder order.
    return a->m_nZOrder != b->m_nZOrder ? a->m_nZOrder < b->m_nZOrder : a->m_uOrderOfArrival < b->m_uOrderOfArrival;
  });
  m_bReorderDirty = false;
}

const std::vector<CCNode*>& CCNode::getChildren() const {
  // Sorting lazily here needs const_cast, because this getter is const.
  const_cast<CCNode*>(this)->sortAllChildren();
  return m_children;
}

CCNode* CCNode::getChildByTag(int tag) const {
  // Searches the vector in its current order and returns the first match, which may be unsorted if
  // the list is still marked dirty.
  for (CCNode* child : m_children) {
    if (child->m_nTag == tag) return child;
  }
  return nullptr;
}

void CCNode::setZOrder(int z) {
  // Going through the parent marks its list dirty and gives this node a new arrival value.
  if (m_pParent) m_pParent->reorderChild(this, z);
  else m_nZOrder = z;
}

void CCNode::reorderChild(CCNode* child, int zOrder) {
  if (!child) return;
  child->m_nZOrder = zOrder;
  // A fresh arrival value puts the child after the others with the same z.
  child->m_uOrderOfArrival = ++g_orderOfArrival;
  m_bReorderDirty = true;
}

void CCNode::removeFromParentAndCleanup(bool cleanup) {
  if (m_pParent) m_pParent->removeChild(this, cleanup);
}

void CCNode::removeChild(CCNode* child, bool cleanup) {
  // Only this node's own children are removed; anything else is ignored.
  if (!child || std::find(m_children.begin(), m_children.end(), child) == m_children.end()) return;
  detachChild(child, cleanup);
}

void CCNode::removeChildByTag(int tag, bool cleanup) {
  if (CCNode* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void CCNode::detachChild(CCNode* child, bool cleanup) {
  // The temporary retain keeps the child alive through its exit and cleanup callbacks, even if
  // they drop its last other reference.
  child->retain();
  if (m_bRunning && child->m_bRunning) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  if (cleanup) child->cleanup();
  // The child is found again, because the callbacks above may have changed the child list.
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it != m_children.end()) {
    m_children.erase(it);
    child->m_pParent = nullptr;
    child->release();
  }
  // Balances the temporary retain; this may free the child.
  child->release();
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup) {
  while (!m_children.empty()) detachChild(m_children.back(), cleanup);
}

CCPoint CCNode::getAnchorPointInPoints() const {
  // For example, anchor (0.5,0.5) on a 100x40 node gives (50,20).
  return {m_obAnchorPoint.x * m_obContentSize.width, m_obAnchorPoint.y * m_obContentSize.height};
}

CCRect CCNode::boundingBox() const {
  return CCRectApplyAffineTransform({0, 0, m_obContentSize.width, m_obContentSize.height}, nodeToParentTransform());
}

void CCNode::setUserObject(CCObject* object) {
  // Retaining before releasing keeps a re-set of the same object from freeing it.
  CC_SAFE_RETAIN(object);
  CC_SAFE_RELEASE(m_pUserObject);
  m_pUserObject = object;
}

CCAffineTransform CCNode::nodeToParentTransform() const {
  CCPoint anchor = getAnchorPointInPoints();
  CCPoint at = m_obPosition;
  // With the anchor ignored, position plus anchor cancels the later -anchor shift, so the position
  // marks the node's lower-left corner.
  if (m_bIgnoreAnchorPointForPosition) at = at + anchor;
  // Applied in order: shift by -anchor, scale, rotate, then move to the position. For example,
  // anchor (50,20) at position (200,100) maps local (50,20) to (200,100).
  CCAffineTransform t = CCAffineTransformMake(1, 0, 0, 1, -anchor.x, -anchor.y);
  t = CCAffineTransformConcat(t, CCAffineTransformMake(m_fScaleX, 0, 0, m_fScaleY, 0, 0));
  // The angle is negated, so positive degrees turn clockwise.
  float radians = -m_fRotation * static_cast<float>(std::numbers::pi) / 180.0f;
  float s = std::sin(radians), k = std::cos(radians);
  t = CCAffineTransformConcat(t, CCAffineTransformMake(k, s, -s, k, 0, 0));
  return CCAffineTransformConcat(t, CCAffineTransformMake(1, 0, 0, 1, at.x, at.y));
}

CCAffineTransform CCNode::parentToNodeTransform() const { return CCAffineTransformInvert(nodeToParentTransform()); }

CCAffineTransform CCNode::nodeToWorldTransform() const {
  CCAffineTransform t = nodeToParentTransform();
  // Each parent's transform is applied in turn up to the root.
  for (CCNode* p = m_pParent; p; p = p->m_pParent) t = CCAffineTransformConcat(t, p->nodeToParentTransform());
  return t;
}

CCAffineTransform CCNode::worldToNodeTransform() const { return CCAffineTransformInvert(nodeToWorldTransform()); }

CCPoint CCNode::convertToNodeSpace(const CCPoint& world) const {
  return CCPointApplyAffineTransform(world, worldToNodeTransform());
}
CCPoint CCNode::convertToWorldSpace(const CCPoint& local) const {
  return CCPointApplyAffineTransform(local, nodeToWorldTransform());
}
CCPoint CCNode::convertToNodeSpaceAR(const CCPoint& world) const {
  // The result is measured from the anchor rather than from the lower-left corner.
  return convertToNodeSpace(world) - getAnchorPointInPoints();
}
CCPoint CCNode::convertToWorldSpaceAR(const CCPoint& local) const {
  return convertToWorldSpace(local + getAnchorPointInPoints());
}
CCPoint CCNode::convertTouchToNodeSpace(CCTouch* touch) const { return convertToNodeSpace(touch->getLocation()); }
CCPoint CCNode::convertTouchToNodeSpaceAR(CCTouch* touch) const {
  return convertToNodeSpaceAR(touch->getLocation());
}

void CCNode::onEnter() {
  // The flag is set before the children enter, so children added during their callbacks enter
  // immediately in addChild().
  m_bRunning = true;
  // Callbacks iterate over a copy, because children may add or remove nodes. Each entry is then
  // checked to confirm it is still a child in the needed state.
  auto children = m_children;
  for (CCNode* child : children) {
    if (child->m_pParent == this && !child->m_bRunning) child->onEnter();
  }
  // This resumes what runAction() and schedule() added in a paused state while the node was not
  // running.
  resumeSchedulerAndActions();
}

void CCNode::onEnterTransitionDidFinish() {
  auto children = m_children;
  for (CCNode* child : children) {
    if (child->m_pParent == this) child->onEnterTransitionDidFinish();
  }
}

void CCNode::onExitTransitionDidStart() {
  auto children = m_children;
  for (CCNode* child : children) {
    if (child->m_pParent == this) child->onExitTransitionDidStart();
  }
}

void CCNode::onExit() {
  // The node's own updates and actions are paused before its children exit.
  pauseSchedulerAndActions();
  m_bRunning = false;
  auto children = m_children;
  for (CCNode* child : children) {
    if (child->m_pParent == this && child->m_bRunning) child->onExit();
  }
}

void CCNode::cleanup() {
  stopAllActions();
  unscheduleAllSelectors();
  auto children = m_children;
  // Cleanup recurses into every child, whether or not it is running.
  for (CCNode* child : children) child->cleanup();
}

CCAction* CCNode::runAction(CCAction* action) {
  if (!action) return nullptr;
  // An action added to a node that is not running starts paused until onEnter.
  actionManager()->addAction(action, this, !m_bRunning);
  return action;
}
void CCNode::stopAllActions() { actionManager()->removeAllActionsFromTarget(this); }
void CCNode::stopAction(CCAction* action) { actionManager()->removeAction(action); }
void CCNode::stopActionByTag(int tag) { actionManager()->removeActionByTag(tag, this); }
CCAction* CCNode::getActionByTag(int tag) { return actionManager()->getActionByTag(tag, this); }
unsigned int CCNode::numberOfRunningActions() { return actionManager()->numberOfRunningActionsInTarget(this); }

void CCNode::scheduleUpdateWithPriority(int priority) {
  scheduler()->scheduleUpdateForTarget(this, priority, !m_bRunning);
}
void CCNode::unscheduleUpdate() { scheduler()->unscheduleUpdateForTarget(this); }
void CCNode::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay) {
  // As with actions, a selector scheduled on a node that is not running starts paused.
  scheduler()->scheduleSelector(selector, this, interval, repeat, delay, !m_bRunning);
}
void CCNode::unschedule(SEL_SCHEDULE selector) { scheduler()->unscheduleSelector(selector, this); }
void CCNode::unscheduleAllSelectors() { scheduler()->unscheduleAllForTarget(this); }
void CCNode::pauseSchedulerAndActions() {
  scheduler()->pauseTarget(this);
  actionManager()->pauseTarget(this);
}
void CCNode::resumeSchedulerAndActions() {
  scheduler()->resumeTarget(this);
  actionManager()->resumeTarget(this);
}

void CCNode::visit(platform::GraphicsContext& context) {
  if (!m_bVisible) return;
  context.saveGState();
  // Saving and restoring the state keeps this node's transform from leaking into its siblings.
  context.concatCTM(toPlatform(nodeToParentTransform()));
  sortAllChildren();
  // A copy is iterated so that draw code changing the child list does not break the loop.
  auto children = m_children;
  size_t i = 0;
  // Children with negative z are drawn behind the node and the rest in front of it, in sorted
  // order.
  for (; i < children.size() && children[i]->m_nZOrder < 0; ++i) children[i]->visit(context);
  draw(context);
  for (; i < children.size(); ++i) children[i]->visit(context);
  context.restoreGState();
}

// Layer ----------------------------------------------------------------------

CCLayer::CCLayer() {
  m_obAnchorPoint = {0.5f, 0.5f};
  // With the anchor ignored, a layer's position is its lower-left corner.
  m_bIgnoreAnchorPointForPosition = true;
}

bool CCLayer::init() {
  setContentSize(CCDirector::sharedDirector()->getWinSize());
  return true;
}

void CCLayer::registerWithTouchDispatcher() {
  CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_nTouchPriority, false);
}

void CCLayer::setTouchEnabled(bool enabled) {
  if (m_bTouchEnabled == enabled) return;
  m_bTouchEnabled = enabled;
  // A layer that is not running only records the flag; onEnter registers it later.
  if (!m_bRunning) return;
  if (enabled) registerWithTouchDispatcher();
  else CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
}

void CCLayer::setKeypadEnabled(bool enabled) {
  if (m_bKeypadEnabled == enabled) return;
  m_bKeypadEnabled = enabled;
  if (!m_bRunning) return;
  if (enabled) CCDirector::sharedDirector()->getKeypadDispatcher()->addDelegate(this);
  else CCDirector::sharedDirector()->getKeypadDispatcher()->removeDelegate(this);
}

void CCLayer::onEnter() {
  // The layer registers for touches before its children enter, and for the keypad after.
  if (m_bTouchEnabled) registerWithTouchDispatcher();
  CCNode::onEnter();
  if (m_bKeypadEnabled) CCDirector::sharedDirector()->getKeypadDispatcher()->addDelegate(this);
}

void CCLayer::onExit() {
  if (m_bTouchEnabled) CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
  if (m_bKeypadEnabled) CCDirector::sharedDirector()->getKeypadDispatcher()->removeDelegate(this);
  // Both dispatchers drop the layer before the node exits, so no input reaches a stopped layer.
  CCNode::onExit();
}

CCLayerColor* CCLayerColor::create() {
  auto* l = new CCLayerColor();
  if (l->init()) {
    l->autorelease();
    return l;
  }
  delete l;
  return nullptr;
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color) {
  auto* l = new CCLayerColor();
  if (l->initWithColor(color)) {
    l->autorelease();
    return l;
  }
  delete l;
  return nullptr;
}

CCLayerColor* CCLayerColor::create(const ccColor4B& color, float width, float height) {
  auto* l = new CCLayerColor();
  if (l->initWithColor(color, width, height)) {
    l->autorelease();
    return l;
  }
  delete l;
  return nullptr;
}

// The default colour is fully transparent black.
bool CCLayerColor::init() { return initWithColor(ccc4(0, 0, 0, 0)); }

bool CCLayerColor::initWithColor(const ccColor4B& color, float width, float height) {
  if (!CCLayer::init()) return false;
  m_tColor = {color.r, color.g, color.b};
  m_cOpacity = color.a;
  // This replaces the window size that CCLayer::init() set.
  setContentSize({width, height});
  return true;
}

bool CCLayerColor::initWithColor(const ccColor4B& color) {
  CCSize win = CCDirector::sharedDirector()->getWinSize();
  return initWithColor(color, win.width, win.height);
}

void CCLayerColor::draw(platform::GraphicsContext& context) {
  // The layer fills its whole content box with its colour and opacity.
  fillRect(context, {0, 0, m_obContentSize.width, m_obContentSize.height}, m_tColor, m_cOpacity);
}

bool CCScene::init() {
  m_obAnchorPoint = {0.5f, 0.5f};
  m_bIgnoreAnchorPointForPosition = true;
  // A scene is window-sized, with its position as its lower-left corner.
  setContentSize(CCDirector::sharedDirector()->getWinSize());
  return true;
}

}  // namespace cocos2d
