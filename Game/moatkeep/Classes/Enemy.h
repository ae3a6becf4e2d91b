#pragma once
// One enemy sprite of a hole: it comes out, stays, can be hit, and hides in or dies out, telling
// its state listener of every step. Its look and timing come from its EnemyConfig.

#include <memory>

#include "Game/moatkeep/Classes/GameConfig.h"
#include "Game/moatkeep/Classes/SpriteEx.h"

class Enemy;

class EnemyStateListener {
 public:
  virtual ~EnemyStateListener() = default;
  virtual void onEnemyShowing(Enemy* enemy) = 0;
  virtual void onEnemyShown(Enemy* enemy) = 0;
  virtual void onEnemyHiding(Enemy* enemy) = 0;
  virtual void onEnemyHidden(Enemy* enemy) = 0;
  virtual void onEnemyHit(Enemy* enemy) = 0;
  virtual void onEnemyCoolOff(Enemy*) {}
};

class Enemy : public SpriteEx {
 public:
  // Action tags.
  static constexpr int kComeOutTag = 16;
  static constexpr int kStayTag = 17;
  static constexpr int kHitTag = 18;
  static constexpr int kHideInTag = 19;
  static constexpr int kDieOutTag = 20;
  static constexpr int kHintTag = 255;

  static Enemy* create();
  static Enemy* createWithConfig(EnemyConfig* config);

  // Also keeps the loaded kinds holding `config` alive while this enemy uses it.
  void setConfig(EnemyConfig* config);
  EnemyConfig* config() const { return config_; }
  void setStateListener(EnemyStateListener* listener) { listener_ = listener; }
  void setHolePosition(const cocos2d::CCPoint& p);
  const cocos2d::CCPoint& holePosition() const { return holePosition_; }
  bool isBusy() const { return busy_; }
  bool isHit() const { return hit_; }
  // Absolute kind of the configuration (0 without one).
  int kind() const;

  void show(float lifeTime, float delay, bool showHint);
  void hide();
  void hideNow();
  void showHint();
  void hideHint();

 private:
  void onShown();
  void onHidden();
  void onTouched(SpriteEx* sprite);
  void onHideTimer(float dt);
  cocos2d::CCAnimate* animate(int action) const;
  cocos2d::CCActionInterval* repeated(int action) const;

  EnemyConfig* config_ = nullptr;
  // The loaded list config_ belongs to, held so that leaving the game does not free it under us.
  std::shared_ptr<const EnemyConfigList> configList_;
  cocos2d::CCPoint holePosition_;
  bool busy_ = false;
  EnemyStateListener* listener_ = nullptr;
  bool hit_ = false;
  bool showHint_ = false;
};
