/*
 * Declares the retained scene-graph node (a z-ordered child list, a parent back pointer, a local
 * transform, colour and opacity, and scheduling and action entry points) and three subclasses
 * built on it: a layer that also acts as touch and keypad delegate, a layer that fills its content
 * rectangle with a colour, and a scene used as a root. Every coordinate setter funnels into the
 * virtual point or size setter, so a subclass that overrides those sees every change. Subclasses
 * customise creation through init, drawing through draw, and per-frame work through update.
 */
#pragma once
// The scene graph: nodes, layers (touch and keypad input), colour layers and scenes.

#include <vector>

#include "Game/engine/CCGeometry.h"
#include "Game/engine/CCObject.h"
#include "Game/engine/CCTouch.h"

namespace platform {
class GraphicsContext;
}

namespace cocos2d {

class CCAction;
class CCScheduler;
class CCActionManager;

// This is the value every node's m_nTag starts with, so a node that was never tagged reports it.
inline constexpr int kCCNodeTagInvalid = -1;

class CCNode : public CCObject {
 public:
  CCNode();
  ~CCNode() override;
  static CCNode* create();
  // The base init always succeeds. An override that returns false makes the CREATE_FUNC-generated
  // create() delete the object and return null.
  virtual bool init() { return true; }

  // Children: owned (retained) once added; sorted by z-order, ties in insertion order.
  virtual void addChild(CCNode* child);
  virtual void addChild(CCNode* child, int zOrder);
  virtual void addChild(CCNode* child, int zOrder, int tag);
  CCNode* getChildByTag(int tag) const;
  const std::vector<CCNode*>& getChildren() const;
  // The vector size is narrowed to unsigned int.
  unsigned int getChildrenCount() const { return static_cast<unsigned int>(m_children.size()); }
  // This is a non-owning back pointer and is null for a root or detached node.
  CCNode* getParent() const { return m_pParent; }
  // Removal with cleanup also stops the node's actions and scheduled calls (its children's too).
  void removeFromParent() { removeFromParentAndCleanup(true); }
  void removeFromParentAndCleanup(bool cleanup);
  virtual void removeChild(CCNode* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  void removeAllChildren() { removeAllChildrenWithCleanup(true); }
  virtual void reorderChild(CCNode* child, int zOrder);
  void sortAllChildren();

  int getTag() const { return m_nTag; }
  void setTag(int tag) { m_nTag = tag; }
  int getZOrder() const { return m_nZOrder; }
  void setZOrder(int z);
  virtual bool isVisible() const { return m_bVisible; }
  virtual void setVisible(bool v) { m_bVisible = v; }
  const CCPoint& getPosition() const { return m_obPosition; }
  virtual void setPosition(const CCPoint& p) { m_obPosition = p; }
  // Both the x, y overload and the single-axis setters below call the virtual point setter. An
  // override therefore catches every position change, and setPositionX(5) on a node at (1, 2)
  // passes (5, 2).
  void setPosition(float x, float y) { setPosition(CCPoint(x, y)); }
  float getPositionX() const { return m_obPosition.x; }
  float getPositionY() const { return m_obPosition.y; }
  void setPositionX(float x) { setPosition(CCPoint(x, m_obPosition.y)); }
  void setPositionY(float y) { setPosition(CCPoint(m_obPosition.x, y)); }
  const CCPoint& getAnchorPoint() const { return m_obAnchorPoint; }
  virtual void setAnchorPoint(const CCPoint& p) { m_obAnchorPoint = p; }
  CCPoint getAnchorPointInPoints() const;
  bool isIgnoreAnchorPointForPosition() const { return m_bIgnoreAnchorPointForPosition; }
  void ignoreAnchorPointForPosition(bool ignore) { m_bIgnoreAnchorPointForPosition = ignore; }
  // Only the X scale is reported. After setScale(2) both axes are 2, but after a later
  // setScaleY(3) getScale still returns 2.
  float getScale() const { return m_fScaleX; }
  virtual void setScale(float s) { m_fScaleX = m_fScaleY = s; }
  float getScaleX() const { return m_fScaleX; }
  float getScaleY() const { return m_fScaleY; }
  virtual void setScaleX(float s) { m_fScaleX = s; }
  virtual void setScaleY(float s) { m_fScaleY = s; }
  // Degrees, clockwise.
  float getRotation() const { return m_fRotation; }
  virtual void setRotation(float degrees) { m_fRotation = degrees; }
  const CCSize& getContentSize() const { return m_obContentSize; }
  virtual void setContentSize(const CCSize& size) { m_obContentSize = size; }
  CCRect boundingBox() const;

  // Colour and opacity (used by the drawable nodes).
  virtual unsigned char getOpacity() const { return m_cOpacity; }
  virtual void setOpacity(unsigned char opacity) { m_cOpacity = opacity; }
  virtual const ccColor3B& getColor() const { return m_tColor; }
  virtual void setColor(const ccColor3B& color) { m_tColor = color; }

  CCObject* getUserObject() const { return m_pUserObject; }
  void setUserObject(CCObject* object);
  void* getUserData() const { return m_pUserData; }
  void setUserData(void* data) { m_pUserData = data; }

  // Space conversion (node space has its origin at the bottom-left of the content).
  CCAffineTransform nodeToParentTransform() const;
  CCAffineTransform parentToNodeTransform() const;
  CCAffineTransform nodeToWorldTransform() const;
  CCAffineTransform worldToNodeTransform() const;
  CCPoint convertToNodeSpace(const CCPoint& world) const;
  CCPoint convertToWorldSpace(const CCPoint& local) const;
  CCPoint convertToNodeSpaceAR(const CCPoint& world) const;
  CCPoint convertToWorldSpaceAR(const CCPoint& local) const;
  CCPoint convertTouchToNodeSpace(CCTouch* touch) const;
  CCPoint convertTouchToNodeSpaceAR(CCTouch* touch) const;

  // Life in the running scene.
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExit();
  virtual void onExitTransitionDidStart();
  virtual void cleanup();
  bool isRunning() const { return m_bRunning; }

  // Actions (paused while the node is not running).
  CCAction* runAction(CCAction* action);
  void stopAllActions();
  void stopAction(CCAction* action);
  void stopActionByTag(int tag);
  CCAction* getActionByTag(int tag);
  unsigned int numberOfRunningActions();

  // Scheduled calls (held while the node is not running).
  void scheduleUpdate() { scheduleUpdateWithPriority(0); }
  void scheduleUpdateWithPriority(int priority);
  void unscheduleUpdate();
  // With no interval, repeat or delay given, the selector runs with interval 0, kRepeatForever and
  // no delay.
  void schedule(SEL_SCHEDULE selector) { schedule(selector, 0, kRepeatForever, 0); }
  void schedule(SEL_SCHEDULE selector, float interval) { schedule(selector, interval, kRepeatForever, 0); }
  void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
  // Passes interval 0 and a repeat count of 0, so only the delay differs from the plain schedule
  // call.
  void scheduleOnce(SEL_SCHEDULE selector, float delay) { schedule(selector, 0, 0, delay); }
  void unschedule(SEL_SCHEDULE selector);
  void unscheduleAllSelectors();
  void pauseSchedulerAndActions();
  void resumeSchedulerAndActions();
  // CCScheduler::update calls this for a CCNode's update entry, passing its dt already multiplied
  // by the scheduler's time scale.
  virtual void update(float) {}

  // Drawing: visit draws the children below zero, the node, then the others.
  virtual void visit(platform::GraphicsContext& context);
  virtual void draw(platform::GraphicsContext&) {}

  // This is the repeat value the schedule overloads pass when no count is given.
  static constexpr unsigned int kRepeatForever = 0xFFFFFFFEu;

 protected:
  void insertChild(CCNode* child, int z);
  void detachChild(CCNode* child, bool cleanup);
  CCScheduler* scheduler() const;
  CCActionManager* actionManager() const;

  std::vector<CCNode*> m_children;
  CCNode* m_pParent = nullptr;
  // Starts as kCCNodeTagInvalid (-1).
  int m_nTag = kCCNodeTagInvalid;
  // This value is read back through getZOrder. setZOrder is declared separately, so a subclass may
  // not assume plain assignment.
  int m_nZOrder = 0;
  unsigned int m_uOrderOfArrival = 0;
  bool m_bReorderDirty = false;
  // Both isVisible and setVisible are virtual, so a subclass can derive visibility instead of
  // reading this field.
  bool m_bVisible = true;
  bool m_bRunning = false;
  bool m_bIgnoreAnchorPointForPosition = false;
  CCPoint m_obPosition;
  CCPoint m_obAnchorPoint;
  CCSize m_obContentSize;
  // These defaults leave the node unscaled and unrotated. The rotation is held in degrees.
  float m_fScaleX = 1, m_fScaleY = 1, m_fRotation = 0;
  // 255 is full opacity, because the drawing helpers divide opacity by 255 (128 gives about 0.5
  // alpha).
  unsigned char m_cOpacity = 255;
  // White leaves the drawn colour unchanged by default.
  ccColor3B m_tColor = ccWHITE;
  // This is only changed through setUserObject, which is declared out of line, unlike the inline
  // setters around it.
  CCObject* m_pUserObject = nullptr;
  // setUserData stores the raw pointer as given and makes no retain or copy.
  void* m_pUserData = nullptr;
};

// A layer is at once a node and the delegate for touch and keypad input. The flags below choose
// which input it takes.
class CCLayer : public CCNode, public CCTouchDelegate, public CCKeypadDelegate {
 public:
  CCLayer();
  // Generates create(), which runs the virtual init and returns the layer autoreleased, or null
  // after deleting it if init fails.
  CREATE_FUNC(CCLayer)
  bool init() override;

  // While enabled and running, the layer is a targeted touch delegate (registerWithTouchDispatcher;
  // by default at the touch priority, not swallowing).
  virtual void registerWithTouchDispatcher();
  virtual bool isTouchEnabled() const { return m_bTouchEnabled; }
  virtual void setTouchEnabled(bool enabled);
  void setTouchPriority(int priority) { m_nTouchPriority = priority; }
  int getTouchPriority() const { return m_nTouchPriority; }
  virtual bool isKeypadEnabled() const { return m_bKeypadEnabled; }
  virtual void setKeypadEnabled(bool enabled);

  // The base layer returns false, so it claims no touch; a subclass overrides this to accept
  // touches.
  bool ccTouchBegan(CCTouch*, CCEvent*) override { return false; }
  // The keypad callbacks do nothing here and exist so subclasses can override only the ones they
  // need.
  void keyBackClicked() override {}
  void keyMenuClicked() override {}

  void onEnter() override;
  void onExit() override;

 protected:
  // Both input kinds start disabled and must be switched on through their setters.
  bool m_bTouchEnabled = false;
  bool m_bKeypadEnabled = false;
  // Holds the priority registerWithTouchDispatcher uses by default. It starts at 0, and
  // setTouchPriority only stores a new value.
  int m_nTouchPriority = 0;
};

// A layer that draws its content rectangle in one colour. Its width and height come from the
// content size.
class CCLayerColor : public CCLayer {
 public:
  static CCLayerColor* create();
  static CCLayerColor* create(const ccColor4B& color);
  static CCLayerColor* create(const ccColor4B& color, float width, float height);
  // Transparent black over the window.
  bool init() override;
  virtual bool initWithColor(const ccColor4B& color, float width, float height);
  virtual bool initWithColor(const ccColor4B& color);
  // Each helper keeps the other dimension and goes through the virtual setContentSize.
  // changeWidth(100) on a 50×30 layer gives 100×30.
  void changeWidth(float w) { setContentSize(CCSize(w, m_obContentSize.height)); }
  void changeHeight(float h) { setContentSize(CCSize(m_obContentSize.width, h)); }
  void draw(platform::GraphicsContext& context) override;
};

// A plain node type used as the root of what is shown. Its create() follows the same init-or-null
// pattern.
class CCScene : public CCNode {
 public:
  CREATE_FUNC(CCScene)
  bool init() override;
};

}  // namespace cocos2d
