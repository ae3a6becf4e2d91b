/*
 * Implements the action classes and the manager that drives them. Each action is bound with
 * startWithTarget, advanced by step in seconds or update with a fraction from 0 to 1, and ended
 * with stop, which clears its target. Composites (sequence, spawn, repeat, ease) retain their
 * children and make the same calls on them. After each child call they check their own target,
 * because that child may have stopped them. The manager retains each action and node while it runs
 * and steps the live ones each pass; during a pass it only marks removed records and erases them
 * afterwards.
 */
#include "Game/engine/CCAction.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "Game/engine/CCNode.h"
#include "Game/engine/CCSprite.h"

namespace cocos2d {

namespace {

// Tolerance added to a pass's time in sequences and repeats, so that float rounding of t *
// duration against summed durations does not leave an action just short of its end and finish it
// one pass late.
constexpr float kTimeSlack = 1e-5f;

// Calls autorelease on the new object and returns it, so each create function can return it in one
// expression; the composites below retain what they keep.
template <typename T>
T* autoreleased(T* p) {
  p->autorelease();
  return p;
}

// Gathers the variadic action pointers up to the first null; if the first argument is itself null
// the list is empty.
std::vector<CCFiniteTimeAction*> collectList(CCFiniteTimeAction* first, va_list args) {
  std::vector<CCFiniteTimeAction*> list;
  for (CCFiniteTimeAction* a = first; a; a = va_arg(args, CCFiniteTimeAction*)) list.push_back(a);
  return list;
}

}  // namespace

// Negative durations are stored as 0, which makes the action finish on its first step.
bool CCActionInterval::initWithDuration(float d) {
  m_fDuration = std::max(d, 0.0f);
  return true;
}

// Resets the elapsed time so the same action can run again after it was stopped.
void CCActionInterval::startWithTarget(CCNode* target) {
  CCAction::startWithTarget(target);
  m_elapsed = 0;
  m_firstTick = true;
}

// Accumulates seconds and turns them into a fraction of the duration, capped at 1: for duration 2
// and 0.5 s elapsed it passes 0.25, and a zero duration passes 1 at once.
void CCActionInterval::step(float dt) {
  m_firstTick = false;
  m_elapsed += dt;
  update(m_fDuration > 0 ? std::min(1.0f, m_elapsed / m_fDuration) : 1.0f);
}

// Clears the done flag so that a rerun, for example inside a repeat, executes again.
void CCActionInstant::startWithTarget(CCNode* target) {
  CCAction::startWithTarget(target);
  m_done = false;
}

// Runs execute at most once per start; without a target it is still marked done, so it finishes
// without effect.
void CCActionInstant::update(float) {
  if (m_done) return;
  m_done = true;
  if (m_pTarget) execute();
}

CCShow* CCShow::create() { return autoreleased(new CCShow()); }
void CCShow::execute() { m_pTarget->setVisible(true); }
CCHide* CCHide::create() { return autoreleased(new CCHide()); }
void CCHide::execute() { m_pTarget->setVisible(false); }

CCRemoveSelf* CCRemoveSelf::create(bool cleanup) {
  auto* a = new CCRemoveSelf();
  a->m_bCleanup = cleanup;
  return autoreleased(a);
}
void CCRemoveSelf::execute() { m_pTarget->removeFromParentAndCleanup(m_bCleanup); }

CCCallFunc::~CCCallFunc() { CC_SAFE_RELEASE(m_pSelectorTarget); }
CCCallFunc* CCCallFunc::create(CCObject* target, SEL_CallFunc selector) {
  auto* a = new CCCallFunc();
  a->m_pSelectorTarget = target;
  CC_SAFE_RETAIN(target);
  a->m_pCallFunc = selector;
  return autoreleased(a);
}
// Does nothing when either the selector target or the selector is null.
void CCCallFunc::execute() {
  if (m_pSelectorTarget && m_pCallFunc) (m_pSelectorTarget->*m_pCallFunc)();
}

CCCallFuncN::~CCCallFuncN() { CC_SAFE_RELEASE(m_pSelectorTarget); }
CCCallFuncN* CCCallFuncN::create(CCObject* target, SEL_CallFuncN selector) {
  auto* a = new CCCallFuncN();
  a->m_pSelectorTarget = target;
  CC_SAFE_RETAIN(target);
  a->m_pCallFuncN = selector;
  return autoreleased(a);
}
// Passes the node this action runs on, not the selector target.
void CCCallFuncN::execute() {
  if (m_pSelectorTarget && m_pCallFuncN) (m_pSelectorTarget->*m_pCallFuncN)(m_pTarget);
}

CCDelayTime* CCDelayTime::create(float d) {
  auto* a = new CCDelayTime();
  a->initWithDuration(d);
  return autoreleased(a);
}

// Sequence -------------------------------------------------------------------

CCSequence::~CCSequence() {
  // Releases the reference each child took in create.
  for (auto* a : m_actions) a->release();
}

// Retains every child and sums their durations into the sequence's own; children are not started
// here but one at a time by update.
CCSequence* CCSequence::create(const std::vector<CCFiniteTimeAction*>& actions) {
  auto* s = new CCSequence();
  float total = 0;
  for (auto* a : actions) {
    a->retain();
    s->m_actions.push_back(a);
    total += a->getDuration();
  }
  s->initWithDuration(total);
  return autoreleased(s);
}

// The list ends at the first null argument, so the caller must pass one.
CCSequence* CCSequence::create(CCFiniteTimeAction* action, ...) {
  va_list args;
  va_start(args, action);
  auto list = collectList(action, args);
  va_end(args);
  return create(list);
}

CCSequence* CCSequence::createWithTwoActions(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
  return create(std::vector<CCFiniteTimeAction*>{one, two});
}

// Children are started lazily in update, so only the index and the running flag need resetting.
void CCSequence::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_next = 0;
  m_running = false;
}

// Only the child that was started and not yet finished still needs stopping.
void CCSequence::stop() {
  if (m_running && m_next < m_actions.size()) m_actions[m_next]->stop();
  m_running = false;
  CCActionInterval::stop();
}

// Maps t to seconds, rebuilds the current child's start time from the durations of those already
// done, finishes every child whose end lies at or before now, then gives the first unfinished one
// its local fraction. Example: children of 1 s and 2 s (total 3 s) at t = 0.5 give now = 1.5; the
// first ends at 1 and is finished, and the second gets (1.5 - 1) / 2 = 0.25. Zero-length children
// finish in the pass that reaches them.
void CCSequence::update(float t) {
  // A little slack, so that an action due exactly at a pass's time runs in that pass.
  float now = t * m_fDuration + kTimeSlack;
  float start = 0;
  for (size_t i = 0; i < m_next; ++i) start += m_actions[i]->getDuration();
  CCNode* target = m_pTarget;
  while (m_next < m_actions.size() && m_pTarget) {
    CCFiniteTimeAction* a = m_actions[m_next];
    float d = a->getDuration();
    // The current child is not due yet; t >= 1 overrides this so the last pass runs every
    // remaining child to its end.
    if (now < start && !(t >= 1)) break;
    if (!m_running) {
      a->startWithTarget(target);
      m_running = true;
    }
    if (now >= start + d || t >= 1) {
      a->update(1);
      if (!m_pTarget) return;  // the step stopped this sequence (its node left with cleanup)
      // Clearing m_running makes the next child start fresh and keeps the sequence's stop from
      // stopping this one again.
      a->stop();
      m_running = false;
      ++m_next;
      start += d;
      continue;
    }
    // The slack is taken back out so the child sees its true fraction, clamped to 0..1.
    a->update(d > 0 ? std::clamp((now - kTimeSlack - start) / d, 0.0f, 1.0f) : 1);
    break;
  }
}

// Spawn ----------------------------------------------------------------------

CCSpawn::~CCSpawn() {
  for (auto* a : m_actions) a->release();
}

// Takes the same null-terminated list as the sequence; the spawn retains each child and lasts as
// long as its longest one.
CCSpawn* CCSpawn::create(CCFiniteTimeAction* action, ...) {
  va_list args;
  va_start(args, action);
  auto list = collectList(action, args);
  va_end(args);
  auto* s = new CCSpawn();
  float longest = 0;
  for (auto* a : list) {
    a->retain();
    s->m_actions.push_back(a);
    longest = std::max(longest, a->getDuration());
  }
  s->initWithDuration(longest);
  return autoreleased(s);
}

CCSpawn* CCSpawn::createWithTwoActions(CCFiniteTimeAction* one, CCFiniteTimeAction* two) {
  return create(one, two, nullptr);
}

// Unlike the sequence, all children start together here, each with a fresh finished flag.
void CCSpawn::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_finished.assign(m_actions.size(), false);
  for (auto* a : m_actions) a->startWithTarget(target);
}

// Finished children were already stopped in update, so only the rest are stopped here.
void CCSpawn::stop() {
  for (size_t i = 0; i < m_actions.size(); ++i) {
    if (!m_finished[i]) m_actions[i]->stop();
  }
  CCActionInterval::stop();
}

// Each child gets now divided by its own duration, capped at 1, and is stopped as soon as it
// reaches 1. For example, children of 1 s and 4 s at t = 0.5 (now = 2 s) give 1 to the first,
// which is then stopped, and 0.5 to the second.
void CCSpawn::update(float t) {
  float now = t * m_fDuration;
  for (size_t i = 0; i < m_actions.size() && m_pTarget; ++i) {
    if (m_finished[i]) continue;
    float d = m_actions[i]->getDuration();
    float local = d > 0 ? std::min(1.0f, now / d) : 1.0f;
    m_actions[i]->update(local);
    // If the child's call stopped the spawn, the spawn's stop has already stopped every unfinished
    // child, this one included.
    if (local >= 1 && m_pTarget) {
      m_finished[i] = true;
      m_actions[i]->stop();
    }
  }
}

// Repeat ---------------------------------------------------------------------

CCRepeat::~CCRepeat() { CC_SAFE_RELEASE(m_pInner); }

// The duration is the inner one's times the count; a count of 0 gives duration 0 and isDone true
// at once.
CCRepeat* CCRepeat::create(CCFiniteTimeAction* action, unsigned int times) {
  auto* r = new CCRepeat();
  r->m_pInner = action;
  action->retain();
  r->m_uTimes = times;
  r->initWithDuration(action->getDuration() * static_cast<float>(times));
  return autoreleased(r);
}

// With zero rounds the inner action is never started, and stop and update never touch it.
void CCRepeat::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_uTotal = 0;
  if (m_uTimes > 0) m_pInner->startWithTarget(target);
}

// A finished round has already stopped the inner action, so it is stopped here only while a round
// is still running.
void CCRepeat::stop() {
  if (m_uTotal < m_uTimes) m_pInner->stop();
  CCActionInterval::stop();
}

// progress counts rounds passed as a float. Every whole round reached is finished and the inner
// action restarted, then the current round gets its fraction. Example: 3 rounds at t = 0.5 give
// progress 1.5; round one is finished and restarted, and the inner action gets 0.5.
void CCRepeat::update(float t) {
  CCNode* target = m_pTarget;
  float progress = t * static_cast<float>(m_uTimes) + kTimeSlack;
  while (m_uTotal < m_uTimes && (progress >= static_cast<float>(m_uTotal + 1) || t >= 1)) {
    m_pInner->update(1);
    // The inner call stopped this repeat, whose stop has already dealt with the inner action, so
    // it leaves at once.
    if (!m_pTarget) return;
    m_pInner->stop();
    ++m_uTotal;
    // After the last round the inner action stays stopped, matching the check in stop.
    if (m_uTotal < m_uTimes) m_pInner->startWithTarget(target);
  }
  if (m_uTotal < m_uTimes) m_pInner->update(std::min(1.0f, progress - kTimeSlack - static_cast<float>(m_uTotal)));
}

CCRepeatForever::~CCRepeatForever() { CC_SAFE_RELEASE(m_pInner); }

CCRepeatForever* CCRepeatForever::create(CCActionInterval* action) {
  auto* r = new CCRepeatForever();
  r->m_pInner = action;
  action->retain();
  return autoreleased(r);
}

void CCRepeatForever::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_pInner->startWithTarget(target);
}

void CCRepeatForever::stop() {
  m_pInner->stop();
  CCActionInterval::stop();
}

void CCRepeatForever::step(float dt) {
  CCNode* target = m_pTarget;
  m_pInner->step(dt);
  // Carries the time past the end into the next round; a zero-length action runs once a pass.
  for (int rounds = 0; m_pTarget && m_pInner->isDone() && rounds < 64; ++rounds) {
    float over = m_pInner->getElapsed() - m_pInner->getDuration();
    m_pInner->stop();
    m_pInner->startWithTarget(target);
    if (over <= 0 || m_pInner->getDuration() <= 0) break;
    m_pInner->step(over);
  }
}

// Move, rotate, scale, fade ---------------------------------------------------

CCMoveBy* CCMoveBy::create(float d, const CCPoint& delta) {
  auto* a = new CCMoveBy();
  a->initWithDuration(d);
  a->m_delta = delta;
  return autoreleased(a);
}
// The start position is read when the action starts, so the offset applies from wherever the node
// is then.
void CCMoveBy::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_start = target->getPosition();
}
void CCMoveBy::update(float t) {
  if (m_pTarget) m_pTarget->setPosition(m_start + m_delta * t);
}

CCMoveTo* CCMoveTo::create(float d, const CCPoint& position) {
  auto* a = new CCMoveTo();
  a->initWithDuration(d);
  a->m_end = position;
  return autoreleased(a);
}
// Turns the absolute end point into an offset from the start position, so the inherited update
// ends exactly at m_end.
void CCMoveTo::startWithTarget(CCNode* target) {
  CCMoveBy::startWithTarget(target);
  m_delta = m_end - m_start;
}

CCRotateBy* CCRotateBy::create(float d, float deltaDegrees) {
  auto* a = new CCRotateBy();
  a->initWithDuration(d);
  a->m_delta = deltaDegrees;
  return autoreleased(a);
}
void CCRotateBy::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_start = target->getRotation();
}
void CCRotateBy::update(float t) {
  if (m_pTarget) m_pTarget->setRotation(m_start + m_delta * t);
}

CCRotateTo* CCRotateTo::create(float d, float degrees) {
  auto* a = new CCRotateTo();
  a->initWithDuration(d);
  a->m_end = degrees;
  return autoreleased(a);
}
// fmod keeps the sign of the start angle, and the difference is brought into -180..180; from 350
// to 10 the raw -340 becomes +20.
void CCRotateTo::startWithTarget(CCNode* target) {
  CCRotateBy::startWithTarget(target);
  m_start = std::fmod(m_start, 360.0f);
  m_delta = m_end - m_start;
  if (m_delta > 180) m_delta -= 360;
  if (m_delta < -180) m_delta += 360;
}

CCScaleTo* CCScaleTo::create(float d, float sx, float sy) {
  auto* a = new CCScaleTo();
  a->initWithDuration(d);
  a->m_endX = sx;
  a->m_endY = sy;
  return autoreleased(a);
}
// Start scales are read at start, and the deltas make update land on the end values.
void CCScaleTo::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_startX = target->getScaleX();
  m_startY = target->getScaleY();
  m_deltaX = m_endX - m_startX;
  m_deltaY = m_endY - m_startY;
}
void CCScaleTo::update(float t) {
  if (!m_pTarget) return;
  m_pTarget->setScaleX(m_startX + m_deltaX * t);
  m_pTarget->setScaleY(m_startY + m_deltaY * t);
}

CCScaleBy* CCScaleBy::create(float d, float sx, float sy) {
  auto* a = new CCScaleBy();
  a->initWithDuration(d);
  a->m_endX = sx;
  a->m_endY = sy;
  return autoreleased(a);
}
// Here m_endX and m_endY are factors: a start of 2 with factor 1.5 gives delta 2 * 1.5 - 2 = 1,
// ending at 3.
void CCScaleBy::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_startX = target->getScaleX();
  m_startY = target->getScaleY();
  m_deltaX = m_startX * m_endX - m_startX;
  m_deltaY = m_startY * m_endY - m_startY;
}

CCFadeTo* CCFadeTo::create(float d, unsigned char opacity) {
  auto* a = new CCFadeTo();
  a->initWithDuration(d);
  a->m_to = opacity;
  return autoreleased(a);
}
void CCFadeTo::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_from = target->getOpacity();
}
// The byte operands promote to int, so fading down works: from 200 to 50 at t = 0.5 gives 200 -
// 150 * 0.5 = 125.
void CCFadeTo::update(float t) {
  if (m_pTarget) m_pTarget->setOpacity(static_cast<unsigned char>(std::lround(m_from + (m_to - m_from) * t)));
}

CCFadeIn* CCFadeIn::create(float d) {
  auto* a = new CCFadeIn();
  a->initWithDuration(d);
  return autoreleased(a);
}
// Always runs from 0 to 255, whatever the node's opacity was at start; the fade-out below mirrors
// it.
void CCFadeIn::update(float t) {
  if (m_pTarget) m_pTarget->setOpacity(static_cast<unsigned char>(std::lround(255 * t)));
}

CCFadeOut* CCFadeOut::create(float d) {
  auto* a = new CCFadeOut();
  a->initWithDuration(d);
  return autoreleased(a);
}
void CCFadeOut::update(float t) {
  if (m_pTarget) m_pTarget->setOpacity(static_cast<unsigned char>(std::lround(255 * (1 - t))));
}

CCEaseIn::~CCEaseIn() { CC_SAFE_RELEASE(m_pInner); }
// Takes the inner action's duration and retains the inner action; the ease only reshapes the
// fraction it passes on.
CCEaseIn* CCEaseIn::create(CCActionInterval* action, float rate) {
  auto* a = new CCEaseIn();
  a->initWithDuration(action->getDuration());
  a->m_pInner = action;
  action->retain();
  a->m_fRate = rate;
  return autoreleased(a);
}
void CCEaseIn::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  m_pInner->startWithTarget(target);
}
void CCEaseIn::stop() {
  m_pInner->stop();
  CCActionInterval::stop();
}
// Rate 2 at t = 0.5 passes 0.25, so the inner action lags early and catches up at t = 1.
void CCEaseIn::update(float t) { m_pInner->update(std::pow(t, m_fRate)); }

// Animate --------------------------------------------------------------------

CCAnimate::~CCAnimate() {
  CC_SAFE_RELEASE(m_pAnimation);
  CC_SAFE_RELEASE(m_pOrigFrame);
}

// A null animation gives a null action.
CCAnimate* CCAnimate::create(CCAnimation* animation) {
  if (!animation) return nullptr;
  auto* a = new CCAnimate();
  a->m_pAnimation = animation;
  animation->retain();
  a->initWithDuration(animation->getDuration());
  return autoreleased(a);
}

// Releases any frame kept from an earlier run first, then retains the frame shown now so stop can
// restore it.
void CCAnimate::startWithTarget(CCNode* target) {
  CCActionInterval::startWithTarget(target);
  CC_SAFE_RELEASE_NULL(m_pOrigFrame);
  if (auto* sprite = dynamic_cast<CCSprite*>(target)) {
    m_pOrigFrame = sprite->displayFrame();
    CC_SAFE_RETAIN(m_pOrigFrame);
  }
  m_nShown = -1;
}

// Restores the frame only when the animation asks for it and a sprite target had a frame saved.
void CCAnimate::stop() {
  if (m_pAnimation->getRestoreOriginalFrame() && m_pOrigFrame) {
    if (auto* sprite = dynamic_cast<CCSprite*>(m_pTarget)) sprite->setDisplayFrame(m_pOrigFrame);
  }
  CCActionInterval::stop();
}

// Picks the last frame whose start time, at delayPerUnit per frame, is at or before now, and sets
// it only when it changed. Example: 4 frames of 0.1 s each at t = 0.5 of 0.4 s give now = 0.2 and
// frame 2. Non-sprite targets and empty animations are left alone.
void CCAnimate::update(float t) {
  auto* sprite = dynamic_cast<CCSprite*>(m_pTarget);
  const auto& frames = m_pAnimation->getFrames();
  if (!sprite || frames.empty()) return;
  float now = t * m_fDuration;
  float start = 0;
  int index = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (now + 1e-6f >= start) index = static_cast<int>(i);
    start += m_pAnimation->getDelayPerUnit();
  }
  if (index != m_nShown) {
    m_nShown = index;
    sprite->setDisplayFrame(frames[static_cast<size_t>(index)]);
  }
}

// Manager --------------------------------------------------------------------

CCActionManager::~CCActionManager() { removeAllActions(); }

// Null arguments are ignored. If the node already has live actions, the new action takes the pause
// state of the last such record instead of the paused argument. The action is started at once.
void CCActionManager::addAction(CCAction* action, CCNode* target, bool paused) {
  if (!action || !target) return;
  action->retain();
  target->retain();
  for (const Running& r : m_actions) {
    if (!r.removed && r.target == target) paused = r.paused;
  }
  m_actions.push_back({action, target, paused, false});
  action->startWithTarget(target);
}

// A second call does nothing because of the removed flag. The pointers are copied out first
// because erasing invalidates r. stop is skipped for actions that have already stopped themselves,
// and both references are released last.
void CCActionManager::remove(Running& r) {
  if (r.removed) return;
  r.removed = true;
  CCAction* action = r.action;
  CCNode* target = r.target;
  if (action->getTarget()) action->stop();
  if (m_nUpdating == 0) std::erase_if(m_actions, [](const Running& x) { return x.removed; });
  action->release();
  target->release();
}

void CCActionManager::removeAction(CCAction* action) {
  for (size_t i = 0; i < m_actions.size(); ++i) {
    // Only the first live record for this action is removed.
    if (!m_actions[i].removed && m_actions[i].action == action) return remove(m_actions[i]);
  }
}

void CCActionManager::removeActionByTag(int tag, CCNode* target) {
  for (size_t i = 0; i < m_actions.size(); ++i) {
    Running& r = m_actions[i];
    if (!r.removed && r.target == target && r.action->getTag() == tag) return remove(r);
  }
}

// When remove erases records the vector shrinks and the next record moves into slot i, so i is not
// advanced; during an update nothing is erased, and i moves on.
void CCActionManager::removeAllActionsFromTarget(CCNode* target) {
  for (size_t i = 0; i < m_actions.size();) {
    size_t before = m_actions.size();
    if (!m_actions[i].removed && m_actions[i].target == target) {
      remove(m_actions[i]);
      if (m_actions.size() < before) continue;
    }
    ++i;
  }
}

// Restarts the scan from the front after each removal because remove may compact the vector;
// during an update records are only marked, so the scan finds none live and the loop ends.
void CCActionManager::removeAllActions() {
  while (!m_actions.empty()) {
    size_t i = 0;
    while (i < m_actions.size() && m_actions[i].removed) ++i;
    if (i == m_actions.size()) break;
    remove(m_actions[i]);
  }
}

// Only live records count, and it returns null when none matches.
CCAction* CCActionManager::getActionByTag(int tag, CCNode* target) const {
  for (const Running& r : m_actions) {
    if (!r.removed && r.target == target && r.action->getTag() == tag) return r.action;
  }
  return nullptr;
}

unsigned int CCActionManager::numberOfRunningActionsInTarget(CCNode* target) const {
  unsigned int n = 0;
  for (const Running& r : m_actions) n += (!r.removed && r.target == target) ? 1 : 0;
  return n;
}

// Affects every record of the node, removed ones included; actions added later take the state
// through addAction.
void CCActionManager::pauseTarget(CCNode* target) {
  for (Running& r : m_actions) {
    if (r.target == target) r.paused = true;
  }
}

void CCActionManager::resumeTarget(CCNode* target) {
  for (Running& r : m_actions) {
    if (r.target == target) r.paused = false;
  }
}

// The count is fixed at the start, so actions appended during this pass wait for the next one.
// Records are reached by index, not by reference, because appending may reallocate. The action and
// node are retained around step so that a removal inside it cannot free them mid-call.
void CCActionManager::update(float dt) {
  ++m_nUpdating;
  size_t count = m_actions.size();
  for (size_t i = 0; i < count; ++i) {
    if (m_actions[i].removed || m_actions[i].paused) continue;
    CCAction* action = m_actions[i].action;
    CCNode* target = m_actions[i].target;
    action->retain();
    target->retain();
    action->step(dt);
    // The step may have removed it (stop by tag, node cleanup) or added others.
    if (!m_actions[i].removed && action->isDone()) remove(m_actions[i]);
    action->release();
    target->release();
  }
  --m_nUpdating;
  // Only the outermost update erases the marked records, which keeps indices stable for any update
  // still running.
  if (m_nUpdating == 0) std::erase_if(m_actions, [](const Running& x) { return x.removed; });
}

}  // namespace cocos2d
