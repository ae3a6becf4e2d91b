/*
 * Implements the view tree node: geometry is stored as bounds, center and transform, and the frame
 * is derived from them. Hierarchy changes go through moveSubview or removeFromSuperview, which
 * send the will/did notifications and run the global hooks in a fixed order. Layout is deferred:
 * setNeedsLayout on a view in a window posts at most one pass to the main run loop, and that pass
 * lays out every window. Touches are routed by hitTest and the coordinate converters. Animated
 * property setters report each change to ViewAnimator before storing it, and description() and
 * recursiveDescription() render the tree as indented text.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include <fmt/format.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// A function-local static, so the list exists on first use. Each hook runs with the moving view
// and its new superview (null on removal) whenever a view changes superview. resetForTesting
// clears the list.
std::vector<std::function<void(View&, View*)>>& willMoveHooks() {
  static std::vector<std::function<void(View&, View*)>> hooks;
  return hooks;
}

// The loop a layout pass is waiting on (none when no pass is pending).
std::weak_ptr<RunLoop> gLayoutPassLoop;

// Moves the origin and size of one axis of a frame after the superview's length changed from
// `before` to `after`, sharing the change among the flexible parts by their current lengths.
void resizeAxis(double& origin, double& size, double before, double after, bool flexMin, bool flexSize,
                bool flexMax) {
  // Worked example: before 100, after 200, origin 10, size 50, flexible left margin and width.
  // minMargin is 10, maxMargin is 40 and total is 60, so dMin = 100·10/60 ≈ 16.67 and dSize ≈
  // 83.33. The new frame is origin 26.67, size 133.33. The right margin keeps whatever is left.
  double delta = after - before;
  int n = int(flexMin) + int(flexSize) + int(flexMax);
  if (delta == 0 || n == 0) return;
  double minMargin = origin;
  double maxMargin = before - (origin + size);
  double total = (flexMin ? minMargin : 0) + (flexSize ? size : 0) + (flexMax ? maxMargin : 0);
  auto share = [&](bool flex, double length) {
    if (!flex) return 0.0;
    // When every flexible part has zero length the change is split evenly. For example, two zero
    // flexible margins and a delta of 20 move the origin by 10.
    return total > 0 ? delta * length / total : delta / n;
  };
  double dMin = share(flexMin, minMargin);
  double dSize = share(flexSize, size);
  origin += dMin;
  size += dSize;
}

// Adding zero turns -0 into +0. "{:.6g}" keeps six significant digits, so 0.5 prints as "0.5" and
// 100 as "100".
std::string number(double v) {
  if (v == 0) v = 0;  // no "-0"
  return fmt::format("{:.6g}", v);
}

// Only newlines and double quotes are rewritten; every other byte is copied as is.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// The layer keeps a raw back pointer to this view, which the destructor withdraws with
// detachFromView.
View::View() : layer_(std::make_shared<Layer>(this)) {}

// Standardizing flips negative sizes. The frame becomes bounds at origin zero plus a centre at its
// midpoint, so with the identity transform frame() returns it unchanged.
View::View(const Rect& frame) : View() {
  Rect f = frame.standardized();
  bounds_ = Rect(0, 0, f.width(), f.height());
  center_ = {f.midX(), f.midY()};
}

// A child's pointer is cleared only while it still names this view. Recognizers and the layer are
// detached so that none keeps a pointer to the destroyed view.
View::~View() {
  for (auto& s : subviews_) {
    if (s->superview_ == this) s->superview_ = nullptr;
  }
  for (auto& r : recognizers_) r->setView(nullptr);
  layer_->detachFromView();
}

// Null when the view is not owned by a shared_ptr, because weak_from_this has expired.
std::shared_ptr<View> View::shared() {
  auto p = weak_from_this().lock();
  return std::static_pointer_cast<View>(p);
}

std::shared_ptr<const View> View::shared() const {
  auto p = weak_from_this().lock();
  return std::static_pointer_cast<const View>(p);
}

// --- Geometry

Rect View::frame() const {
  // With the identity transform the frame is the centre ± half the size. Otherwise the four
  // corners of the centred bounds are transformed and their bounding box is placed on the centre.
  // A 100×50 view rotated by 90° gives corners (±25, ±50), so its frame is 50×100.
  double w = bounds_.size.width, h = bounds_.size.height;
  if (transform_.isIdentity()) return Rect(center_.x - w / 2, center_.y - h / 2, w, h);
  Point corners[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (auto& c : corners) {
    Point p = transform_.apply(c);
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return Rect(center_.x + x0, center_.y + y0, x1 - x0, y1 - y0);
}

void View::setFrame(const Rect& frame) {
  Rect f = frame.standardized();
  Size size = f.size;
  // A scale of 2 with a requested frame width of 200 gives bounds width 100. Under a rotation or
  // shear the bounds size is kept and only the centre follows the requested frame.
  if (!transform_.isIdentity()) {
    // With a pure scale the untransformed size follows; otherwise only the centre moves.
    if (transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
      size = {f.width() / std::fabs(transform_.a), f.height() / std::fabs(transform_.d)};
    } else {
      size = bounds_.size;
    }
  }
  // The centre and bounds both go through setters that report to ViewAnimator, so inside an
  // animation block both changes are recorded.
  setCenter({f.midX(), f.midY()});
  setBounds(Rect(bounds_.origin, size));
}

void View::setBounds(const Rect& bounds) {
  // Negative sizes are made positive and the origin is kept. Equal bounds return early: no
  // animation record, no layout.
  Rect b = Rect(bounds.origin, Size{std::fabs(bounds.size.width), std::fabs(bounds.size.height)});
  if (b == bounds_) return;
  ViewAnimator::propertyWillChange(*this, "bounds", bounds_, b);
  Size oldSize = bounds_.size;
  bounds_ = b;
  // Only a size change autoresizes, requests layout or redraws; moving just the bounds origin does
  // none of these.
  if (oldSize != b.size) {
    if (autoresizesSubviews_) autoresizeSubviews(oldSize);
    setNeedsLayout();
    if (contentMode_ == ViewContentMode::Redraw) setNeedsDisplay();
  }
}

void View::setCenter(Point center) {
  if (center == center_) return;
  ViewAnimator::propertyWillChange(*this, "position", center_, center);
  center_ = center;
}

void View::setTransform(const AffineTransform& transform) {
  if (transform == transform_) return;
  ViewAnimator::propertyWillChange(*this, "transform", transform_, transform);
  transform_ = transform;
}

Size View::sizeThatFits(Size size) const {
  (void)size;
  // The base answer ignores the proposed size and returns the current bounds size.
  return bounds_.size;
}

void View::sizeToFit() {
  // The frame origin is kept and only its size is replaced.
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  setFrame(Rect(f.origin, s));
}

void View::autoresizeSubviews(Size oldSize) {
  // Iterates a copy because setFrame on a subview can run code that edits this list.
  auto subs = subviews_;
  for (auto& s : subs) {
    uint32_t m = s->autoresizingMask_;
    if (m == ViewAutoresizing::None) continue;
    // frame() is the transformed bounding box, so a transformed subview is resized by that box.
    Rect f = s->frame();
    resizeAxis(f.origin.x, f.size.width, oldSize.width, bounds_.size.width, m & ViewAutoresizing::FlexibleLeftMargin,
               m & ViewAutoresizing::FlexibleWidth, m & ViewAutoresizing::FlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, oldSize.height, bounds_.size.height,
               m & ViewAutoresizing::FlexibleTopMargin, m & ViewAutoresizing::FlexibleHeight,
               m & ViewAutoresizing::FlexibleBottomMargin);
    // A shrink larger than the flexible parts would give a negative size, so sizes stop at zero.
    f.size.width = std::max(0.0, f.size.width);
    f.size.height = std::max(0.0, f.size.height);
    s->setFrame(f);
  }
}

// --- Hierarchy

std::shared_ptr<View> View::superview() const { return superview_ ? superview_->shared() : nullptr; }

// Walks raw superview pointers to the root. Only a root that is a Window counts, so a detached
// tree answers null.
std::shared_ptr<Window> View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  auto* w = dynamic_cast<const Window*>(v);
  if (!w) return nullptr;
  auto p = std::const_pointer_cast<View>(w->shared());
  return std::static_pointer_cast<Window>(p);
}

void View::addWillMoveToSuperviewHook(std::function<void(View&, View*)> hook) {
  willMoveHooks().push_back(std::move(hook));
}

void View::resetForTesting() {
  willMoveHooks().clear();
  gLayoutPassLoop.reset();
}

// Notifies pre-order, parent before children, iterating a copy of the subview list.
void View::notifyWillMoveToWindow(Window* newWindow) {
  willMoveToWindow(newWindow);
  auto subs = subviews_;
  for (auto& s : subs) s->notifyWillMoveToWindow(newWindow);
}

void View::notifyDidMoveToWindow() {
  didMoveToWindow();
  auto subs = subviews_;
  for (auto& s : subs) s->notifyDidMoveToWindow();
}

void View::detachSubview(View* view, View* newSuperview, Window* newWindow) {
  (void)newWindow;
  willRemoveSubview(view);
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it != subviews_.end()) subviews_.erase(it);
  view->superview_ = newSuperview;
}

void View::moveSubview(const std::shared_ptr<View>& view, int64_t index) {
  if (!view) return;
  // Adding a view to itself or to one of its own descendants would make a cycle, so the call is
  // logged and refused.
  if (view.get() == this || isDescendantOfView(view.get())) {
    TWYN_LOG_ERROR("a view cannot be added inside itself ({} into {})", view->className(), className());
    return;
  }
  // Holds a reference so the view survives being erased from its old parent's list.
  auto keep = view;
  // Within the same parent only the order changes, with no notifications. Example: [a,b,c] moving
  // a to 2 erases it ([b,c]), clamps to 2 and gives [b,c,a].
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it != subviews_.end()) subviews_.erase(it);
    index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(subviews_.size()));
    subviews_.insert(subviews_.begin() + index, view);
    setNeedsLayout();
    return;
  }
  // When this view's root is not a window, this view itself counts as the new window if it is one.
  // The window notifications are sent only when the window actually changes.
  Window* oldWindow = view->window().get();
  auto newWindowPtr = window();
  Window* newWindow = newWindowPtr.get();
  if (!newWindow) newWindow = dynamic_cast<Window*>(this);
  // Order matters: willMoveToSuperview, then the hooks and willMoveToWindow, all while the view is
  // still in its old place; then the detach and insert, then the did-notifications and
  // didAddSubview.
  view->willMoveToSuperview(this);
  for (auto& hook : willMoveHooks()) hook(*view, this);
  if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow);
  if (View* old = view->superview_) old->detachSubview(view.get(), this, newWindow);
  // Out-of-range indices are clamped: -5 inserts at the back of the list, 99 at the front.
  index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(subviews_.size()));
  subviews_.insert(subviews_.begin() + index, view);
  view->superview_ = this;
  view->didMoveToSuperview();
  if (oldWindow != newWindow) view->notifyDidMoveToWindow();
  didAddSubview(view.get());
  // Both views are flagged; a pass is scheduled only when they are in a window.
  view->setNeedsLayout();
  setNeedsLayout();
}

void View::addSubview(const std::shared_ptr<View>& view) {
  moveSubview(view, static_cast<int64_t>(subviews_.size()));
}

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, int64_t index) { moveSubview(view, index); }

void View::insertSubviewAboveSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // A missing sibling, or a view equal to the sibling, falls back to appending on top.
  if (it == subviews_.end() || view == sibling) {
    addSubview(view);
    return;
  }
  int64_t index = it - subviews_.begin() + 1;
  if (view && view->superview_ == this) {
    auto cur = std::find(subviews_.begin(), subviews_.end(), view);
    // moveSubview erases the view first, so an earlier position shifts the target. Example:
    // [v,s,x] gives index 2, decremented to 1; erasing gives [s,x], and inserting gives [s,v,x].
    if (cur - subviews_.begin() < index) index--;
  }
  moveSubview(view, index);
}

void View::insertSubviewBelowSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end() || view == sibling) {
    addSubview(view);
    return;
  }
  int64_t index = it - subviews_.begin();
  if (view && view->superview_ == this) {
    auto cur = std::find(subviews_.begin(), subviews_.end(), view);
    // Example: [v,x,s] gives index 2, decremented to 1; erasing v gives [x,s], and inserting gives
    // [x,v,s].
    if (cur - subviews_.begin() < index) index--;
  }
  moveSubview(view, index);
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // Keeps this view alive through the detach, which may drop the parent's last reference to it.
  auto keep = shared();
  Window* oldWindow = window().get();
  willMoveToSuperview(nullptr);
  for (auto& hook : willMoveHooks()) hook(*this, nullptr);
  if (oldWindow) notifyWillMoveToWindow(nullptr);
  // Leaving the window takes the first responder inside with it.
  if (oldWindow) {
    // The first responder is resigned after willMoveToWindow and before the unlink, while it is
    // still inside the window.
    auto first = Responder::currentFirstResponder();
    auto* firstView = dynamic_cast<View*>(first.get());
    if (firstView && (firstView == this || firstView->isDescendantOfView(this))) first->resignFirstResponder();
  }
  parent->detachSubview(this, nullptr, nullptr);
  didMoveToSuperview();
  if (oldWindow) notifyDidMoveToWindow();
  // Only the old parent is flagged; the detached view has no window, so no pass is scheduled for
  // it.
  parent->setNeedsLayout();
}

// The end of the list is front-most, as hitTest walks it backwards. No notifications and no layout
// request.
void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.push_back(view);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), view);
}

void View::exchangeSubviewAtIndex(int64_t index1, int64_t index2) {
  auto n = static_cast<int64_t>(subviews_.size());
  // Out-of-range indices leave the list unchanged.
  if (index1 < 0 || index2 < 0 || index1 >= n || index2 >= n) return;
  std::swap(subviews_[index1], subviews_[index2]);
}

// The walk starts at this view, so a view counts as its own descendant. Null answers false.
bool View::isDescendantOfView(const View* view) const {
  if (!view) return false;
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

// Depth-first and pre-order, self first; the first match wins, and hidden views are included.
std::shared_ptr<View> View::viewWithTag(int64_t tag) {
  if (tag_ == tag) return shared();
  for (auto& s : subviews_) {
    if (auto found = s->viewWithTag(tag)) return found;
  }
  return nullptr;
}

// --- Layout and display

void View::scheduleLayoutPass() {
  // Only one pass is pending per loop. The weak pointer marks it without keeping the loop alive.
  auto loop = RunLoop::main();
  if (gLayoutPassLoop.lock() == loop) return;
  gLayoutPassLoop = loop;
  loop->post([] {
    // Cleared before layout runs, so setNeedsLayout called during the pass schedules a fresh one.
    gLayoutPassLoop.reset();
    Window::layoutAllWindows();
  });
}

void View::setNeedsLayout() {
  needsLayout_ = true;
  // Outside a window only the flag is set. moveSubview flags the view again once it is added.
  if (window()) scheduleLayoutPass();
}

void View::layoutIfNeeded() {
  // Starts from the highest flagged ancestor, so its layoutSubviews can place this view before
  // this view lays out.
  View* top = this;
  for (View* v = superview_; v; v = v->superview_) {
    if (v->needsLayout_) top = v;
  }
  auto keep = top->shared();
  top->layoutTree();
}

void View::layoutTree() {
  // The flag is cleared before layoutSubviews, so a request made inside it schedules a later pass
  // instead of recursing.
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
  auto subs = subviews_;
  for (auto& s : subs) s->layoutTree();
}

void View::setNeedsDisplay() { needsDisplay_ = true; }

// The rectangle is ignored and the whole view is marked.
void View::setNeedsDisplayInRect(const Rect& rect) {
  (void)rect;
  needsDisplay_ = true;
}

// --- Appearance

void View::setAlpha(double alpha) {
  if (alpha == alpha_) return;
  ViewAnimator::propertyWillChange(*this, "opacity", alpha_, alpha);
  alpha_ = alpha;
}

// Not reported to ViewAnimator, so the change takes effect at once even inside an animation block.
void View::setHidden(bool hidden) { hidden_ = hidden; }

void View::setBackgroundColor(std::optional<Color> color) {
  if (color == backgroundColor_) return;
  // No colour is animated as clear.
  ViewAnimator::propertyWillChange(*this, "backgroundColor", backgroundColor_.value_or(Color::clear()),
                                   color.value_or(Color::clear()));
  backgroundColor_ = color;
  setNeedsDisplay();
}

// --- Interaction

std::shared_ptr<View> View::hitTest(Point point, Event* event) {
  // Any of these conditions drops the view together with its whole subtree. The point is in this
  // view's bounds space.
  if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
  if (layer_->hasAnimationsBlockingInteraction()) return nullptr;
  // A subview outside its parent's bounds cannot be hit, because the parent's test fails first.
  if (!pointInside(point, event)) return nullptr;
  auto subs = subviews_;
  // Front-most first, each child receiving the point in its own space.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    if (auto hit = (*it)->hitTest((*it)->convertFromSuperview(point), event)) return hit;
  }
  return shared();
}

bool View::pointInside(Point point, Event* event) const {
  (void)event;
  return bounds_.contains(point);
}

bool View::endEditing(bool force) {
  auto first = Responder::currentFirstResponder();
  auto* view = dynamic_cast<View*>(first.get());
  // Answers true when no view inside this one is first responder. A refusal counts only when force
  // is false.
  if (!view || !view->isDescendantOfView(this)) return true;
  if (first->resignFirstResponder()) return true;
  if (!force) return false;
  Responder::forceResignFirstResponder();
  return true;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  // A recognizer belongs to one view, so it is taken from its old one; adding it twice to the same
  // view is a no-op.
  if (auto* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer);
  if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
  recognizers_.push_back(recognizer);
  recognizer->setView(this);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
  if (it == recognizers_.end()) return;
  recognizers_.erase(it);
  recognizer->setView(nullptr);
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  (void)recognizer;
  return true;
}

std::shared_ptr<Responder> View::nextResponder() const {
  // The view's controller comes first, then the superview.
  if (auto vc = viewController_.lock()) return vc;
  if (superview_) return superview_->shared();
  return nullptr;
}

// --- Coordinates

Point View::convertToSuperview(Point p) const {
  // Example: bounds (0,0,100,50), centre (200,100), identity. (0,0) becomes (-50,-25) from the
  // bounds centre, then (150,75).
  Point q{p.x - (bounds_.origin.x + bounds_.size.width / 2), p.y - (bounds_.origin.y + bounds_.size.height / 2)};
  Point r = transform_.apply(q);
  return {center_.x + r.x, center_.y + r.y};
}

Point View::convertFromSuperview(Point p) const {
  Point q{p.x - center_.x, p.y - center_.y};
  Point r = transform_.inverted().apply(q);
  return {r.x + bounds_.origin.x + bounds_.size.width / 2, r.y + bounds_.origin.y + bounds_.size.height / 2};
}

namespace {
// Steps up to the root: a window's own coordinates are the common space; any other root's frame
// space is.
Point toRoot(const View* v, Point p) {
  for (; v; v = v->superviewPointer()) {
    // A window root's own bounds space is the shared space; any other root is stepped out into its
    // frame space.
    if (!v->superviewPointer() && dynamic_cast<const Window*>(v)) break;
    p = v->convertToSuperview(p);
  }
  return p;
}
Point fromRoot(const View* v, Point p) {
  std::vector<const View*> chain;
  for (; v; v = v->superviewPointer()) {
    if (!v->superviewPointer() && dynamic_cast<const Window*>(v)) break;
    chain.push_back(v);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->convertFromSuperview(p);
  return p;
}
}  // namespace

Point View::convertPointToView(Point point, const View* view) const {
  if (view == this) return point;
  // Direct parent and child are shortcuts; a null target answers in the root space.
  if (view && view->superviewPointer() == this) return view->convertFromSuperview(point);
  if (view && superview_ == view) return convertToSuperview(point);
  Point root = toRoot(this, point);
  return view ? fromRoot(view, root) : root;
}

Point View::convertPointFromView(Point point, const View* view) const {
  if (view == this) return point;
  // A null source means the point is already in the root space.
  Point root = view ? toRoot(view, point) : point;
  return fromRoot(this, root);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
  Rect r = rect.standardized();
  // The four corners are converted and their bounding box taken, so a rotated rectangle comes back
  // larger.
  Point c[4] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (auto& p : c) {
    Point q = convertPointToView(p, view);
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
  Rect r = rect.standardized();
  Point c[4] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (auto& p : c) {
    Point q = convertPointFromView(p, view);
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// --- Block animations

void View::animateWithDuration(double duration, std::function<void()> animations) {
  // Zero delay and zero options.
  ViewAnimator::animate(duration, 0, 0, std::move(animations), nullptr);
}

void View::animateWithDuration(double duration, std::function<void()> animations,
                               std::function<void(bool)> completion) {
  ViewAnimator::animate(duration, 0, 0, std::move(animations), std::move(completion));
}

void View::animateWithDuration(double duration, double delay, uint32_t options, std::function<void()> animations,
                               std::function<void(bool)> completion) {
  ViewAnimator::animate(duration, delay, options, std::move(animations), std::move(completion));
}

// The block-style calls only set state held in ViewAnimator between begin and commit.
void View::beginAnimations(std::string animationID) { ViewAnimator::begin(std::move(animationID)); }
void View::commitAnimations() { ViewAnimator::commit(); }
void View::setAnimationDuration(double duration) { ViewAnimator::setDuration(duration); }
void View::setAnimationDelay(double delay) { ViewAnimator::setDelay(delay); }
void View::setAnimationCurve(ViewAnimationCurve curve) { ViewAnimator::setCurve(curve); }
void View::setAnimationRepeatCount(double count) { ViewAnimator::setRepeatCount(count); }
void View::setAnimationRepeatAutoreverses(bool autoreverses) { ViewAnimator::setRepeatAutoreverses(autoreverses); }
void View::setAnimationBeginsFromCurrentState(bool v) { ViewAnimator::setBeginsFromCurrentState(v); }
void View::setAnimationWillStartCallback(std::function<void(const std::string&)> callback) {
  ViewAnimator::setWillStartCallback(std::move(callback));
}
void View::setAnimationDidStopCallback(std::function<void(const std::string&, bool)> callback) {
  ViewAnimator::setDidStopCallback(std::move(callback));
}
void View::setAnimationsEnabled(bool enabled) { ViewAnimator::setEnabled(enabled); }
bool View::areAnimationsEnabled() { return ViewAnimator::isEnabled(); }

// --- Dump

std::string View::quoted(const std::string& text) { return "\"" + escaped(text) + "\""; }

std::string View::description() const {
  Rect f = frame();
  // Produces a line such as "Name (10, 20, 100, 30) text="Hi" alpha=0.5 tag=3", where Name is
  // whatever className() returns. appendDescription adds the view's own extras at the end.
  std::string line = className() + " (" + number(f.origin.x) + ", " + number(f.origin.y) + ", " +
                     number(f.size.width) + ", " + number(f.size.height) + ")";
  if (auto text = displayedText()) line += " text=" + quoted(*text);
  if (hidden_) line += " hidden";
  if (alpha_ != 1) line += " alpha=" + number(alpha_);
  if (tag_ != 0) line += " tag=" + std::to_string(tag_);
  appendDescription(line);
  return line;
}

void View::describeTree(std::string& out, int depth) const {
  // Two spaces per level, pre-order, hidden views included.
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += description();
  out += '\n';
  for (auto& s : subviews_) s->describeTree(out, depth + 1);
}

std::string View::recursiveDescription() const {
  std::string out;
  describeTree(out, 0);
  return out;
}

}  // namespace platform
