#pragma once
// The game's zoom item: a menu item that shows an enlarged copy of its picture while pressed.

#include <functional>

#include "Game/engine/cocos2d.h"

// A menu target that calls back its owner without being its owner's owner: the items retain it,
// the owner retains it too and clears it when it goes, so no item keeps a layer or dialog alive.
class MenuTarget : public cocos2d::CCObject {
 public:
  static MenuTarget* create(std::function<void(cocos2d::CCObject*)> handler);
  void invoke(cocos2d::CCObject* sender);
  void clear() { handler_ = nullptr; }

 private:
  std::function<void(cocos2d::CCObject*)> handler_;
};

class MenuItemFactory {
 public:
  // Both sprites show the same picture; the pressed one grows about the picture's centre.
  static cocos2d::CCMenuItemSprite* createZoomMenu(cocos2d::CCNode* normal, cocos2d::CCNode* pressed, float scale);
  static cocos2d::CCMenuItemSprite* createZoomMenu(cocos2d::CCSpriteFrame* frame, float scale);
};
