/*
 * Keeps one flat list of timed callbacks and per-frame update entries, each holding a retain on
 * its target. Removal only flags an entry and drops its target. The flagged entries are erased by
 * collect, and only when no update pass is in progress, so the indices update walks stay valid.
 * Each pass calls update entries by priority and then selectors in scheduling order.
 */
#include "Game/engine/CCScheduler.h"

#include <algorithm>

#include "Game/engine/CCNode.h"

namespace cocos2d {

// Destroying the scheduler releases every target it still retains.
CCScheduler::~CCScheduler() { unscheduleAll(); }

// Removed entries are skipped. A null selector finds the target's per-frame update entry.
CCScheduler::Entry* CCScheduler::find(const CCObject* target, SEL_SCHEDULE selector) {
  for (Entry& e : m_entries) {
    if (!e.removed && e.target == target && e.selector == selector) return &e;
  }
  return nullptr;
}

void CCScheduler::scheduleSelector(SEL_SCHEDULE selector, CCObject* target, float interval, unsigned int repeat,
                                   float delay, bool paused) {
  if (!target || !selector) return;
  // Scheduling a selector that is already scheduled only changes its interval. Elapsed time,
  // repeat count and delay stay as they were.
  if (Entry* e = find(target, selector)) {
    e->interval = interval;
    return;
  }
  for (const Entry& e : m_entries) {
    // A new selector takes the paused state of the target's existing live entries.
    if (!e.removed && e.target == target) paused = e.paused;
  }
  target->retain();
  m_entries.push_back({target, selector, 0, interval, delay, 0, repeat, 0, delay > 0, paused, false});
}

void CCScheduler::scheduleUpdateForTarget(CCObject* target, int priority, bool paused) {
  // A second update registration is ignored, and the first priority stays.
  if (!target || find(target, nullptr)) return;
  target->retain();
  m_entries.push_back({target, nullptr, priority, 0, 0, 0, kCCRepeatForever, 0, false, paused, false});
}

void CCScheduler::removeEntry(Entry& e) {
  if (e.removed) return;
  e.removed = true;
  // The target is copied out first because collect may erase the entry, and the release may run a
  // destructor that calls back into the scheduler.
  CCObject* target = e.target;
  e.target = nullptr;
  if (m_nUpdating == 0) collect();
  target->release();
}

void CCScheduler::collect() {
  std::erase_if(m_entries, [](const Entry& e) { return e.removed; });
}

void CCScheduler::unscheduleSelector(SEL_SCHEDULE selector, CCObject* target) {
  if (Entry* e = find(target, selector)) removeEntry(*e);
}

void CCScheduler::unscheduleUpdateForTarget(const CCObject* target) {
  if (Entry* e = find(target, nullptr)) removeEntry(*e);
}

void CCScheduler::unscheduleAllForTarget(CCObject* target) {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (!m_entries[i].removed && m_entries[i].target == target) removeEntry(m_entries[i]);
  }
}

void CCScheduler::unscheduleAll() {
  for (size_t i = 0; i < m_entries.size(); ++i) removeEntry(m_entries[i]);
}

void CCScheduler::pauseTarget(CCObject* target) {
  for (Entry& e : m_entries) {
    if (e.target == target) e.paused = true;
  }
}

void CCScheduler::resumeTarget(CCObject* target) {
  for (Entry& e : m_entries) {
    if (e.target == target) e.paused = false;
  }
}

bool CCScheduler::isTargetPaused(CCObject* target) const {
  for (const Entry& e : m_entries) {
    if (!e.removed && e.target == target) return e.paused;
  }
  return false;
}

bool CCScheduler::isScheduled(SEL_SCHEDULE selector, CCObject* target) const {
  // The cast only lets the const query reuse find, which changes nothing.
  return const_cast<CCScheduler*>(this)->find(target, selector) != nullptr;
}

void CCScheduler::update(float dt) {
  dt *= m_fTimeScale;
  ++m_nUpdating;
  // Updates first, by priority (stable: ties keep their scheduling order), then selectors in
  // scheduling order. Entries added during the pass wait for the next one.
  std::vector<size_t> order;
  // New entries are appended past this count, so they first run on the next pass.
  size_t count = m_entries.size();
  for (size_t i = 0; i < count; ++i) {
    if (!m_entries[i].selector) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return m_entries[a].priority < m_entries[b].priority; });
  for (size_t i = 0; i < count; ++i) {
    if (m_entries[i].selector) order.push_back(i);
  }
  for (size_t i : order) {
    // Index-based: entries may be appended (never erased) while updating.
    if (m_entries[i].removed || m_entries[i].paused) continue;
    CCObject* target = m_entries[i].target;
    // The extra retain keeps the target alive through its callback, even if the callback
    // unschedules it or drops its last outside reference.
    target->retain();
    if (!m_entries[i].selector) {
      // Update entries whose target is not a CCNode are skipped.
      if (auto* node = dynamic_cast<CCNode*>(target)) node->update(dt);
      target->release();
      continue;
    }
    Entry& e = m_entries[i];
    e.elapsed += dt;
    float due = e.useDelay ? e.delay : e.interval;
    if (e.elapsed >= due) {
      SEL_SCHEDULE selector = e.selector;
      // With interval 0.5 and frames of 0.2, the callback fires on the third frame with 0.6 and
      // elapsed restarts at 0. An interval of 0 fires every frame with that frame's dt.
      float fireDt = e.useDelay ? e.elapsed : (e.interval > 0 ? e.elapsed : dt);
      e.elapsed = e.useDelay ? e.elapsed - e.delay : 0;
      if (e.useDelay) e.elapsed = 0;
      e.useDelay = false;
      ++e.fired;
      // The repeat count means extra firings. With 0 the callback fires once, and with 2 it fires
      // three times.
      bool finished = e.repeat != kCCRepeatForever && e.fired > e.repeat;
      // The entry is removed before the call, so the callback can schedule the same selector again
      // as a fresh entry.
      if (finished) removeEntry(m_entries[i]);
      (target->*selector)(fireDt);
    }
    target->release();
  }
  --m_nUpdating;
  // Only the outermost pass erases the entries flagged while it ran.
  if (m_nUpdating == 0) collect();
}

}  // namespace cocos2d
