#pragma once
// Per-frame updates and interval selectors of objects, advanced by the director each pass.

#include <climits>
#include <vector>

#include "Game/engine/CCObject.h"

namespace cocos2d {

inline constexpr unsigned int kCCRepeatForever = UINT_MAX - 1;
inline constexpr int kCCPrioritySystem = INT_MIN;

class CCScheduler : public CCObject {
 public:
  ~CCScheduler() override;
  // Calls the selector every interval seconds (every pass for 0) after the delay, repeat + 1
  // times in all (forever for kCCRepeatForever). Scheduling the same selector again changes its
  // interval. The target is retained while it has anything scheduled.
  void scheduleSelector(SEL_SCHEDULE selector, CCObject* target, float interval, unsigned int repeat,
                        float delay, bool paused);
  void scheduleSelector(SEL_SCHEDULE selector, CCObject* target, float interval, bool paused) {
    scheduleSelector(selector, target, interval, kCCRepeatForever, 0, paused);
  }
  void unscheduleSelector(SEL_SCHEDULE selector, CCObject* target);
  // Calls target->update(dt) each pass, lower priorities first.
  void scheduleUpdateForTarget(CCObject* target, int priority, bool paused);
  void unscheduleUpdateForTarget(const CCObject* target);
  void unscheduleAllForTarget(CCObject* target);
  void unscheduleAll();
  void pauseTarget(CCObject* target);
  void resumeTarget(CCObject* target);
  bool isTargetPaused(CCObject* target) const;
  bool isScheduled(SEL_SCHEDULE selector, CCObject* target) const;
  void setTimeScale(float scale) { m_fTimeScale = scale; }
  float getTimeScale() const { return m_fTimeScale; }

  // Runs one pass of dt seconds.
  void update(float dt);

 private:
  struct Entry {
    CCObject* target;
    SEL_SCHEDULE selector;  // null for a per-frame update
    int priority;
    float interval, delay, elapsed;
    unsigned int repeat, fired;
    bool useDelay, paused, removed;
  };
  Entry* find(const CCObject* target, SEL_SCHEDULE selector);
  void removeEntry(Entry& e);
  void collect();
  std::vector<Entry> m_entries;
  float m_fTimeScale = 1;
  int m_nUpdating = 0;
};

}  // namespace cocos2d
