/*
 * Implements tappable menu items and the layer that routes touches to them. A CCMenuItem calls a
 * member function on a listener it does not own. A sprite item shows one of its image children
 * according to its enabled and selected flags. A toggle holds retained sub-items and shows exactly
 * one of them as its child, advancing on each activation. CCMenu tracks a single touch: began
 * picks and selects an item, moved re-picks it, ended unselects and then activates it, and cancel,
 * onExit and removeChild clear the tracked item so no stale pointer remains.
 */
#include "Game/engine/CCMenu.h"

#include <cstdarg>

#include "Game/engine/CCCreate.h"
#include "Game/engine/CCDirector.h"

namespace cocos2d {

// Item ---------------------------------------------------------------------------------

CCMenuItem::CCMenuItem() { m_obAnchorPoint = {0.5f, 0.5f}; }
CCMenuItem::~CCMenuItem() = default;

bool CCMenuItem::initWithTarget(CCObject* target, SEL_MenuHandler selector) {
  setTarget(target, selector);
  return true;
}

void CCMenuItem::setTarget(CCObject* target, SEL_MenuHandler selector) {
  // Not retained: the target is most often the layer that holds the menu, and a retained target
  // would hold itself through its own menu (layer → menu → item → layer) and never be freed.
  m_pListener = target;
  m_pfnSelector = selector;
}

void CCMenuItem::activate() {
  if (!m_bEnabled || !m_pListener || !m_pfnSelector) return;
  CCObject* listener = m_pListener;
  // Both the listener and the item are held across the call, so the handler may remove the item
  // from its menu without freeing either one mid-call.
  listener->retain();
  retain();
  (listener->*m_pfnSelector)(this);
  release();
  listener->release();
}

CCRect CCMenuItem::rect() const {
  CCPoint anchor = getAnchorPointInPoints();
  // Converts the anchor-relative position into the lower-left corner. For example, position
  // (100,50), size 40x20 and anchor 0.5 give (80,40,40,20).
  return {m_obPosition.x - anchor.x, m_obPosition.y - anchor.y, m_obContentSize.width, m_obContentSize.height};
}

// Sprite item ----------------------------------------------------------------------------

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normal, CCNode* selected, CCNode* disabled) {
  return create(normal, selected, disabled, nullptr, nullptr);
}

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normal, CCNode* selected, CCObject* target,
                                           SEL_MenuHandler selector) {
  return create(normal, selected, nullptr, target, selector);
}

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normal, CCNode* selected, CCNode* disabled, CCObject* target,
                                           SEL_MenuHandler selector) {
  auto* item = new CCMenuItemSprite();
  return finishCreate(item, item->initWithNormalSprite(normal, selected, disabled, target, selector));
}

bool CCMenuItemSprite::initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, CCObject* target,
                                            SEL_MenuHandler selector) {
  if (!normal) return false;
  initWithTarget(target, selector);
  setNormalImage(normal);
  setSelectedImage(selected);
  setDisabledImage(disabled);
  return true;
}

void CCMenuItemSprite::replace(CCNode*& slot, CCNode* image) {
  if (slot == image) return;
  // The old image is removed with cleanup, which stops its actions and schedules.
  if (slot) removeChild(slot, true);
  slot = image;
  if (image) {
    addChild(image);
    // Anchored at the origin, each image fills the item's own box.
    image->setAnchorPoint({0, 0});
    image->setPosition(CCPointZero);
  }
  updateImages();
}

void CCMenuItemSprite::setNormalImage(CCNode* image) {
  replace(m_pNormal, image);
  // The item takes the normal image's size, so hit testing in CCMenu matches that image.
  if (image) setContentSize(image->getContentSize());
}
void CCMenuItemSprite::setSelectedImage(CCNode* image) { replace(m_pSelected, image); }
void CCMenuItemSprite::setDisabledImage(CCNode* image) { replace(m_pDisabled, image); }

void CCMenuItemSprite::updateImages() {
  CCNode* shown = m_pNormal;
  // Disabled wins over selected. If the chosen image is missing, the normal image is shown
  // instead.
  if (!m_bEnabled && m_pDisabled) shown = m_pDisabled;
  else if (m_bEnabled && m_bSelected && m_pSelected) shown = m_pSelected;
  for (CCNode* image : {m_pNormal, m_pSelected, m_pDisabled}) {
    // Every present image except the chosen one is hidden.
    if (image) image->setVisible(image == shown);
  }
}

void CCMenuItemSprite::selected() {
  CCMenuItem::selected();
  updateImages();
}
void CCMenuItemSprite::unselected() {
  CCMenuItem::unselected();
  updateImages();
}
void CCMenuItemSprite::setEnabled(bool enabled) {
  CCMenuItem::setEnabled(enabled);
  updateImages();
}
void CCMenuItemSprite::setOpacity(unsigned char opacity) {
  CCNode::setOpacity(opacity);
  for (CCNode* image : {m_pNormal, m_pSelected, m_pDisabled}) {
    // Opacity is passed to each image, since the item draws nothing itself.
    if (image) image->setOpacity(opacity);
  }
}

// Toggle -------------------------------------------------------------------------------

CCMenuItemToggle::~CCMenuItemToggle() {
  // Releases the references taken in addSubItem().
  for (CCMenuItem* item : m_items) item->release();
}

CCMenuItemToggle* CCMenuItemToggle::createWithTarget(CCObject* target, SEL_MenuHandler selector, CCMenuItem* item,
                                                     ...) {
  auto* toggle = new CCMenuItemToggle();
  toggle->initWithTarget(target, selector);
  va_list args;
  va_start(args, item);
  // Reads items until the null terminator; null entries are never added.
  for (CCMenuItem* i = item; i; i = va_arg(args, CCMenuItem*)) toggle->addSubItem(i);
  va_end(args);
  // m_uSelectedIndex starts at UINT32_MAX, so index 0 counts as a change and the first item is
  // attached as the shown child.
  toggle->setSelectedIndex(0);
  // Creation fails when no items were given.
  return finishCreate(toggle, !toggle->m_items.empty());
}

CCMenuItemToggle* CCMenuItemToggle::create(CCMenuItem* item) {
  auto* toggle = new CCMenuItemToggle();
  toggle->initWithTarget(nullptr, nullptr);
  if (item) toggle->addSubItem(item);
  toggle->setSelectedIndex(0);
  // The toggle is autoreleased even when it has no items.
  toggle->autorelease();
  return toggle;
}

void CCMenuItemToggle::addSubItem(CCMenuItem* item) {
  if (!item) return;
  item->retain();
  m_items.push_back(item);
}

void CCMenuItemToggle::setSelectedIndex(unsigned int index) {
  // Out-of-range and unchanged indices do nothing.
  if (index >= m_items.size() || index == m_uSelectedIndex) return;
  // The previous item is detached without cleanup, so its actions and schedules survive until it
  // is shown again.
  if (m_uSelectedIndex < m_items.size()) removeChild(m_items[m_uSelectedIndex], false);
  m_uSelectedIndex = index;
  CCMenuItem* item = m_items[index];
  addChild(item);
  item->setAnchorPoint({0, 0});
  item->setPosition(CCPointZero);
  // The toggle's size follows the shown item, for hit testing.
  setContentSize(item->getContentSize());
}

CCMenuItem* CCMenuItemToggle::selectedItem() const {
  return m_uSelectedIndex < m_items.size() ? m_items[m_uSelectedIndex] : nullptr;
}

void CCMenuItemToggle::activate() {
  if (!m_bEnabled || m_items.empty()) return;
  // The index advances before the target is called, so the handler reads the new index. For
  // example, 3 items at index 2 wrap to 0.
  setSelectedIndex((m_uSelectedIndex + 1) % static_cast<unsigned int>(m_items.size()));
  CCMenuItem::activate();
}

void CCMenuItemToggle::selected() {
  CCMenuItem::selected();
  // Only the shown sub-item gets the press state, for example so a sprite sub-item shows its
  // selected image.
  if (CCMenuItem* item = selectedItem()) item->selected();
}
void CCMenuItemToggle::unselected() {
  CCMenuItem::unselected();
  if (CCMenuItem* item = selectedItem()) item->unselected();
}
void CCMenuItemToggle::setEnabled(bool enabled) {
  CCMenuItem::setEnabled(enabled);
  // Every sub-item is enabled or disabled, not just the shown one.
  for (CCMenuItem* item : m_items) item->setEnabled(enabled);
}

// Menu -----------------------------------------------------------------------------------

CCMenu* CCMenu::create() { return create(nullptr, nullptr); }

CCMenu* CCMenu::create(CCMenuItem* item, ...) {
  auto* menu = new CCMenu();
  if (!menu->init()) {
    delete menu;
    return nullptr;
  }
  va_list args;
  va_start(args, item);
  // Reads items until the null terminator, adding each one as a child at its own z-order and tag.
  for (CCMenuItem* i = item; i; i = va_arg(args, CCMenuItem*)) menu->addChild(i);
  va_end(args);
  menu->autorelease();
  return menu;
}

CCMenu* CCMenu::createWithItem(CCMenuItem* item) { return create(item, nullptr); }

CCMenu* CCMenu::createWithArray(CCArray* items) {
  CCMenu* menu = create();
  if (menu && items) {
    for (CCObject* o : items->data()) {
      // Objects that are not menu items are skipped.
      if (auto* item = dynamic_cast<CCMenuItem*>(o)) menu->addChild(item);
    }
  }
  return menu;
}

bool CCMenu::init() {
  if (!CCLayer::init()) return false;
  m_nTouchPriority = kCCMenuHandlerPriority;
  m_bTouchEnabled = true;
  CCSize win = CCDirector::sharedDirector()->getWinSize();
  // A layer ignores its anchor for position, so the menu's origin sits at the window centre and an
  // item at (0,0) is drawn in the middle of the screen.
  setPosition({win.width / 2, win.height / 2});
  return true;
}

void CCMenu::setHandlerPriority(int priority) {
  m_nTouchPriority = priority;
  // Updates the registration that is already in place as well as the stored value.
  CCDirector::sharedDirector()->getTouchDispatcher()->setPriority(priority, this);
}

void CCMenu::registerWithTouchDispatcher() {
  // Unlike CCLayer, which passes false, the menu registers as swallowing (true).
  CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, m_nTouchPriority, true);
}

CCMenuItem* CCMenu::itemForTouch(CCTouch* touch) {
  CCPoint location = touch->getLocation();
  // Children come sorted by z-order and then by arrival, so where items overlap the first one in
  // that order wins.
  for (CCNode* child : getChildren()) {
    auto* item = dynamic_cast<CCMenuItem*>(child);
    if (!item || !item->isVisible() || !item->isEnabled()) continue;
    // Testing in the item's own space accounts for every scale, rotation and position up the tree.
    CCPoint local = item->convertToNodeSpace(location);
    CCSize size = item->getContentSize();
    if (CCRect(0, 0, size.width, size.height).containsPoint(local)) return item;
  }
  return nullptr;
}

bool CCMenu::ccTouchBegan(CCTouch* touch, CCEvent*) {
  // A second touch is refused while one is being tracked.
  if (m_bTracking || !m_bVisible || !m_bEnabled) return false;
  // A visible menu inside a hidden ancestor must not take touches.
  for (CCNode* c = m_pParent; c; c = c->getParent()) {
    if (!c->isVisible()) return false;
  }
  m_pSelectedItem = itemForTouch(touch);
  if (!m_pSelectedItem) return false;
  m_bTracking = true;
  m_pSelectedItem->selected();
  return true;
}

void CCMenu::ccTouchMoved(CCTouch* touch, CCEvent*) {
  if (!m_bTracking) return;
  CCMenuItem* current = itemForTouch(touch);
  // current may be null: dragging off every item unselects the old one, and dragging onto another
  // item selects that one.
  if (current == m_pSelectedItem) return;
  if (m_pSelectedItem) m_pSelectedItem->unselected();
  m_pSelectedItem = current;
  if (m_pSelectedItem) m_pSelectedItem->selected();
}

void CCMenu::ccTouchEnded(CCTouch*, CCEvent*) {
  if (!m_bTracking) return;
  // Tracking state is cleared before the handler runs, so the handler can remove the menu or start
  // a new touch without seeing stale state.
  m_bTracking = false;
  CCMenuItem* item = m_pSelectedItem;
  m_pSelectedItem = nullptr;
  if (!item) return;
  item->retain();
  item->unselected();
  // Only the item under the finger when the touch ends is activated, and it is unselected first.
  item->activate();
  item->release();
}

void CCMenu::ccTouchCancelled(CCTouch*, CCEvent*) {
  m_bTracking = false;
  // A cancelled touch unselects the item but never activates it.
  if (m_pSelectedItem) m_pSelectedItem->unselected();
  m_pSelectedItem = nullptr;
}

void CCMenu::removeChild(CCNode* child, bool cleanup) {
  if (child == m_pSelectedItem) {
    // Dropping the pointer here keeps the touch handlers from using an item that the layer may
    // have just released.
    m_pSelectedItem = nullptr;
  }
  CCLayer::removeChild(child, cleanup);
}

void CCMenu::onExit() {
  m_bTracking = false;
  if (m_pSelectedItem) m_pSelectedItem->unselected();
  m_pSelectedItem = nullptr;
  // CCLayer::onExit then unregisters the touch delegate.
  CCLayer::onExit();
}

void CCMenu::alignItemsVerticallyWithPadding(float padding) {
  // Starting at -padding cancels the extra gap after the last child. For example, heights 20 and
  // 30 with padding 5 give 55 in total.
  float height = -padding;
  for (CCNode* child : getChildren()) height += child->getContentSize().height * child->getScaleY() + padding;
  float y = height / 2;
  for (CCNode* child : getChildren()) {
    float h = child->getContentSize().height * child->getScaleY();
    // Each position is the child's centre. Continuing the example, y starts at 27.5, the first
    // child is placed at 17.5 and the second at -12.5.
    child->setPosition({0, y - h / 2});
    y -= h + padding;
  }
}

void CCMenu::alignItemsHorizontallyWithPadding(float padding) {
  float width = -padding;
  for (CCNode* child : getChildren()) width += child->getContentSize().width * child->getScaleX() + padding;
  // For example, widths 40 and 60 with padding 10 give a total of 110, so x starts at -55; the
  // first child is centred at -35 and the second at 25.
  float x = -width / 2;
  for (CCNode* child : getChildren()) {
    float w = child->getContentSize().width * child->getScaleX();
    child->setPosition({x + w / 2, 0});
    x += w + padding;
  }
}

}  // namespace cocos2d
