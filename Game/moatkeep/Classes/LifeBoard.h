#pragma once
// A row of life indicators, each over an optional empty slot; the indicators of the lives held are
// visible. Listeners hear every change and may take over showing or hiding the changing indicator.

#include <set>
#include <vector>

#include "Game/engine/cocos2d.h"

class LifeBoardStateListener {
 public:
  virtual ~LifeBoardStateListener() = default;
  // True when the listener shows (hides) the indicator itself.
  virtual bool beforeIncrease(cocos2d::CCSprite* indicator) = 0;
  virtual bool beforeDecrease(cocos2d::CCSprite* indicator) = 0;
  virtual void onLifeChanged(int oldLives, int newLives) = 0;
};

class LifeBoard : public cocos2d::CCLayerColor {
 public:
  static LifeBoard* create();
  // A full board of maxLives; the slot frame may be null.
  static LifeBoard* createWithFrames(int maxLives, cocos2d::CCSpriteFrame* indicator, cocos2d::CCSpriteFrame* slot);
  ~LifeBoard() override;
  bool init() override;

  void setMaxLifeNum(int n);
  void setLifeNum(int n);
  int lifeIncrease(bool fromRight = false);
  int lifeDecrease(bool fromRight = false);
  void setSpacing(float spacing);
  void addStateListener(LifeBoardStateListener* listener);
  void removeStateListener(LifeBoardStateListener* listener);
  int lifeNum() const { return lives_; }
  int maxLifeNum() const { return static_cast<int>(indicators_.size()); }
  const std::vector<cocos2d::CCSprite*>& indicators() const { return indicators_; }
  const std::vector<cocos2d::CCSprite*>& slots() const { return slots_; }

 private:
  void layout();

  std::vector<cocos2d::CCSprite*> indicators_;
  std::vector<cocos2d::CCSprite*> slots_;
  std::set<LifeBoardStateListener*> listeners_;
  cocos2d::CCSpriteFrame* indicatorFrame_ = nullptr;
  cocos2d::CCSpriteFrame* slotFrame_ = nullptr;
  int lives_ = 0;
  float spacing_ = 0;
};
