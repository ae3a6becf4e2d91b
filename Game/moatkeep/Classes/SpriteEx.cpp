/*
 * Lets a sprite take touches itself. It registers with the touch dispatcher while in the scene and
 * calls the handlers given to setTouchHandlers on their target.
 */
#include "Game/moatkeep/Classes/SpriteEx.h"

#include "Game/engine/CCCreate.h"

using namespace cocos2d;

SpriteEx* SpriteEx::create() {
  auto* sprite = new SpriteEx();
  return finishCreate(sprite, sprite->init());
}

void SpriteEx::setTouchHandlers(CCObject* target, SEL_SpriteHandler began, SEL_SpriteHandler ended) {
  touchTarget_ = target;
  began_ = began;
  ended_ = ended;
}

void SpriteEx::onEnter() {
  CCSprite::onEnter();
  // Priority 0 with swallowing, so a touch this sprite claims is not passed on to other delegates.
  // onExit removes the delegate again.
  CCDirector::sharedDirector()->getTouchDispatcher()->addTargetedDelegate(this, 0, true);
}

void SpriteEx::onExit() {
  CCDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
  CCSprite::onExit();
}

bool SpriteEx::hitTest(CCTouch* touch) const {
  if (!isVisible()) return false;
  const CCPoint local = convertTouchToNodeSpace(touch);
  return CCRect(0, 0, getContentSize().width, getContentSize().height).containsPoint(local);
}

bool SpriteEx::ccTouchBegan(CCTouch* touch, CCEvent*) {
  // A hit is claimed even when touchEnabled is false or no handler is set. The touch is still
  // swallowed, and ccTouchEnded then checks the hit again.
  if (!hitTest(touch)) return false;
  if (touchEnabled && touchTarget_ && began_) (touchTarget_->*began_)(this);
  return true;
}

void SpriteEx::ccTouchEnded(CCTouch* touch, CCEvent*) {
  if (hitTest(touch) && touchEnabled && touchTarget_ && ended_) (touchTarget_->*ended_)(this);
}
