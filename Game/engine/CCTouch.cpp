/*
 * Routes touch phases and keypad presses to registered delegates. The touch dispatcher keeps one
 * CCTouch per followed id in m_touches, and each Handler lists the touch ids its delegate claimed
 * on began; later phases of an id go only to those claimers. Each dispatch works on a sorted,
 * retained snapshot, so delegates may remove themselves or others mid-pass, and the keypad
 * dispatcher walks a copy of its list for the same reason.
 */
#include "Game/engine/CCTouch.h"

#include <algorithm>

namespace cocos2d {

void CCTouch::setTouchInfo(int id, const CCPoint& point) {
  m_nId = id;
  // The first call sets previous to the current point, so getDelta is zero on began; e.g. began at
  // (10,10), then moved to (15,12), gives a delta of (5,2) while the start stays (10,10).
  m_prevPoint = m_bStarted ? m_point : point;
  if (!m_bStarted) m_startPoint = point;
  m_point = point;
  m_bStarted = true;
}

CCTouchDispatcher::~CCTouchDispatcher() {
  removeAllDelegates();
  // Each touch still in m_touches holds the one reference taken when dispatch created it.
  for (auto& [id, touch] : m_touches) touch->release();
}

CCTouchDispatcher::Handler* CCTouchDispatcher::find(CCTouchDelegate* delegate) {
  for (Handler& h : m_handlers) {
    if (h.delegate == delegate) return &h;
  }
  return nullptr;
}

bool CCTouchDispatcher::isRegistered(CCTouchDelegate* delegate) const {
  // find is non-const only because it hands out a mutable Handler; the cast lets this query reuse
  // it without changing anything.
  return const_cast<CCTouchDispatcher*>(this)->find(delegate) != nullptr;
}

void CCTouchDispatcher::addTargetedDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches) {
  // Null and repeat registrations are ignored, so a second add keeps the first priority;
  // setPriority changes it.
  if (!delegate || find(delegate)) return;
  auto* object = dynamic_cast<CCObject*>(delegate);
  // Delegates that are not CCObjects are stored with a null object and are not retained.
  if (object) object->retain();
  // m_uNextOrder breaks ties between equal priorities in registration order.
  m_handlers.push_back({delegate, object, priority, m_uNextOrder++, swallowsTouches, {}});
}

void CCTouchDispatcher::removeDelegate(CCTouchDelegate* delegate) {
  for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
    if (it->delegate == delegate) {
      CCObject* object = it->object;
      // The handler is erased before the release, which may destroy the delegate, and the loop
      // returns at once because the iterator is no longer valid.
      m_handlers.erase(it);
      if (object) object->release();
      return;
    }
  }
}

void CCTouchDispatcher::removeAllDelegates() {
  // Moving the list out first means any removeDelegate reached through a release finds an empty
  // list rather than the one being walked.
  auto handlers = std::move(m_handlers);
  m_handlers.clear();
  for (Handler& h : handlers) {
    if (h.object) h.object->release();
  }
}

void CCTouchDispatcher::setPriority(int priority, CCTouchDelegate* delegate) {
  // Takes effect on the next dispatch, since the order is sorted on each call.
  if (Handler* h = find(delegate)) h->priority = priority;
}

void CCTouchDispatcher::dispatch(Phase phase, int touchId, const CCPoint& location) {
  if (!m_bDispatchEvents) return;
  // A new id beyond kMaxTouches is dropped; with ten fingers down, an eleventh began is ignored,
  // and its later phases find no slot and are erased below.
  if (phase == kBegan && !m_touches.count(touchId) && m_touches.size() >= kMaxTouches) return;
  CCTouch*& slot = m_touches[touchId];
  // A began for an id still followed replaces its touch, so the start and previous points reset.
  if (phase == kBegan && slot) {
    slot->release();
    slot = nullptr;
  }
  if (!slot) {
    if (phase != kBegan) {
      m_touches.erase(touchId);
      return;
    }
    slot = new CCTouch();
  }
  CCTouch* touch = slot;
  // This reference keeps the touch alive through the pass even if the slot is dropped or replaced.
  touch->retain();
  touch->setTouchInfo(touchId, location);

  // A snapshot in dispatch order; every delegate is kept alive for the pass and asked only while
  // it is still registered, so handlers may remove nodes (their own or others) as they run.
  struct Pick {
    CCTouchDelegate* delegate;
    CCObject* object;
    bool swallows;
  };
  std::vector<Handler*> sorted;
  for (Handler& h : m_handlers) sorted.push_back(&h);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Handler* a, const Handler* b) {
    return a->priority != b->priority ? a->priority < b->priority : a->order < b->order;
  });
  std::vector<Pick> picks;
  for (Handler* h : sorted) {
    bool claimed = std::find(h->claimed.begin(), h->claimed.end(), touchId) != h->claimed.end();
    if (phase != kBegan && !claimed) continue;
    picks.push_back({h->delegate, h->object, h->swallows});
    // Retained so a delegate removed during the pass is not freed before its pick is checked and
    // skipped.
    if (h->object) h->object->retain();
  }
  CCEvent event;
  for (const Pick& p : picks) {
    Handler* h = find(p.delegate);
    if (!h) continue;
    if (phase == kBegan) {
      if (p.delegate->ccTouchBegan(touch, &event)) {
        // Looked up again because ccTouchBegan may have changed m_handlers and left h dangling.
        if ((h = find(p.delegate))) h->claimed.push_back(touchId);
        // Only a swallowing claimer ends the pass; a non-swallowing claimer lets later handlers
        // claim the same touch.
        if (p.swallows) break;
      }
      continue;
    }
    // Ended and cancelled drop the claim before the callback; moved keeps it for later phases.
    if (phase != kMoved) std::erase(h->claimed, touchId);
    if (phase == kMoved) p.delegate->ccTouchMoved(touch, &event);
    else if (phase == kEnded) p.delegate->ccTouchEnded(touch, &event);
    else p.delegate->ccTouchCancelled(touch, &event);
  }
  for (const Pick& p : picks) {
    if (p.object) p.object->release();
  }
  if (phase == kEnded || phase == kCancelled) {
    auto it = m_touches.find(touchId);
    // The slot is erased only if it still holds this touch, since a began for the same id during
    // the pass may have replaced it.
    if (it != m_touches.end() && it->second == touch) {
      m_touches.erase(it);
      touch->release();
    }
  }
  touch->release();
}

void CCKeypadDispatcher::addDelegate(CCKeypadDelegate* delegate) {
  // Null and repeated delegates are ignored; delegates are not retained.
  if (delegate && std::find(m_delegates.begin(), m_delegates.end(), delegate) == m_delegates.end()) {
    m_delegates.push_back(delegate);
  }
}

void CCKeypadDispatcher::removeDelegate(CCKeypadDelegate* delegate) { std::erase(m_delegates, delegate); }

bool CCKeypadDispatcher::dispatchKeypadMSG(ccKeypadMSGType type) {
  // Delegates added during the pass wait for the next key.
  auto snapshot = m_delegates;
  for (CCKeypadDelegate* d : snapshot) {
    if (std::find(m_delegates.begin(), m_delegates.end(), d) == m_delegates.end()) continue;
    auto* object = dynamic_cast<CCObject*>(d);
    if (object) object->retain();
    if (type == kTypeBackClicked) d->keyBackClicked();
    else d->keyMenuClicked();
    if (object) object->release();
  }
  // True when any delegate was registered at the start, even if all were removed before being
  // asked.
  return !snapshot.empty();
}

}  // namespace cocos2d
