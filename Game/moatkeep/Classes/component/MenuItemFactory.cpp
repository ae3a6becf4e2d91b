/*
 * Provides the callback target that menu items use and builds zoom items. The target forwards taps
 * to a stored handler until it is cleared. The factory wraps two sprites of one picture in a menu
 * item whose pressed sprite is enlarged about its middle.
 */
#include "Game/moatkeep/Classes/component/MenuItemFactory.h"

#include <cassert>

using namespace cocos2d;

MenuTarget* MenuTarget::create(std::function<void(CCObject*)> handler) {
  auto* target = new MenuTarget();
  target->handler_ = std::move(handler);
  // Autoreleased, so a holder that needs it to last must retain it.
  target->autorelease();
  return target;
}

void MenuTarget::invoke(CCObject* sender) {
  if (handler_) handler_(sender);
}

CCMenuItemSprite* MenuItemFactory::createZoomMenu(CCNode* normal, CCNode* pressed, float scale) {
  assert(normal && "Game/moatkeep/Classes/component/MenuItemFactory: __null != normal");
  assert(pressed && "Game/moatkeep/Classes/component/MenuItemFactory: __null != pressed");
  // In builds without asserts, a missing sprite returns null instead of an item.
  if (!normal || !pressed) return nullptr;
  CCMenuItemSprite* item = CCMenuItemSprite::create(normal, pressed, nullptr);
  // Centring the anchor and offsetting by half the pressed sprite's size makes the scale grow it
  // about its middle rather than its corner.
  pressed->ignoreAnchorPointForPosition(false);
  pressed->setAnchorPoint(ccp(0.5f, 0.5f));
  pressed->setScale(scale);
  pressed->setPosition(normal->getPosition() +
                       ccp(pressed->getContentSize().width / 2, pressed->getContentSize().height / 2));
  return item;
}

CCMenuItemSprite* MenuItemFactory::createZoomMenu(CCSpriteFrame* frame, float scale) {
  if (!frame) return nullptr;
  return createZoomMenu(CCSprite::createWithSpriteFrame(frame), CCSprite::createWithSpriteFrame(frame), scale);
}
