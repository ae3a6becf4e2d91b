/*
 * Runs one enemy through its life on screen with tagged actions. show starts the come-out sequence
 * and arms a one-shot timer, and onShown then loops the stay animation. A touch reaches onTouched,
 * which marks the hit. The timer or hideNow calls hide, which plays the die-out or the hide-in
 * ending; both endings run onHidden, which clears the busy and hit flags. Each step is reported to
 * the state listener. Every animation's frames, delay and repeat count are read from the
 * EnemyConfig at the action's index.
 */
#include "Game/moatkeep/Classes/Enemy.h"

#include <cassert>
#include <cstdlib>

#include "Game/engine/CCCreate.h"

using namespace cocos2d;

Enemy* Enemy::create() {
  auto* enemy = new Enemy();
  return finishCreate(enemy, enemy->init());
}

// The display frame changes only when the initFrame name is in the sprite frame cache; otherwise
// the sprite keeps what create gave it.
Enemy* Enemy::createWithConfig(EnemyConfig* config) {
  Enemy* enemy = create();
  if (!enemy) return nullptr;
  enemy->setConfig(config);
  if (config && !config->initFrame.empty()) {
    if (CCSpriteFrame* frame =
            CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(config->initFrame.c_str())) {
      enemy->setDisplayFrame(frame);
    }
  }
  enemy->setAnchorPoint(ccp(0.5f, 0.5f));
  enemy->setTouchHandlers(enemy, sprite_handler(Enemy::onTouched), nullptr);
  return enemy;
}

// Setting the same config again changes nothing. configList_ takes a reference only when config is
// an entry of the shared list, so a config from anywhere else keeps no list alive.
void Enemy::setConfig(EnemyConfig* config) {
  assert(config && "Game/moatkeep/Classes/Enemy: config must not be null");
  if (!config || config == config_) return;
  config_ = config;
  configList_.reset();
  if (auto list = sharedEnemyConfigs()) {
    for (const auto& kind : *list) {
      if (kind.get() == config) {
        configList_ = std::move(list);
        break;
      }
    }
  }
}

int Enemy::kind() const {
  return config_ ? std::abs(config_->type) : 0;
}

void Enemy::setHolePosition(const CCPoint& p) {
  holePosition_ = p;
  setPosition(p);
}

// Without a config, the animation has no frames and a delay of 0.
CCAnimate* Enemy::animate(int action) const {
  static const std::vector<std::string> kNone;
  const auto& frames = config_ ? config_->frames[action] : kNone;
  const float delay = config_ ? config_->durations[action] : 0;
  return CCAnimate::create(FrameAnimationHelper::createAnimation(frames, delay));
}

// A repeat count below 1 (for example 0 or -1) loops forever. Without a config, the animation
// plays once.
CCActionInterval* Enemy::repeated(int action) const {
  const int times = config_ ? config_->repeats[action] : 1;
  if (times < 1) return CCRepeatForever::create(animate(action));
  return CCRepeat::create(animate(action), static_cast<unsigned int>(times));
}

// stopAllActions clears any ending left from an earlier life. The timer fires 0.3 s before delay
// plus lifeTime: a life of 2 s after a delay of 0.5 s hides at 2.2 s.
void Enemy::show(float lifeTime, float delay, bool hint) {
  showHint_ = hint;
  hit_ = false;
  busy_ = true;
  stopAllActions();
  CCAction* comeOut = CCSequence::create(CCDelayTime::create(delay), CCShow::create(), animate(kComeOutAction),
                                         CCCallFunc::create(this, callfunc_selector(Enemy::onShown)), nullptr);
  comeOut->setTag(kComeOutTag);
  runAction(comeOut);
  if (listener_) listener_->onEnemyShowing(this);
  scheduleOnce(schedule_selector(Enemy::onHideTimer), lifeTime + delay - 0.3f);
}

void Enemy::onShown() {
  CCAction* stay = repeated(kStayAction);
  stay->setTag(kStayTag);
  runAction(stay);
  if (showHint_) showHint();
  if (listener_) listener_->onEnemyShown(this);
}

// Touches after the first are ignored until onHidden clears hit_. If the hide-in is already
// running, the enemy jumps to the last die-out frame. Otherwise the hit animation runs until hide
// plays the die-out.
void Enemy::onTouched(SpriteEx*) {
  if (hit_) return;
  hit_ = true;
  stopActionByTag(kComeOutTag);
  stopActionByTag(kStayTag);
  if (getActionByTag(kHideInTag)) {
    stopActionByTag(kHideInTag);
    CCArray* last = CCArray::create();
    if (config_ && !config_->frames[kDieOutAction].empty()) {
      if (CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(
              config_->frames[kDieOutAction].back().c_str())) {
        last->addObject(frame);
      }
    }
    CCAction* die = CCSequence::create(
        CCAnimate::create(CCAnimation::createWithSpriteFrames(last, config_ ? config_->durations[kDieOutAction] : 0)),
        CCCallFunc::create(this, callfunc_selector(Enemy::onHidden)), CCHide::create(), nullptr);
    die->setTag(kDieOutTag);
    runAction(die);
  } else {
    CCAction* hitAction = repeated(kHitAction);
    hitAction->setTag(kHitTag);
    runAction(hitAction);
  }
  if (listener_) listener_->onEnemyHit(this);
}

void Enemy::onHideTimer(float) {
  hide();
}

// hit_ picks the ending: die-out after a hit, hide-in otherwise. In both sequences onHidden is
// called before CCHide.
void Enemy::hide() {
  if (hit_) {
    stopActionByTag(kHitTag);
    CCAction* die =
        CCSequence::create(animate(kDieOutAction), CCCallFunc::create(this, callfunc_selector(Enemy::onHidden)),
                           CCHide::create(), nullptr);
    die->setTag(kDieOutTag);
    runAction(die);
  } else {
    stopActionByTag(kComeOutTag);
    stopActionByTag(kStayTag);
    CCAction* hideIn =
        CCSequence::create(animate(kHideInAction), CCCallFunc::create(this, callfunc_selector(Enemy::onHidden)),
                           CCHide::create(), nullptr);
    hideIn->setTag(kHideInTag);
    runAction(hideIn);
  }
  if (showHint_) hideHint();
  if (listener_) listener_->onEnemyHiding(this);
}

// The timer is cancelled first, so it cannot call hide a second time.
void Enemy::hideNow() {
  unschedule(schedule_selector(Enemy::onHideTimer));
  // Already on its way in: one ending is enough.
  if (getActionByTag(kHideInTag) || getActionByTag(kDieOutTag)) return;
  hide();
}

void Enemy::onHidden() {
  busy_ = false;
  hit_ = false;
  if (listener_) {
    listener_->onEnemyHidden(this);
    listener_->onEnemyCoolOff(this);
  }
}

// The hint sprite is created once and then reused; nothing happens when its frame is missing. The
// anchor is read from the config on each call. The animation runs on the hint child, so hideHint
// stopping the hint's actions leaves the enemy's own actions running.
void Enemy::showHint() {
  auto* hint = dynamic_cast<CCSprite*>(getChildByTag(kHintTag));
  if (!hint) {
    hint = CCSprite::createWithSpriteFrameName("hint_for_boy");
    if (!hint) return;
    hint->setPosition(ccp(getContentSize().width / 2, getContentSize().height));
    addChild(hint, 0, kHintTag);
  }
  hint->setVisible(true);
  if (config_) hint->setAnchorPoint(ccp(config_->hintAnchorX, config_->hintAnchorY));
  const int times = config_ ? config_->repeats[kHintAction] : 1;
  CCAnimate* anim = animate(kHintAction);
  hint->runAction(times < 1 ? static_cast<CCAction*>(CCRepeatForever::create(anim))
                            : static_cast<CCAction*>(CCRepeat::create(anim, static_cast<unsigned int>(times))));
}

void Enemy::hideHint() {
  if (CCNode* hint = getChildByTag(kHintTag)) {
    hint->stopAllActions();
    hint->setVisible(false);
  }
}
