/*
 * Every action is bound with startWithTarget, advanced by step in seconds or update with a
 * fraction from 0 to 1, and ended with stop. Interval actions turn step's seconds into that
 * fraction and instant ones run once. Composites own retained children that they start, update and
 * stop themselves. The manager keeps one record per running action and node, starts each action
 * when it is added and removes it once isDone holds.
 */
#pragma once
// Actions run on nodes over time, and the manager that steps them each pass.

#include <vector>

#include "Game/engine/CCGeometry.h"
#include "Game/engine/CCObject.h"

namespace cocos2d {

class CCNode;
class CCAnimation;
class CCSpriteFrame;

// Given to every untagged action; tag lookups compare by equality, so searching with this value
// finds untagged actions.
inline constexpr int kCCActionTagInvalid = -1;

// The base is done at once, so the manager removes a plain CCAction after its first step.
class CCAction : public CCObject {
 public:
  virtual bool isDone() const { return true; }
  // m_pOriginalTarget keeps the node after stop clears m_pTarget.
  virtual void startWithTarget(CCNode* target) { m_pTarget = m_pOriginalTarget = target; }
  // A null m_pTarget marks a stopped action; composites check it after each child call to learn
  // whether they were stopped meanwhile.
  virtual void stop() { m_pTarget = nullptr; }
  // dt seconds passed.
  virtual void step(float) {}
  // t from 0 to 1 through the action.
  virtual void update(float) {}
  CCNode* getTarget() const { return m_pTarget; }
  CCNode* getOriginalTarget() const { return m_pOriginalTarget; }
  int getTag() const { return m_nTag; }
  void setTag(int tag) { m_nTag = tag; }

 protected:
  CCNode* m_pTarget = nullptr;
  CCNode* m_pOriginalTarget = nullptr;
  int m_nTag = kCCActionTagInvalid;
};

// setDuration stores the value as given, without the clamp to zero that initWithDuration applies.
class CCFiniteTimeAction : public CCAction {
 public:
  float getDuration() const { return m_fDuration; }
  void setDuration(float d) { m_fDuration = d; }

 protected:
  float m_fDuration = 0;
};

class CCActionInterval : public CCFiniteTimeAction {
 public:
  bool initWithDuration(float d);
  // A zero duration is done after its first step; the elapsed time may overshoot the duration.
  bool isDone() const override { return m_elapsed >= m_fDuration; }
  void startWithTarget(CCNode* target) override;
  void step(float dt) override;
  float getElapsed() const { return m_elapsed; }

 protected:
  // Seconds since start; CCRepeatForever carries the overshoot past the duration into its next
  // round.
  float m_elapsed = 0;
  bool m_firstTick = true;
};

// Takes no time: step runs update(1), and update runs execute once per start.
class CCActionInstant : public CCFiniteTimeAction {
 public:
  bool isDone() const override { return m_done; }
  void startWithTarget(CCNode* target) override;
  void step(float) override { update(1); }
  void update(float) override;

 protected:
  virtual void execute() = 0;
  bool m_done = false;
};

class CCShow : public CCActionInstant {
 public:
  static CCShow* create();
 protected:
  void execute() override;
};

class CCHide : public CCActionInstant {
 public:
  static CCHide* create();
 protected:
  void execute() override;
};

class CCRemoveSelf : public CCActionInstant {
 public:
  // cleanup is passed on to the node's removal and is true by default.
  static CCRemoveSelf* create(bool cleanup = true);
 protected:
  void execute() override;
  bool m_bCleanup = true;
};

// Calls the selector on the target (retained while the action lives).
class CCCallFunc : public CCActionInstant {
 public:
  ~CCCallFunc() override;
  static CCCallFunc* create(CCObject* target, SEL_CallFunc selector);
 protected:
  void execute() override;
  CCObject* m_pSelectorTarget = nullptr;
  SEL_CallFunc m_pCallFunc = nullptr;
};

// Calls the selector with the node that runs the action.
class CCCallFuncN : public CCActionInstant {
 public:
  ~CCCallFuncN() override;
  static CCCallFuncN* create(CCObject* target, SEL_CallFuncN selector);
 protected:
  // Calls the selector with the node the action runs on as its argument.
  void execute() override;
  CCObject* m_pSelectorTarget = nullptr;
  SEL_CallFuncN m_pCallFuncN = nullptr;
};

// Only takes time, since its update is the base one, which does nothing.
class CCDelayTime : public CCActionInterval {
 public:
  static CCDelayTime* create(float d);
};

// The actions one after the other; create takes a null-terminated list.
class CCSequence : public CCActionInterval {
 public:
  ~CCSequence() override;
  // The vector form retains each child and sums their durations.
  static CCSequence* create(CCFiniteTimeAction* action, ...);
  static CCSequence* createWithTwoActions(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
  static CCSequence* create(const std::vector<CCFiniteTimeAction*>& actions);
  void startWithTarget(CCNode* target) override;
  void stop() override;
  void update(float t) override;

 private:
  // Children are retained in create and released in the destructor.
  std::vector<CCFiniteTimeAction*> m_actions;
  size_t m_next = 0;     // actions before this one have finished
  bool m_running = false; // m_actions[m_next] has been started
};

// The actions together; lasts as long as the longest.
class CCSpawn : public CCActionInterval {
 public:
  ~CCSpawn() override;
  static CCSpawn* create(CCFiniteTimeAction* action, ...);
  static CCSpawn* createWithTwoActions(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
  void startWithTarget(CCNode* target) override;
  void stop() override;
  void update(float t) override;

 private:
  std::vector<CCFiniteTimeAction*> m_actions;
  // One flag per child, sized at start; it is set once the child has reached 1 and been stopped.
  std::vector<bool> m_finished;
};

// Runs the inner action a fixed number of rounds and restarts it after each round.
class CCRepeat : public CCActionInterval {
 public:
  ~CCRepeat() override;
  static CCRepeat* create(CCFiniteTimeAction* action, unsigned int times);
  void startWithTarget(CCNode* target) override;
  void stop() override;
  void update(float t) override;
  // Done is judged by rounds counted, not by elapsed time, so zero rounds are done at once.
  bool isDone() const override { return m_uTotal >= m_uTimes; }

 private:
  CCFiniteTimeAction* m_pInner = nullptr;
  // m_uTimes is the number of rounds asked for, and m_uTotal the rounds finished since start.
  unsigned int m_uTimes = 0, m_uTotal = 0;
};

class CCRepeatForever : public CCActionInterval {
 public:
  ~CCRepeatForever() override;
  static CCRepeatForever* create(CCActionInterval* action);
  void startWithTarget(CCNode* target) override;
  void stop() override;
  void step(float dt) override;
  // Never done, so only a removal or a stop ends it.
  bool isDone() const override { return false; }

 private:
  CCActionInterval* m_pInner = nullptr;
};

class CCMoveBy : public CCActionInterval {
 public:
  static CCMoveBy* create(float d, const CCPoint& delta);
  void startWithTarget(CCNode* target) override;
  void update(float t) override;
 protected:
  // m_start is the position at start, and m_delta is the offset added over the run.
  CCPoint m_delta, m_start;
};

// Computes its offset at start, so it ends at the given point from wherever the node was.
class CCMoveTo : public CCMoveBy {
 public:
  static CCMoveTo* create(float d, const CCPoint& position);
  void startWithTarget(CCNode* target) override;
 private:
  CCPoint m_end;
};

class CCRotateBy : public CCActionInterval {
 public:
  static CCRotateBy* create(float d, float deltaDegrees);
  void startWithTarget(CCNode* target) override;
  void update(float t) override;
 protected:
  // Both values are in degrees.
  float m_delta = 0, m_start = 0;
};

// Turns the short way to the angle.
class CCRotateTo : public CCRotateBy {
 public:
  static CCRotateTo* create(float d, float degrees);
  void startWithTarget(CCNode* target) override;
 private:
  float m_end = 0;
};

// The one-argument create gives both axes the same scale.
class CCScaleTo : public CCActionInterval {
 public:
  static CCScaleTo* create(float d, float s) { return create(d, s, s); }
  static CCScaleTo* create(float d, float sx, float sy);
  void startWithTarget(CCNode* target) override;
  void update(float t) override;
 protected:
  float m_endX = 1, m_endY = 1, m_startX = 1, m_startY = 1, m_deltaX = 0, m_deltaY = 0;
};

// m_endX and m_endY hold factors applied to the scale at start; update is inherited.
class CCScaleBy : public CCScaleTo {
 public:
  static CCScaleBy* create(float d, float s) { return create(d, s, s); }
  static CCScaleBy* create(float d, float sx, float sy);
  void startWithTarget(CCNode* target) override;
};

class CCFadeTo : public CCActionInterval {
 public:
  static CCFadeTo* create(float d, unsigned char opacity);
  void startWithTarget(CCNode* target) override;
  void update(float t) override;
 protected:
  // m_from is read from the node at start.
  unsigned char m_to = 0, m_from = 0;
};

class CCFadeIn : public CCActionInterval {
 public:
  static CCFadeIn* create(float d);
  void update(float t) override;
};

class CCFadeOut : public CCActionInterval {
 public:
  static CCFadeOut* create(float d);
  void update(float t) override;
};

// Eases the inner action with t^rate.
class CCEaseIn : public CCActionInterval {
 public:
  ~CCEaseIn() override;
  static CCEaseIn* create(CCActionInterval* action, float rate);
  void startWithTarget(CCNode* target) override;
  void stop() override;
  void update(float t) override;

 private:
  CCActionInterval* m_pInner = nullptr;
  // A rate of 1 passes t through unchanged; above 1 the inner action starts slowly.
  float m_fRate = 1;
};

// Shows the animation's frames on the sprite, each for its delay.
class CCAnimate : public CCActionInterval {
 public:
  ~CCAnimate() override;
  static CCAnimate* create(CCAnimation* animation);
  void startWithTarget(CCNode* target) override;
  void stop() override;
  void update(float t) override;
  CCAnimation* getAnimation() const { return m_pAnimation; }

 private:
  // Retained for the action's lifetime.
  CCAnimation* m_pAnimation = nullptr;
  CCSpriteFrame* m_pOrigFrame = nullptr;
  // Index of the frame last set; -1 forces the first update to set one.
  int m_nShown = -1;
};

// Steps every running action once per pass; targets and actions are retained while they run.
class CCActionManager : public CCObject {
 public:
  ~CCActionManager() override;
  void addAction(CCAction* action, CCNode* target, bool paused);
  void removeAction(CCAction* action);
  void removeActionByTag(int tag, CCNode* target);
  void removeAllActionsFromTarget(CCNode* target);
  void removeAllActions();
  CCAction* getActionByTag(int tag, CCNode* target) const;
  unsigned int numberOfRunningActionsInTarget(CCNode* target) const;
  void pauseTarget(CCNode* target);
  void resumeTarget(CCNode* target);
  void update(float dt);

 private:
  // One record per added action and node, both retained until removal.
  struct Running {
    CCAction* action;
    CCNode* target;
    bool paused;
    // A marked record is kept until no update is running, so indices stay valid during a pass.
    bool removed;
  };
  void remove(Running& r);
  std::vector<Running> m_actions;
  // The depth of update calls in progress; remove erases at once only when it is 0.
  int m_nUpdating = 0;
};

}  // namespace cocos2d
