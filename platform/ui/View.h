#pragma once
// A rectangle on screen and the root of every visible thing: geometry (frame, bounds, centre and
// transform in points), the subview tree, appearance (alpha, hidden, background, corner radius and
// clipping through its layer), layout and display requests, hit testing, gesture recognizers, and
// the block animations of the phone's view class.
//
// Views are always made with std::make_shared. A view holds its subviews; a subview knows its
// superview without holding it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Responder.h"

namespace platform {

class Event;
class GestureRecognizer;
class ViewController;
class Window;

enum class ViewContentMode : int32_t {
  ScaleToFill = 0,
  ScaleAspectFit = 1,
  ScaleAspectFill = 2,
  Redraw = 3,
  Center = 4,
  Top = 5,
  Bottom = 6,
  Left = 7,
  Right = 8,
  TopLeft = 9,
  TopRight = 10,
  BottomLeft = 11,
  BottomRight = 12,
};

// Bits of the autoresizing mask: which margins and sizes follow the superview's size.
struct ViewAutoresizing {
  enum : uint32_t {
    None = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
  };
};

// Bits of the options of a block animation.
struct ViewAnimationOptions {
  enum : uint32_t {
    LayoutSubviews = 1 << 0,
    AllowUserInteraction = 1 << 1,
    BeginFromCurrentState = 1 << 2,
    Repeat = 1 << 3,
    Autoreverse = 1 << 4,
    OverrideInheritedDuration = 1 << 5,
    OverrideInheritedCurve = 1 << 6,
    CurveEaseInOut = 0 << 16,
    CurveEaseIn = 1 << 16,
    CurveEaseOut = 2 << 16,
    CurveLinear = 3 << 16,
  };
};

enum class ViewAnimationCurve : int32_t { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

class View : public Responder {
 public:
  View();
  explicit View(const Rect& frame);
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // This view as a shared pointer (empty while it is being built or destroyed).
  std::shared_ptr<View> shared();
  std::shared_ptr<const View> shared() const;

  // --- Geometry (points; frame in the superview's coordinates, bounds in the view's own)
  virtual Rect frame() const;
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  virtual void setCenter(Point center);
  const AffineTransform& transform() const { return transform_; }
  virtual void setTransform(const AffineTransform& transform);
  uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool v) { autoresizesSubviews_ = v; }
  ViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(ViewContentMode mode) { contentMode_ = mode; }
  // The size the view would like within the given size (the default: its current size).
  virtual Size sizeThatFits(Size size) const;
  // Resizes the view to sizeThatFits(its current size), keeping its origin.
  virtual void sizeToFit();

  // --- Hierarchy
  std::shared_ptr<View> superview() const;
  View* superviewPointer() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  std::shared_ptr<Window> window() const;
  // Adding a view that is an ancestor of this view (or the view itself) is refused and logged.
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubviewAtIndex(const std::shared_ptr<View>& view, int64_t index);
  void insertSubviewAboveSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void insertSubviewBelowSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  virtual void removeFromSuperview();
  void bringSubviewToFront(const std::shared_ptr<View>& view);
  void sendSubviewToBack(const std::shared_ptr<View>& view);
  void exchangeSubviewAtIndex(int64_t index1, int64_t index2);
  bool isDescendantOfView(const View* view) const;
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  // The first view with the tag, this view included, searching depth first.
  std::shared_ptr<View> viewWithTag(int64_t tag);

  virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) { (void)subview; }
  virtual void willRemoveSubview(View* subview) { (void)subview; }
  // Runs for every view after its own willMoveToSuperview (also when it is removed, with null):
  // the application's process-wide additions to that step.
  static void addWillMoveToSuperviewHook(std::function<void(View& view, View* newSuperview)> hook);
  // Drops the hooks and any pending layout pass.
  static void resetForTesting();

  // --- Layout and display. Layout requests of views in a window are served on the next turn of
  // the main run loop; layoutIfNeeded() serves them at once.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  void setNeedsDisplay();
  void setNeedsDisplayInRect(const Rect& rect);
  bool needsDisplay() const { return needsDisplay_; }
  // Draws the view's own content into the current drawing context (the renderer calls it).
  virtual void drawRect(const Rect& rect) { (void)rect; }
  // For the renderer: the view has been drawn.
  void clearNeedsDisplay() { needsDisplay_ = false; }

  // --- Appearance
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool v) { opaque_ = v; }
  // Absent: no background (transparent).
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::optional<Color> color);
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool v) { layer_->setMasksToBounds(v); }
  const std::shared_ptr<Layer>& layer() const { return layer_; }

  // --- Interaction
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool v) { userInteractionEnabled_ = v; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool v) { multipleTouchEnabled_ = v; }
  // On by default, as the app makes every view: while an exclusive view tracks a touch no other
  // view gets one, and it gets none while another view tracks one.
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool v) { exclusiveTouch_ = v; }
  // The deepest visible, touchable view under the point (in this view's coordinates). Hidden
  // views, views with alpha below 0.01, views that ignore touches and views in an animation that
  // does not allow interaction take no touches, nor do their subviews.
  virtual std::shared_ptr<View> hitTest(Point point, Event* event);
  virtual bool pointInside(Point point, Event* event) const;
  // Makes the first responder inside this view resign; `force` ignores its refusal.
  bool endEditing(bool force);
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Asked before a recognizer of this view, or one watching a touch that hit this view, begins.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);

  // --- Coordinates (a null view means the window's coordinates)
  Point convertPointToView(Point point, const View* view) const;
  Point convertPointFromView(Point point, const View* view) const;
  Rect convertRectToView(const Rect& rect, const View* view) const;
  Rect convertRectFromView(const Rect& rect, const View* view) const;
  // One step: between this view's bounds and its superview's coordinates.
  Point convertToSuperview(Point point) const;
  Point convertFromSuperview(Point point) const;

  // --- Block animations. Changes made inside take their end values at once and animate on the
  // layer; the completion runs on the main run loop when the animations end (finished false
  // when they were removed or replaced first), or on the next turn when nothing animates.
  static void animateWithDuration(double duration, std::function<void()> animations);
  static void animateWithDuration(double duration, std::function<void()> animations,
                                  std::function<void(bool finished)> completion);
  static void animateWithDuration(double duration, double delay, uint32_t options, std::function<void()> animations,
                                  std::function<void(bool finished)> completion);
  static void beginAnimations(std::string animationID = {});
  static void commitAnimations();
  static void setAnimationDuration(double duration);
  static void setAnimationDelay(double delay);
  static void setAnimationCurve(ViewAnimationCurve curve);
  static void setAnimationRepeatCount(double count);
  static void setAnimationRepeatAutoreverses(bool autoreverses);
  static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
  // The delegate's will-start and did-stop selectors of the begin/commit form.
  static void setAnimationWillStartCallback(std::function<void(const std::string& animationID)> callback);
  static void setAnimationDidStopCallback(std::function<void(const std::string& animationID, bool finished)> callback);
  static void setAnimationsEnabled(bool enabled);
  static bool areAnimationsEnabled();

  // --- Text dump: one line per view (class, frame, text, hidden, alpha, tag and the view's own
  // facts), indented by depth.
  std::string recursiveDescription() const;
  std::string description() const;
  // The text the view shows, for finders and the dump (a label's text, a button's title...).
  virtual std::optional<std::string> displayedText() const { return std::nullopt; }

  // The screen whose root view this is (set by the screen).
  std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
  void setViewController(const std::weak_ptr<ViewController>& controller) { viewController_ = controller; }

  std::shared_ptr<Responder> nextResponder() const override;

  // The model value of an animatable property of the subclass (a scroll view's "contentInset" and
  // "contentOffset"); the layer asks it for key paths it does not know itself.
  virtual std::optional<AnimationValue> animatableValue(const std::string& keyPath) const {
    (void)keyPath;
    return std::nullopt;
  }

 protected:
  bool isInWindowHierarchy() const override { return window() != nullptr; }
  // Facts of the subclass for the dump line, each appended as " key=value".
  virtual void appendDescription(std::string& line) const { (void)line; }
  // A text in double quotes for the dump, line breaks and quotes escaped.
  static std::string quoted(const std::string& text);

 private:
  friend class Window;

  void moveSubview(const std::shared_ptr<View>& view, int64_t index);
  void detachSubview(View* view, View* newSuperview, Window* newWindow);
  void notifyWillMoveToWindow(Window* newWindow);
  void notifyDidMoveToWindow();
  void autoresizeSubviews(Size oldSize);
  void layoutTree();
  void describeTree(std::string& out, int depth) const;
  static void scheduleLayoutPass();

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool opaque_ = true;
  std::optional<Color> backgroundColor_;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = true;
  int64_t tag_ = 0;
  uint32_t autoresizingMask_ = ViewAutoresizing::None;
  bool autoresizesSubviews_ = true;
  ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::shared_ptr<Layer> layer_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::weak_ptr<ViewController> viewController_;
};

}  // namespace platform
