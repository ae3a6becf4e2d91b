#pragma once
// A sprite that takes targeted touches (priority 0, swallowing) while it is in the running scene
// and hands a touch that lands on it, while it is visible, to a began or ended handler.

#include "Game/engine/cocos2d.h"

class SpriteEx;
using SEL_SpriteHandler = void (cocos2d::CCObject::*)(SpriteEx*);
#define sprite_handler(s) static_cast<SEL_SpriteHandler>(&s)

class SpriteEx : public cocos2d::CCSprite, public cocos2d::CCTargetedTouchDelegate {
 public:
  static SpriteEx* create();
  void setTouchHandlers(cocos2d::CCObject* target, SEL_SpriteHandler began, SEL_SpriteHandler ended);

  bool ccTouchBegan(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
  void ccTouchEnded(cocos2d::CCTouch* touch, cocos2d::CCEvent* event) override;
  void ccTouchMoved(cocos2d::CCTouch*, cocos2d::CCEvent*) override {}
  void ccTouchCancelled(cocos2d::CCTouch*, cocos2d::CCEvent*) override {}
  void onEnter() override;
  void onExit() override;

  bool touchEnabled = true;

 protected:
  bool hitTest(cocos2d::CCTouch* touch) const;

  cocos2d::CCObject* touchTarget_ = nullptr;
  SEL_SpriteHandler began_ = nullptr;
  SEL_SpriteHandler ended_ = nullptr;
};
