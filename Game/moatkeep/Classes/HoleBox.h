#pragma once
// The board: seven holes, one enemy per hole, and the come-out policy that decides when the next
// ordinary enemy comes out (with a lover rolled after each). It passes every enemy event on to its
// listener and plays the hit effects.

#include <memory>
#include <set>
#include <vector>

#include "Game/moatkeep/Classes/Enemy.h"

class CountdownDelegate {
 public:
  virtual ~CountdownDelegate() = default;
  // Seconds left in the level.
  virtual float timeLeft() = 0;
};

class ComeOutPolicy {
 public:
  virtual ~ComeOutPolicy() = default;
  virtual void init(const LevelConfig* level) = 0;
  // The stay time of an enemy due now, or 0.
  virtual float update(float dt) = 0;
  virtual void reset() = 0;
};

// One ordinary enemy every LevelTime / (TotalEnemy + MaxComeOutAtOnce - 1) seconds, staying
// MaxComeOutAtOnce intervals. A level whose divisor is not positive brings none out.
class TimingComeOut : public ComeOutPolicy {
 public:
  void init(const LevelConfig* level) override;
  float update(float dt) override;
  void reset() override { elapsed_ = 0; }
  float interval() const { return interval_; }
  float stay() const { return stay_; }

 private:
  float interval_ = 0;
  float elapsed_ = 0;
  float stay_ = 0;
  bool none_ = true;
};

class HoleBox : public cocos2d::CCLayer, public EnemyStateListener {
 public:
  static constexpr int kEnemyTagBase = 4096;
  static constexpr int kEffectTagBase = 256;

  // Hole positions are fractions of the visible rectangle.
  static HoleBox* create(const std::vector<cocos2d::CCPoint>& holes);
  bool initWithHoles(const std::vector<cocos2d::CCPoint>& holes);

  void setStateListener(EnemyStateListener* listener) { listener_ = listener; }
  void setCountdown(CountdownDelegate* countdown) { countdown_ = countdown; }
  void setLevelConfig(LevelConfig* level);
  void startComeOut() { running_ = true; }
  void stopComeOut();
  void freeze();
  void setEnemiesTouchEnabled(bool enabled);
  bool showEnemy(int kind, float lifeTime, float delay);
  int shownCount() const { return shownCount_; }
  bool isRunning() const { return running_; }
  const std::set<Enemy*>& shownEnemies() const { return shown_; }
  size_t holeCount() const { return holes_.size(); }
  Enemy* enemyAt(size_t hole) const;
  ComeOutPolicy* policy() const { return policy_.get(); }

  void update(float dt) override;

  void onEnemyShowing(Enemy* enemy) override;
  void onEnemyShown(Enemy* enemy) override;
  void onEnemyHiding(Enemy* enemy) override;
  void onEnemyHidden(Enemy* enemy) override;
  void onEnemyHit(Enemy* enemy) override;
  void onEnemyCoolOff(Enemy* enemy) override;

 private:
  int pickFreeHole() const;

  std::vector<cocos2d::CCPoint> holes_;
  std::set<Enemy*> shown_;
  EnemyStateListener* listener_ = nullptr;
  LevelConfig* level_ = nullptr;
  std::unique_ptr<ComeOutPolicy> policy_;
  CountdownDelegate* countdown_ = nullptr;
  bool running_ = false;
  int shownCount_ = 0;
};
