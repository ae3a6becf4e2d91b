#pragma once
// Menus: items that call their target when tapped, sprite items, toggles, and the menu layer
// that routes touches to them.

#include <cstdint>
#include <vector>

#include "Game/engine/CCNode.h"

namespace cocos2d {

class CCMenuItem : public CCNode {
 public:
  CCMenuItem();
  ~CCMenuItem() override;
  // The item does not own its target (it is not retained): the target outlives the item, as the
  // layer that holds the menu does, or clears it with setTarget(nullptr, nullptr).
  bool initWithTarget(CCObject* target, SEL_MenuHandler selector);
  void setTarget(CCObject* target, SEL_MenuHandler selector);
  // Calls the target with the item (when enabled).
  virtual void activate();
  virtual void selected() { m_bSelected = true; }
  virtual void unselected() { m_bSelected = false; }
  virtual void setEnabled(bool enabled) { m_bEnabled = enabled; }
  virtual bool isEnabled() const { return m_bEnabled; }
  bool isSelected() const { return m_bSelected; }
  // The item's box in its parent's space.
  CCRect rect() const;

 protected:
  CCObject* m_pListener = nullptr;
  SEL_MenuHandler m_pfnSelector = nullptr;
  bool m_bEnabled = true;
  bool m_bSelected = false;
};

// Shows the normal image, the selected one while pressed and the disabled one when disabled.
class CCMenuItemSprite : public CCMenuItem {
 public:
  static CCMenuItemSprite* create(CCNode* normal, CCNode* selected, CCNode* disabled = nullptr);
  static CCMenuItemSprite* create(CCNode* normal, CCNode* selected, CCObject* target, SEL_MenuHandler selector);
  static CCMenuItemSprite* create(CCNode* normal, CCNode* selected, CCNode* disabled, CCObject* target,
                                  SEL_MenuHandler selector);
  bool initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, CCObject* target,
                            SEL_MenuHandler selector);
  CCNode* getNormalImage() const { return m_pNormal; }
  CCNode* getSelectedImage() const { return m_pSelected; }
  CCNode* getDisabledImage() const { return m_pDisabled; }
  void setNormalImage(CCNode* image);
  void setSelectedImage(CCNode* image);
  void setDisabledImage(CCNode* image);
  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;
  void setOpacity(unsigned char opacity) override;

 private:
  void replace(CCNode*& slot, CCNode* image);
  void updateImages();
  CCNode* m_pNormal = nullptr;
  CCNode* m_pSelected = nullptr;
  CCNode* m_pDisabled = nullptr;
};

// Cycles through its items on each tap, then calls the target; the shown item is the selected index.
class CCMenuItemToggle : public CCMenuItem {
 public:
  ~CCMenuItemToggle() override;
  // Items: a null-terminated list.
  static CCMenuItemToggle* createWithTarget(CCObject* target, SEL_MenuHandler selector, CCMenuItem* item, ...);
  static CCMenuItemToggle* create(CCMenuItem* item);
  void addSubItem(CCMenuItem* item);
  unsigned int getSelectedIndex() const { return m_uSelectedIndex; }
  void setSelectedIndex(unsigned int index);
  CCMenuItem* selectedItem() const;
  const std::vector<CCMenuItem*>& getSubItems() const { return m_items; }
  void activate() override;
  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;

 private:
  std::vector<CCMenuItem*> m_items;
  unsigned int m_uSelectedIndex = UINT32_MAX;
};

// A layer of menu items; it takes touches at kCCMenuHandlerPriority and swallows the ones that
// start on an enabled, visible item.
class CCMenu : public CCLayer {
 public:
  // Items: a null-terminated list.
  static CCMenu* create(CCMenuItem* item, ...);
  static CCMenu* create();
  static CCMenu* createWithItem(CCMenuItem* item);
  static CCMenu* createWithArray(CCArray* items);
  bool init() override;
  void alignItemsVertically() { alignItemsVerticallyWithPadding(5); }
  void alignItemsVerticallyWithPadding(float padding);
  void alignItemsHorizontally() { alignItemsHorizontallyWithPadding(5); }
  void alignItemsHorizontallyWithPadding(float padding);
  void setEnabled(bool enabled) { m_bEnabled = enabled; }
  bool isEnabled() const { return m_bEnabled; }
  void setHandlerPriority(int priority);

  void registerWithTouchDispatcher() override;
  bool ccTouchBegan(CCTouch* touch, CCEvent* event) override;
  void ccTouchMoved(CCTouch* touch, CCEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCEvent* event) override;
  void ccTouchCancelled(CCTouch* touch, CCEvent* event) override;
  void removeChild(CCNode* child, bool cleanup = true) override;
  void onExit() override;

 private:
  CCMenuItem* itemForTouch(CCTouch* touch);
  CCMenuItem* m_pSelectedItem = nullptr;
  bool m_bEnabled = true;
  bool m_bTracking = false;
};

}  // namespace cocos2d
