/*
 * Builds the board: for each hole, a hole sprite, a hidden enemy and a hidden effect sprite,
 * tagged by hole index. On each frame, update asks the come-out policy for a stay time and shows
 * an ordinary enemy (kind 1) in a random free hole, then may roll a lover (kind 2). shown_ marks
 * busy holes: it is filled on the showing event and emptied on cool-off, and cool-off calls
 * update(0) so a freed hole can be refilled at once. update does nothing until setLevelConfig has
 * run and startComeOut has set running_.
 */
#include "Game/moatkeep/Classes/HoleBox.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "Game/engine/CCCreate.h"
#include "Game/moatkeep/Classes/GameRandom.h"
#include "Game/moatkeep/Classes/GameSound.h"
#include "Game/moatkeep/Classes/VisibleRect.h"

using namespace cocos2d;

void TimingComeOut::init(const LevelConfig* level) {
  assert(level && "Game/moatkeep/Classes/HoleBox: level must not be null");
  if (!level) return;
  // Float arithmetic avoids integer division: levelTime 60, totalEnemy 20 and maxComeOutAtOnce 3
  // give a divisor of 22, an interval of about 2.73 s and a stay of about 8.18 s.
  const float divisor = static_cast<float>(level->totalEnemy) + level->maxComeOutAtOnce - 1;
  none_ = !(divisor > 0);
  if (none_) {
    interval_ = elapsed_ = stay_ = 0;
    return;
  }
  interval_ = static_cast<float>(level->levelTime) / divisor;
  // elapsed_ starts at a full interval, so the first enemy is due on the first update.
  elapsed_ = interval_;
  stay_ = interval_ * level->maxComeOutAtOnce;
}

float TimingComeOut::update(float dt) {
  if (none_) return 0;
  elapsed_ += dt;
  // Keeps returning the stay time on every frame until reset(), so a show that was blocked is
  // retried on the next frame.
  return elapsed_ >= interval_ ? stay_ : 0;
}

HoleBox* HoleBox::create(const std::vector<CCPoint>& holes) {
  auto* box = new HoleBox();
  return finishCreate(box, box->initWithHoles(holes));
}

bool HoleBox::initWithHoles(const std::vector<CCPoint>& holes) {
  if (!CCLayer::init()) return false;
  const auto* kinds = loadEnemyConfigs();
  assert(kinds && !kinds->empty() && "Game/moatkeep/Classes/HoleBox: no enemy configuration");
  if (!kinds || kinds->empty()) return false;
  holes_ = holes;
  for (size_t i = 0; i < holes.size(); ++i) {
    const int n = static_cast<int>(i);
    const CCPoint p = VisibleRect::pointAt(holes[i]);
    if (CCSprite* hole = CCSprite::createWithSpriteFrameName("hole")) {
      // The bands are z n+1 for holes, n+10 for enemies and n+20 for effects, so every effect
      // draws above every enemy and every enemy above every hole, as long as there are at most
      // nine holes.
      hole->setAnchorPoint(ccp(0.5f, 0.204f));
      hole->setPosition(p);
      addChild(hole, n + 1);
    }
    // Each enemy starts with the first configuration; showEnemy sets the configuration for the
    // kind requested.
    Enemy* enemy = Enemy::createWithConfig(kinds->front().get());
    enemy->setAnchorPoint(ccp(0.5f, 0));
    enemy->setStateListener(this);
    enemy->setVisible(false);
    enemy->setHolePosition(p);
    // Tags are 4096+n for enemies and 256+n for effects; enemyAt and onEnemyHit rely on these.
    addChild(enemy, n + 10, kEnemyTagBase + n);
    CCSprite* effect = CCSprite::create();
    effect->setPosition(ccp(p.x, p.y + 0.156f));
    effect->setVisible(false);
    addChild(effect, n + 20, kEffectTagBase + n);
  }
  scheduleUpdate();
  return true;
}

Enemy* HoleBox::enemyAt(size_t hole) const {
  return dynamic_cast<Enemy*>(getChildByTag(kEnemyTagBase + static_cast<int>(hole)));
}

void HoleBox::setLevelConfig(LevelConfig* level) {
  assert(level && "Game/moatkeep/Classes/HoleBox: level must not be null");
  if (!level) return;
  level_ = level;
  // A fresh policy replaces the old one, so timing restarts with the first enemy due at once.
  auto policy = std::make_unique<TimingComeOut>();
  policy->init(level);
  policy_ = std::move(policy);
}

void HoleBox::stopComeOut() {
  running_ = false;
  // Iterates over a copy, so changes to shown_ during hideNow cannot break the loop.
  for (Enemy* enemy : std::set<Enemy*>(shown_)) enemy->hideNow();
}

void HoleBox::freeze() {
  running_ = false;
  // Stops the shown enemies where they stand, without hiding them and without changing shown_.
  for (Enemy* enemy : shown_) {
    enemy->stopAllActions();
    enemy->unscheduleAllSelectors();
  }
}

void HoleBox::setEnemiesTouchEnabled(bool enabled) {
  for (size_t i = 0; i < holes_.size(); ++i) {
    if (Enemy* enemy = enemyAt(i)) enemy->touchEnabled = enabled;
  }
}

void HoleBox::update(float dt) {
  if (!running_ || !policy_ || !level_) return;
  const float stay = policy_->update(dt);
  int normals = 0;
  // Only kind 1 counts against maxComeOutAtOnce; lovers do not.
  for (Enemy* enemy : shown_) normals += enemy->kind() == 1 ? 1 : 0;
  if (!(static_cast<float>(normals) < level_->maxComeOutAtOnce && stay > 0)) return;
  if (shown_.size() >= holes_.size()) return;
  // Skips when less than the stay time, plus a 0.5 s margin, is left: 3 s left and a stay of 4 s
  // gives 3.5 < 4, so no enemy comes out.
  if (countdown_ && countdown_->timeLeft() + 0.5f < stay) return;
  if (!showEnemy(1, stay, 0)) return;
  // The timer restarts only after a successful show.
  policy_->reset();
  ++shownCount_;
  const int roll = GameRandom::next() % 100;
  // loverProbability 0.3 means a roll of 0 to 29 out of 0 to 99 passes, about 30%.
  if (!(roll < static_cast<int>(level_->loverProbability * 100))) return;
  const int k = GameRandom::next() % 4 + 1;
  // A lover stays at least 2 s and comes out stay/k later, with k from 1 to 4: a stay of 8 s gives
  // a delay of 8, 4, 2.67 or 2 s.
  showEnemy(2, std::max(stay, 2.0f), stay / static_cast<float>(k));
}

int HoleBox::pickFreeHole() const {
  std::vector<int> free;
  for (size_t i = 0; i < holes_.size(); ++i) {
    Enemy* enemy = enemyAt(i);
    if (enemy && !shown_.count(enemy)) free.push_back(static_cast<int>(i));
  }
  if (free.empty()) return -1;
  return free[static_cast<size_t>(GameRandom::next()) % free.size()];
}

// Returns false for a non-positive life time, no free hole, a missing configuration or a busy
// enemy; the configuration is set before the busy check.
bool HoleBox::showEnemy(int kind, float lifeTime, float delay) {
  if (!(lifeTime > 0)) return false;
  const int hole = pickFreeHole();
  if (hole < 0) return false;
  Enemy* enemy = enemyAt(static_cast<size_t>(hole));
  if (!enemy) return false;
  EnemyConfig* config = findEnemyConfig(kind);
  if (!config) return false;
  enemy->setConfig(config);
  if (enemy->isBusy()) return false;
  enemy->setPosition(enemy->holePosition() + ccp(config->offsetX, config->offsetY));
  enemy->show(lifeTime, delay, level_ ? level_->showHint : false);
  return true;
}

void HoleBox::onEnemyShowing(Enemy* enemy) {
  shown_.insert(enemy);
  if (listener_) listener_->onEnemyShowing(enemy);
}
void HoleBox::onEnemyShown(Enemy* enemy) {
  if (listener_) listener_->onEnemyShown(enemy);
}
void HoleBox::onEnemyHiding(Enemy* enemy) {
  if (listener_) listener_->onEnemyHiding(enemy);
}
void HoleBox::onEnemyHidden(Enemy* enemy) {
  if (listener_) listener_->onEnemyHidden(enemy);
}

void HoleBox::onEnemyHit(Enemy* enemy) {
  if (listener_) listener_->onEnemyHit(enemy);
  // The enemy tag 4096+n minus 3840 gives 256+n, the effect sprite of the same hole.
  auto* effect = dynamic_cast<CCSprite*>(getChildByTag(enemy->getTag() - 3840));
  if (!effect || !enemy->config()) return;
  effect->stopAllActions();
  const int type = enemy->config()->type;
  // Type ±1 shows the hit frame with sound 1 (positive) or 2 (negative); any other type shows the
  // lose-life frame with sound 3 or 4.
  const bool ordinary = std::abs(type) == 1;
  const char* frameName = ordinary ? "img_hit" : "img_lose_life";
  GameSound::playHitEffect(ordinary ? (type > 0 ? 1 : 2) : (type > 0 ? 3 : 4));
  if (CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName)) {
    effect->setDisplayFrame(frame);
  }
  // Shows the effect, grows it to 2x in 0.14 s, shrinks it back while fading out over 0.33 s,
  // hides it, then restores full opacity for the next hit.
  effect->runAction(
      CCSequence::create(CCShow::create(), CCEaseIn::create(CCScaleTo::create(0.14f, 2.0f), 2.5f),
                         CCSpawn::create(CCScaleTo::create(0.07f, 1.0f), CCFadeOut::create(0.33f), nullptr),
                         CCHide::create(), CCFadeIn::create(0), nullptr));
}

void HoleBox::onEnemyCoolOff(Enemy* enemy) {
  // Frees the hole and re-runs update with dt 0, which leaves the timer unchanged but lets an
  // enemy that is already due come out at once.
  shown_.erase(enemy);
  update(0);
}
