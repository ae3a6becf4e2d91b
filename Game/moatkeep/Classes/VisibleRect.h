#pragma once
// The visible rectangle of the design area (taken from the GL view on first use) and named points in it.

#include "Game/engine/cocos2d.h"

class VisibleRect {
 public:
  static cocos2d::CCRect getVisibleRect();
  static cocos2d::CCPoint leftBottom();
  static cocos2d::CCPoint rightBottom();
  static cocos2d::CCPoint right();
  static cocos2d::CCPoint top();
  static cocos2d::CCPoint bottom();
  static cocos2d::CCPoint center();
  static cocos2d::CCPoint pointAt(float fx, float fy);
  static cocos2d::CCPoint pointAt(const cocos2d::CCPoint& fractions) { return pointAt(fractions.x, fractions.y); }
  // A point of the 640 x 960 design as the same fractions of the visible rectangle.
  static cocos2d::CCPoint designPoint(float x, float y) { return pointAt(x / 640.0f, y / 960.0f); }
  static void resetForTesting();

 private:
  static void lazyInit();
};
