#pragma once
// Touches and the back key: targeted touch delegates by priority, with swallowing, and keypad delegates.

#include <map>
#include <vector>

#include "Game/engine/CCGeometry.h"
#include "Game/engine/CCObject.h"

namespace cocos2d {

class CCTouch : public CCObject {
 public:
  int getID() const { return m_nId; }
  // In the design resolution's coordinates (origin at the bottom-left).
  CCPoint getLocation() const { return m_point; }
  CCPoint getPreviousLocation() const { return m_prevPoint; }
  CCPoint getStartLocation() const { return m_startPoint; }
  CCPoint getDelta() const { return m_point - m_prevPoint; }
  void setTouchInfo(int id, const CCPoint& point);

 private:
  int m_nId = 0;
  bool m_bStarted = false;
  CCPoint m_point, m_prevPoint, m_startPoint;
};

class CCEvent : public CCObject {};

class CCTouchDelegate {
 public:
  virtual ~CCTouchDelegate() = default;
  virtual bool ccTouchBegan(CCTouch*, CCEvent*) { return false; }
  virtual void ccTouchMoved(CCTouch*, CCEvent*) {}
  virtual void ccTouchEnded(CCTouch*, CCEvent*) {}
  virtual void ccTouchCancelled(CCTouch*, CCEvent*) {}
};
using CCTargetedTouchDelegate = CCTouchDelegate;

inline constexpr int kCCMenuHandlerPriority = -128;

class CCTouchDispatcher : public CCObject {
 public:
  enum Phase { kBegan, kMoved, kEnded, kCancelled };
  // Most touches followed at once; a touch that begins beyond them is ignored.
  static constexpr size_t kMaxTouches = 10;
  ~CCTouchDispatcher() override;
  // Lower priorities are asked first; equal priorities in registration order. A delegate that
  // claims a touch (ccTouchBegan true) gets its later phases; a swallowing claimer keeps it from
  // the delegates after it. Delegates that are objects are retained while registered.
  void addTargetedDelegate(CCTouchDelegate* delegate, int priority, bool swallowsTouches);
  void removeDelegate(CCTouchDelegate* delegate);
  void removeAllDelegates();
  void setPriority(int priority, CCTouchDelegate* delegate);
  bool isRegistered(CCTouchDelegate* delegate) const;
  size_t activeTouchCount() const { return m_touches.size(); }
  bool isDispatchEvents() const { return m_bDispatchEvents; }
  void setDispatchEvents(bool on) { m_bDispatchEvents = on; }

  // One touch phase at a point in design coordinates.
  void dispatch(Phase phase, int touchId, const CCPoint& location);

 private:
  struct Handler {
    CCTouchDelegate* delegate;
    CCObject* object;
    int priority;
    unsigned int order;
    bool swallows;
    std::vector<int> claimed;
  };
  Handler* find(CCTouchDelegate* delegate);
  std::vector<Handler> m_handlers;
  std::map<int, CCTouch*> m_touches;
  unsigned int m_uNextOrder = 0;
  bool m_bDispatchEvents = true;
};

enum ccKeypadMSGType { kTypeBackClicked = 1, kTypeMenuClicked };

class CCKeypadDelegate {
 public:
  virtual ~CCKeypadDelegate() = default;
  virtual void keyBackClicked() {}
  virtual void keyMenuClicked() {}
};

class CCKeypadDispatcher : public CCObject {
 public:
  void addDelegate(CCKeypadDelegate* delegate);
  void removeDelegate(CCKeypadDelegate* delegate);
  // Tells every delegate registered when the key came, in registration order, unless removed meanwhile.
  bool dispatchKeypadMSG(ccKeypadMSGType type);

 private:
  std::vector<CCKeypadDelegate*> m_delegates;
};

}  // namespace cocos2d
