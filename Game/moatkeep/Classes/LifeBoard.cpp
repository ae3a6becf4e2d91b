/*
 * Keeps a row of indicator sprites over optional slot sprites, plus a count of lives; after
 * setLifeNum the shown indicators are the leftmost lives_. Listeners added through
 * addStateListener hear each change, and on a single step up or down the first listener whose
 * beforeIncrease or beforeDecrease returns true takes over showing or hiding that indicator. The
 * frames must be set, as createWithFrames does, before setMaxLifeNum can build anything.
 */
#include "Game/moatkeep/Classes/LifeBoard.h"

#include <cassert>

#include "Game/engine/CCCreate.h"

using namespace cocos2d;

LifeBoard* LifeBoard::create() {
  auto* board = new LifeBoard();
  return finishCreate(board, board->init());
}

// Without an indicator frame the board comes back empty, with a max of 0 lives. The max is set
// before the count because setLifeNum clamps to the indicators already built, so a board of 5
// starts with all 5 shown.
LifeBoard* LifeBoard::createWithFrames(int maxLives, CCSpriteFrame* indicator, CCSpriteFrame* slot) {
  LifeBoard* board = create();
  if (!board || !indicator) return board;
  // The frames are retained here and released in the destructor.
  indicator->retain();
  board->indicatorFrame_ = indicator;
  if (slot) slot->retain();
  board->slotFrame_ = slot;
  board->setMaxLifeNum(maxLives);
  board->setLifeNum(maxLives);
  return board;
}

LifeBoard::~LifeBoard() {
  CC_SAFE_RELEASE(indicatorFrame_);
  CC_SAFE_RELEASE(slotFrame_);
}

bool LifeBoard::init() {
  return CCLayerColor::initWithColor(ccc4(0, 0, 0, 0));
}

void LifeBoard::setMaxLifeNum(int n) {
  assert(indicatorFrame_ && "LifeBoard needs an indicator frame");
  if (!indicatorFrame_ || n < 0) return;
  // New indicators start hidden at z 2, above their slots at z 1; a slot is made only when there
  // is a slot frame.
  while (static_cast<int>(indicators_.size()) < n) {
    CCSprite* indicator = CCSprite::createWithSpriteFrame(indicatorFrame_);
    addChild(indicator, 2);
    indicator->setVisible(false);
    indicators_.push_back(indicator);
    if (slotFrame_) {
      CCSprite* slot = CCSprite::createWithSpriteFrame(slotFrame_);
      addChild(slot, 1);
      slots_.push_back(slot);
    }
  }
  if (n < static_cast<int>(indicators_.size())) {
    // Shrinking clamps the count without telling listeners, and drops sprites from the right end.
    if (lives_ > n) lives_ = n;
    while (static_cast<int>(indicators_.size()) > n) {
      removeChild(indicators_.back(), true);
      indicators_.pop_back();
    }
    while (static_cast<int>(slots_.size()) > n) {
      removeChild(slots_.back(), true);
      slots_.pop_back();
    }
  }
  layout();
}

void LifeBoard::layout() {
  if (!indicatorFrame_) return;
  const CCSize frame = indicatorFrame_->getRect().size;
  // Each cell is the frame plus spacing: a 40-wide frame with spacing 10 gives 50-wide cells, a
  // 250-wide board for five, and centres at 25, 75, 125 and so on.
  const float a = frame.width + spacing_;
  const float b = frame.height + spacing_;
  setContentSize(CCSize(a * static_cast<float>(indicators_.size()), b));
  for (size_t i = 0; i < indicators_.size(); ++i) {
    const CCPoint p(a * (static_cast<float>(i) + 0.5f), b * 0.5f);
    indicators_[i]->setAnchorPoint(ccp(0.5f, 0.5f));
    indicators_[i]->setPosition(p);
    if (i < slots_.size()) {
      slots_[i]->setAnchorPoint(ccp(0.5f, 0.5f));
      slots_[i]->setPosition(p);
    }
  }
}

void LifeBoard::setLifeNum(int n) {
  // Values above the max are clamped, and negative or unchanged values do nothing. Listeners hear
  // old and new before lives_ changes, and then the leftmost n indicators are shown.
  if (n > maxLifeNum()) n = maxLifeNum();
  if (n == lives_ || n < 0) return;
  // Iterating over a copy lets a listener add or remove listeners during the call.
  for (LifeBoardStateListener* l : std::set<LifeBoardStateListener*>(listeners_)) l->onLifeChanged(lives_, n);
  lives_ = n;
  for (size_t i = 0; i < indicators_.size(); ++i) indicators_[i]->setVisible(static_cast<int>(i) < n);
}

int LifeBoard::lifeDecrease(bool fromRight) {
  const int old = lives_;
  if (old <= 0) return old;
  lives_ = old - 1;
  const int n = maxLifeNum();
  // fromRight treats the lives as packed at the right: with 5 slots and 5 lives it hides index 0,
  // and without it index 4. lives_ is already lowered when the listeners are called.
  CCSprite* indicator = indicators_[static_cast<size_t>(fromRight ? n - old : old - 1)];
  bool taken = false;
  for (LifeBoardStateListener* l : std::set<LifeBoardStateListener*>(listeners_)) {
    l->onLifeChanged(old, old - 1);
    // Every listener hears the change, but only listeners before the first one that takes the
    // indicator are asked; the board hides it itself only when none did.
    if (!taken) taken = l->beforeDecrease(indicator);
  }
  if (!taken) indicator->setVisible(false);
  return lives_;
}

int LifeBoard::lifeIncrease(bool fromRight) {
  const int old = lives_;
  const int n = maxLifeNum();
  if (old < 0 || old >= n) return old;
  // This mirrors the decrease: with 5 slots and 0 lives, fromRight shows index 4 and otherwise
  // index 0. A full board or a negative count is returned unchanged.
  CCSprite* indicator = indicators_[static_cast<size_t>(fromRight ? n - 1 - old : old)];
  lives_ = old + 1;
  bool taken = false;
  for (LifeBoardStateListener* l : std::set<LifeBoardStateListener*>(listeners_)) {
    l->onLifeChanged(old, old + 1);
    if (!taken) taken = l->beforeIncrease(indicator);
  }
  if (!taken) indicator->setVisible(true);
  return lives_;
}

void LifeBoard::setSpacing(float spacing) {
  spacing_ = spacing;
  layout();
}

void LifeBoard::addStateListener(LifeBoardStateListener* listener) {
  if (listener) listeners_.insert(listener);
}

void LifeBoard::removeStateListener(LifeBoardStateListener* listener) {
  listeners_.erase(listener);
}
