/*
 * Subclasses supply measure, which sets the node's own size, and layoutChildren, which places the
 * children inside a frame. requestLayout runs the two in that order. A parent layout calls a
 * nested one's requestLayout, setFrame and layoutChildren itself.
 */
#pragma once
// Container nodes that size themselves from their children and line them up: AbstractLayout (the
// re-layout on every child added or removed) and LinearLayout (a row or a column).

#include "Game/engine/cocos2d.h"

class AbstractLayout : public cocos2d::CCLayerColor {
 public:
  // Moves and resizes the node to the frame in parent space; returns true only when the frame
  // changed.
  virtual bool setFrame(const cocos2d::CCRect& frame);
  virtual void layoutChildren(bool changed, const cocos2d::CCRect& frame) = 0;
  virtual void measure() = 0;
  virtual void setBackground(cocos2d::CCNode* node);
  virtual cocos2d::CCNode* getBackground() const { return background_; }
  virtual cocos2d::CCRect getFrame() const;
  virtual cocos2d::CCPoint getLayoutAnchor() const;
  void requestLayout();

  using cocos2d::CCLayerColor::addChild;
  void addChild(cocos2d::CCNode* child) override;
  void addChild(cocos2d::CCNode* child, int zOrder) override;
  void addChild(cocos2d::CCNode* child, int zOrder, int tag) override;
  void removeChild(cocos2d::CCNode* child, bool cleanup = true) override;

 protected:
  cocos2d::CCNode* background_ = nullptr;
  cocos2d::CCPoint zero_;
};

class LinearLayout : public AbstractLayout {
 public:
  static constexpr int kHorizontal = 0;
  static constexpr int kVertical = 1;
  // Bits of the gravity value for plain children: far means the top of a row or the right of a
  // column, centre means the middle; far is checked first.
  static constexpr int kGravityFar = 0x02;
  static constexpr int kGravityCenter = 0x10;

  static LinearLayout* create();
  bool init() override;

  void setOrientation(int orientation);
  void setGravity(int gravity);
  int getOrientation() const { return orientation_; }
  int getGravity() const { return gravity_; }
  void measure() override;
  void layoutChildren(bool changed, const cocos2d::CCRect& frame) override;

 private:
  int orientation_ = kHorizontal;
  // The default has the centre bit set and the far bit clear, so plain children are centred.
  int gravity_ = 48;
};
