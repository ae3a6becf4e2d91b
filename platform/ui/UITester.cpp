/*
 * Drives the UI in tests. It finds views across the visible windows, sends synthesized touches
 * through Application::sendEvent, types into text fields and text views, and works alert, sheet,
 * menu and picker controls. Time moves through the pump functions. With a manual clock, the clock
 * is stepped to each timer's fire date in turn; without one, the tester waits in real time. Most
 * gesture helpers pump first so pending work settles, then check by hit testing that the view's
 * screen center reaches the view. They send a began touch, any moves and an ended touch, with
 * pumps in between.
 */
#include "platform/ui/UITester.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Seconds the finger stays down during a tap.
constexpr double kTapHold = 0.05;
// The gap between moves of a drag, in seconds.
constexpr double kFrame = 0.016;
// The number of moves in a drag, a hold-and-drag and a pinch.
constexpr int kDragSteps = 10;

// Timestamps come from Clock, so under a manual clock they advance only when the tester moves the
// clock.
double now() { return toSeconds(Clock::now().time_since_epoch()); }

void walk(View& v, const std::function<bool(View&)>& visit) {
  // Hidden views and nearly transparent ones (alpha below 0.01) are skipped together with their
  // whole subtree.
  if (v.isHidden() || v.alpha() < 0.01) return;
  // Returning false stops descent into this view's subviews; its siblings are still visited.
  if (!visit(v)) return;
  auto subs = v.subviews();
  // Subviews are visited last first.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) walk(**it, visit);
}

// Splits a UTF-8 text into its code points' bytes.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte: below 0x80 is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. Any other byte, such as a stray continuation byte, is taken alone. For
    // example, the bytes C3 A9 become a single two-byte piece.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
    // A sequence cut short at the end of the text is kept as a shorter piece.
    len = std::min(len, text.size() - i);
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

UITester::UITester() : UITester(ClockMode::Manual) {}

UITester::UITester(ClockMode mode) {
  // An already current manual clock is reused. Otherwise Manual mode installs a clock scope for
  // the tester's lifetime, and any other mode leaves clock_ null, so the tester waits in real
  // time.
  clock_ = dynamic_cast<ManualClock*>(&Clock::current());
  if (!clock_ && mode == ClockMode::Manual) {
    ownClock_ = std::make_unique<ManualClockScope>();
    clock_ = &ownClock_->clock();
  }
}

UITester::~UITester() = default;

std::shared_ptr<Window> UITester::window() {
  auto app = Application::sharedApplication();
  // A visible key window is preferred. Otherwise one screen-sized window is created once and
  // reused.
  if (auto key = app->keyWindow(); key && !key->isHidden()) return key;
  if (!window_) window_ = std::make_shared<Window>(Screen::mainScreen()->bounds());
  window_->makeKeyAndVisible();
  return window_;
}

void UITester::setRootViewController(const std::shared_ptr<ViewController>& controller) {
  window()->setRootViewController(controller);
  // Runs the work that setting the root posted.
  pump();
}

// --- Time

void UITester::pump() {
  auto loop = RunLoop::main();
  // Runs the work already posted. The loop below then fires timers that are due now without moving
  // the clock forward.
  loop->drain();
  // Timers due now (a zero delay) fire without the clock moving.
  while (true) {
    auto next = loop->nextFireDate();
    if (!next || *next > Clock::now()) break;
    if (!clock_) {
      loop->runOnce();
      break;
    }
    clock_->advance(Duration::zero());
    loop->drain();
    auto after = loop->nextFireDate();
    // When the next fire date does not change after a zero advance, nothing more fires at this
    // instant, so the loop stops instead of spinning.
    if (after == next) break;
  }
}

void UITester::pump(double s) {
  auto loop = RunLoop::main();
  pump();
  if (!clock_) {
    // Real time: the loop runs for s seconds, and the predicate never ends it early.
    loop->runUntil([] { return false; }, seconds(std::max(0.0, s)));
    pump();
    return;
  }
  // The clock is stepped to each timer date up to the target and drained each time, so timers fire
  // in order with Clock::now at their date. For example, pump(0.05) with a timer at +0.02 advances
  // 0.02, drains, then advances 0.03.
  MonoTime target = Clock::now() + seconds(std::max(0.0, s));
  for (;;) {
    auto next = loop->nextFireDate();
    if (!next || *next > target) break;
    // The max with zero guards against a fire date already in the past.
    clock_->advance(std::max(Duration::zero(), *next - Clock::now()));
    loop->drain();
  }
  clock_->advance(std::max(Duration::zero(), target - Clock::now()));
  pump();
}

bool UITester::pumpAndSettle(double maxSeconds) {
  auto loop = RunLoop::main();
  // The limit is taken before the first pump.
  MonoTime limit = Clock::now() + seconds(maxSeconds);
  pump();
  // Without a manual clock, this waits up to maxSeconds of real time for the loop to have no
  // timers left.
  if (!clock_) return waitUntil([&loop] { return !loop->nextFireDate(); }, seconds(maxSeconds));
  for (;;) {
    auto next = loop->nextFireDate();
    // Settled means no timer is left, so a repeating timer makes this return false once the limit
    // is passed.
    if (!next) return true;
    if (*next > limit) {
      // When the next timer lies beyond the limit, the clock is moved to the limit and the answer
      // is false.
      clock_->advance(std::max(Duration::zero(), limit - Clock::now()));
      pump();
      return false;
    }
    clock_->advance(std::max(Duration::zero(), *next - Clock::now()));
    loop->drain();
  }
}

bool UITester::waitUntil(const std::function<bool()>& condition, Duration realLimit) {
  auto loop = RunLoop::main();
  // The deadline is real steady time, even under a manual clock.
  const auto deadline = std::chrono::steady_clock::now() + realLimit;
  for (;;) {
    pump();
    // The condition is checked after each pump, so one that already holds returns true at once.
    if (condition()) return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Duration::zero()) return false;
    // The wait comes in slices of at most 10 ms of real time.
    loop->runOnce(std::min<Duration>(left, std::chrono::milliseconds(10)));
  }
}

// --- Finding

std::vector<std::shared_ptr<View>> UITester::findAll(const std::function<bool(View&)>& predicate) const {
  std::vector<std::shared_ptr<View>> out;
  auto windows = Window::visibleWindows();
  // Windows are walked in the reverse of the order visibleWindows returns.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    walk(**it, [&](View& v) {
      // Every match is kept, and the walk also goes on into the subviews of matches.
      if (predicate(v)) out.push_back(v.shared());
      return true;
    });
  }
  return out;
}

std::shared_ptr<View> UITester::find(const std::function<bool(View&)>& predicate) const {
  std::shared_ptr<View> found;
  auto windows = Window::visibleWindows();
  for (auto it = windows.rbegin(); it != windows.rend() && !found; ++it) {
    walk(**it, [&](View& v) {
      // Once a match is found, the walk descends no further and no later window is walked.
      if (found) return false;
      if (predicate(v)) {
        found = v.shared();
        return false;
      }
      return true;
    });
  }
  return found;
}

std::shared_ptr<View> UITester::findByText(const std::string& text) const {
  // An optional equals a string only when it holds that text, so views that show no text never
  // match.
  return find([&](View& v) { return v.displayedText() == text; });
}

std::vector<std::shared_ptr<View>> UITester::findAllByText(const std::string& text) const {
  return findAll([&](View& v) { return v.displayedText() == text; });
}

std::shared_ptr<View> UITester::findByTextContaining(const std::string& fragment) const {
  return find([&](View& v) {
    auto t = v.displayedText();
    return t && t->find(fragment) != std::string::npos;
  });
}

std::shared_ptr<View> UITester::findByTag(int64_t tag) const {
  return find([&](View& v) { return v.tag() == tag; });
}

std::shared_ptr<View> UITester::findByClassName(const std::string& className) const {
  return find([&](View& v) { return v.className() == className; });
}

std::vector<std::string> UITester::visibleTexts() const {
  std::vector<std::string> out;
  for (auto& v : findAll([](View& v) { return v.displayedText().has_value(); })) out.push_back(*v->displayedText());
  return out;
}

bool UITester::isShown(const View& view) {
  const View* v = &view;
  for (; v; v = v->superviewPointer()) {
    if (v->isHidden() || v->alpha() < 0.01) return false;
    // The topmost ancestor must be a window; a view that is not in any window is not shown.
    if (!v->superviewPointer()) return dynamic_cast<const Window*>(v) != nullptr;
  }
  return false;
}

bool UITester::isAnimatingAwayTouches(const View& view) {
  for (const View* v = &view; v; v = v->superviewPointer()) {
    // Any ancestor whose layer runs an interaction-blocking animation counts.
    if (v->layer()->hasAnimationsBlockingInteraction()) return true;
  }
  return false;
}

Point UITester::screenCenterOf(const View& view) {
  Rect b = view.bounds();
  Point inWindow = view.convertPointToView({b.midX(), b.midY()}, nullptr);
  auto w = view.window();
  // The center of the bounds is converted to window coordinates, then to screen coordinates.
  return w ? w->convertToSuperview(inWindow) : inWindow;
}

// --- Touches

bool UITester::reachable(const View& view, Point p) const {
  if (!isShown(view)) {
    TWYN_LOG_WARN("{} is not shown", view.className());
    return false;
  }
  auto windows = Window::visibleWindows();
  // The first window whose hit test returns a view decides the answer.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto hit = (*it)->hitTest((*it)->convertFromSuperview(p), nullptr);
    if (!hit) continue;
    // Three cases are accepted: a hit on the view itself, on a view inside it such as a label in a
    // button, or on an ancestor of it.
    if (hit.get() == &view || hit->isDescendantOfView(&view) || view.isDescendantOfView(hit.get())) return true;
    TWYN_LOG_WARN("a touch on {} would reach {} instead", view.className(), hit->className());
    return false;
  }
  TWYN_LOG_WARN("nothing takes a touch on {}", view.className());
  return false;
}

void UITester::send(const std::vector<std::shared_ptr<Touch>>& touches) {
  // One event carries all the given touches, stamped with the current time.
  Event e(touches, now());
  Application::sharedApplication()->sendEvent(e);
}

// Checks no hit; the touch goes down and lifts at the same point after kTapHold.
bool UITester::tapAt(Point p) {
  auto t = std::make_shared<Touch>(p, now());
  send({t});
  pump(kTapHold);
  t->end(now());
  send({t});
  pump();
  return true;
}

bool UITester::tap(const std::shared_ptr<View>& view) {
  if (!view) return false;
  pump();
  Point p = screenCenterOf(*view);
  if (!reachable(*view, p)) return false;
  return tapAt(p);
}

bool UITester::tapText(const std::string& text) {
  auto v = findByText(text);
  if (!v) {
    TWYN_LOG_WARN("no view shows \"{}\"", text);
    return false;
  }
  return tap(v);
}

bool UITester::doubleTap(const std::shared_ptr<View>& view) {
  if (!tap(view)) return false;
  // Two separate taps 0.1 s apart; the tester sets no tap count on either touch.
  pump(0.1);
  return tap(view);
}

bool UITester::longPress(const std::shared_ptr<View>& view, double s) { return hold(view, s, true); }

bool UITester::hold(const std::shared_ptr<View>& view, double s, bool releaseInside) {
  if (!view) return false;
  pump();
  Point p = screenCenterOf(*view);
  if (!reachable(*view, p)) return false;
  auto t = std::make_shared<Touch>(p, now());
  send({t});
  pump(s);
  if (!releaseInside) {
    // Well beyond the view's top edge (and a control's touch slop).
    const double away = view->bounds().height() / 2 + 120;
    for (int i = 1; i <= kDragSteps; ++i) {
      t->moveTo({p.x, p.y - away * i / kDragSteps}, now());
      send({t});
      pump(kFrame);
    }
  }
  t->end(now());
  send({t});
  pump();
  return true;
}

// Checks no hit. The finger moves in kDragSteps equal steps, one frame apart.
bool UITester::dragFrom(Point start, Point delta, bool fling) {
  auto t = std::make_shared<Touch>(start, now());
  send({t});
  for (int i = 1; i <= kDragSteps; ++i) {
    pump(kFrame);
    t->moveTo({start.x + delta.x * i / kDragSteps, start.y + delta.y * i / kDragSteps}, now());
    send({t});
  }
  // A fling lifts the finger right after the last move; otherwise the finger rests 0.1 s first.
  if (!fling) pump(0.1);
  t->end(now());
  send({t});
  pump();
  return true;
}

bool UITester::drag(const std::shared_ptr<View>& view, Point delta, bool fling) {
  if (!view) return false;
  pump();
  Point p = screenCenterOf(*view);
  if (!reachable(*view, p)) return false;
  // While it animates, the finger would move whatever lies behind it (a scroll view whose inset
  // is being animated does not follow): no drag reaches it then.
  if (isAnimatingAwayTouches(*view)) {
    TWYN_LOG_WARN("{} takes no touches while it animates", view->className());
    return false;
  }
  return dragFrom(p, delta, fling);
}

bool UITester::swipe(const std::shared_ptr<View>& view, uint32_t direction) {
  if (!view) return false;
  pump();
  Point p = screenCenterOf(*view);
  if (!reachable(*view, p)) return false;
  Point d;
  if (direction & SwipeDirection::Right) d.x = 150;
  // When both horizontal flags are set, Left wins; when both vertical flags are set, Up wins.
  if (direction & SwipeDirection::Left) d.x = -150;
  if (direction & SwipeDirection::Down) d.y = 150;
  if (direction & SwipeDirection::Up) d.y = -150;
  // The swipe starts half a stroke before the center and ends half a stroke after it. Right goes
  // from center.x - 75 to center.x + 75 in five moves.
  auto t = std::make_shared<Touch>(Point{p.x - d.x / 2, p.y - d.y / 2}, now());
  Point start = t->screenLocation();
  send({t});
  for (int i = 1; i <= 5; ++i) {
    pump(kFrame);
    t->moveTo({start.x + d.x * i / 5, start.y + d.y * i / 5}, now());
    send({t});
  }
  t->end(now());
  send({t});
  pump();
  return true;
}

bool UITester::pinch(const std::shared_ptr<View>& view, double scale) {
  if (!view) return false;
  pump();
  Point c = screenCenterOf(*view);
  if (!reachable(*view, c)) return false;
  auto a = std::make_shared<Touch>(Point{c.x - 50, c.y}, now());
  auto b = std::make_shared<Touch>(Point{c.x + 50, c.y}, now());
  send({a, b});
  for (int i = 1; i <= kDragSteps; ++i) {
    pump(kFrame);
    // The fingers start 100 apart, and half the gap grows linearly to 50 × scale. A scale of 2
    // ends with the fingers 200 apart.
    double half = 50 * (1 + (scale - 1) * i / kDragSteps);
    a->moveTo({c.x - half, c.y}, now());
    b->moveTo({c.x + half, c.y}, now());
    send({a, b});
  }
  a->end(now());
  b->end(now());
  send({a, b});
  pump();
  return true;
}

// --- Typing

bool UITester::focus(const std::shared_ptr<View>& input) {
  if (auto f = std::dynamic_pointer_cast<TextField>(input)) {
    // Taps only when the input is not already editing; the answer is whether it is editing
    // afterwards.
    if (!f->isEditing()) tap(f);
    return f->isEditing();
  }
  if (auto t = std::dynamic_pointer_cast<TextView>(input)) {
    if (!t->isEditing()) tap(t);
    return t->isEditing();
  }
  TWYN_LOG_WARN("{} takes no text", input ? input->className() : "nothing");
  return false;
}

bool UITester::enterText(const std::shared_ptr<View>& input, const std::string& text) {
  if (!focus(input)) return false;
  bool changed = false;
  if (auto f = std::dynamic_pointer_cast<TextField>(input)) {
    // Selecting all the text makes the insert replace the whole content.
    f->setSelectedRange({0, TextRange::utf16Length(f->text())});
    changed = f->insertText(text);
  } else if (auto t = std::dynamic_pointer_cast<TextView>(input)) {
    t->setSelectedRange({0, TextRange::utf16Length(t->text())});
    changed = t->insertText(text);
  }
  pump();
  return changed;
}

int64_t UITester::typeText(const std::shared_ptr<View>& input, const std::string& text) {
  if (!focus(input)) return 0;
  int64_t taken = 0;
  // Each code point is inserted on its own, with a pump after each. A "\n" presses return in a
  // text field and is not counted, while in a text view it is inserted like any character.
  for (auto& c : characters(text)) {
    if (auto f = std::dynamic_pointer_cast<TextField>(input)) {
      if (c == "\n") {
        f->pressReturn();
        continue;
      }
      if (f->insertText(c)) taken++;
    } else if (auto t = std::dynamic_pointer_cast<TextView>(input)) {
      if (t->insertText(c)) taken++;
    }
    pump();
  }
  return taken;
}

bool UITester::deleteBackward(const std::shared_ptr<View>& input) {
  if (!focus(input)) return false;
  bool changed = false;
  if (auto f = std::dynamic_pointer_cast<TextField>(input)) changed = f->deleteBackward();
  // Both casts are tried; a view matches at most one of them.
  if (auto t = std::dynamic_pointer_cast<TextView>(input)) changed = t->deleteBackward();
  pump();
  return changed;
}

bool UITester::pressReturn(const std::shared_ptr<View>& input) {
  if (!focus(input)) return false;
  bool result = false;
  if (auto f = std::dynamic_pointer_cast<TextField>(input)) result = f->pressReturn();
  // A text view has no return action, so return types a line break.
  if (auto t = std::dynamic_pointer_cast<TextView>(input)) result = t->insertText("\n");
  pump();
  return result;
}

// --- Alerts, sheets, menus and wheels

std::shared_ptr<AlertView> UITester::visibleAlert() const {
  auto alerts = AlertView::visibleAlerts();
  // The last alert that visibleAlerts lists is taken.
  return alerts.empty() ? nullptr : alerts.back();
}

bool UITester::tapAlertButton(const std::string& title) {
  auto alert = visibleAlert();
  if (!alert) {
    TWYN_LOG_WARN("no alert shows");
    return false;
  }
  // Only direct subviews that are buttons with exactly this title are tried.
  for (auto& v : alert->subviews()) {
    auto b = std::dynamic_pointer_cast<Button>(v);
    if (b && b->currentTitle() == title) return tap(b);
  }
  TWYN_LOG_WARN("the alert has no button \"{}\"", title);
  return false;
}

std::shared_ptr<ActionSheet> UITester::visibleActionSheet() const {
  auto sheets = ActionSheet::visibleActionSheets();
  return sheets.empty() ? nullptr : sheets.back();
}

bool UITester::tapActionSheetButton(const std::string& title) {
  auto sheet = visibleActionSheet();
  if (!sheet) {
    TWYN_LOG_WARN("no action sheet shows");
    return false;
  }
  for (auto& v : sheet->subviews()) {
    auto b = std::dynamic_pointer_cast<Button>(v);
    if (b && b->currentTitle() == title) return tap(b);
  }
  TWYN_LOG_WARN("the action sheet has no button \"{}\"", title);
  return false;
}

bool UITester::tapMenuItem(const std::string& title) {
  if (!MenuController::sharedMenuController()->isMenuVisible()) {
    TWYN_LOG_WARN("no menu shows");
    return false;
  }
  auto item = find([&](View& v) {
    auto* b = dynamic_cast<Button*>(&v);
    // Menu items are looked for among buttons in windows at status-bar level.
    return b && b->currentTitle() == title && b->window() && b->window()->windowLevel() == Window::kLevelStatusBar;
  });
  return item && tap(item);
}

bool UITester::pickRow(const std::shared_ptr<PickerView>& picker, int64_t row, int64_t component) {
  if (!picker || !isShown(*picker)) return false;
  if (row < 0 || row >= picker->numberOfRowsInComponent(component)) return false;
  // The picker is spun directly rather than dragged; only the row is checked against the
  // component's row count.
  picker->spinToRow(row, component);
  pump();
  return true;
}

std::string UITester::dump() const {
  std::string out;
  // Joins the recursive description of every visible window.
  for (auto& w : Window::visibleWindows()) out += w->recursiveDescription();
  return out;
}

}  // namespace platform
