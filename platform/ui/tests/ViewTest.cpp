/*
 * Exercises View's geometry, hierarchy, move callbacks, autoresizing, deferred layout, hit testing
 * and text dump on small hand-built trees of shared View pointers. Geometry tests derive the frame
 * from centre, bounds size and transform, then convert points across nested offsets, bounds
 * origins and scales. Layout tests call RunLoop::main()->drain() to see when queued layout passes
 * actually run. Subview orders and results are compared by pointer identity.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/UITester.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Counts layoutSubviews calls without laying anything out, so a test sees exactly how many passes
// ran.
class LayoutCounter : public View {
 public:
  using View::View;
  void layoutSubviews() override { layouts++; }
  int layouts = 0;
};

// Logs each superview and window callback in call order, naming a null target differently so adds
// and removals can be told apart.
class Recorder : public View {
 public:
  using View::View;
  void willMoveToSuperview(View* s) override { log.push_back(s ? "willMoveTo" : "willMoveToNull"); }
  void didMoveToSuperview() override { log.push_back("didMove"); }
  void willMoveToWindow(Window* w) override { log.push_back(w ? "willMoveToWindow" : "willLeaveWindow"); }
  void didMoveToWindow() override { log.push_back("didMoveToWindow"); }
  std::vector<std::string> log;
};

}  // namespace

// Frame (10, 20, 100, 50) gives centre (10 + 50, 20 + 25) = (60, 45). Moving that centre to (100,
// 100) puts the origin at (100 - 50, 100 - 25) = (50, 75).
TEST(ViewGeometry, FrameBoundsCentreAndTransformAgree) {
  auto v = std::make_shared<View>(Rect(10, 20, 100, 50));
  EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
  EXPECT_EQ(v->center(), (Point{60, 45}));

  v->setCenter({100, 100});
  EXPECT_EQ(v->frame(), Rect(50, 75, 100, 50));

  // A transform turns the frame into the bounding box of the transformed bounds around the centre.
  v->setTransform(AffineTransform::scale(2, 2));
  // Doubling 100 × 50 about centre (100, 100) gives 200 × 100, whose origin is (100 - 100, 100 -
  // 50) = (0, 50).
  EXPECT_EQ(v->frame(), Rect(0, 50, 200, 100));
  EXPECT_EQ(v->bounds().size, (Size{100, 50}));
  v->setTransform(AffineTransform::rotation(M_PI / 2));
  Rect turned = v->frame();
  // A quarter turn swaps width and height. cos(π/2) is not exactly zero in floating point, so only
  // near-equality is checked.
  EXPECT_NEAR(turned.width(), 50, 1e-9);
  EXPECT_NEAR(turned.height(), 100, 1e-9);

  // Setting the frame of a scaled view keeps the scale.
  v->setTransform(AffineTransform::scale(2, 2));
  // The requested 40 × 20 is divided by the scale of 2, so the bounds become 20 × 10 and the frame
  // reads back exactly as set.
  v->setFrame(Rect(0, 0, 40, 20));
  EXPECT_EQ(v->bounds().size, (Size{20, 10}));
  EXPECT_EQ(v->frame(), Rect(0, 0, 40, 20));
}

TEST(ViewGeometry, PointsConvertThroughOffsetsTransformsAndBoundsOrigins) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto outer = std::make_shared<View>(Rect(10, 20, 200, 200));
  auto inner = std::make_shared<View>(Rect(30, 40, 50, 50));
  window->addSubview(outer);
  outer->addSubview(inner);
  // inner sits at (30, 40) in outer, which sits at (10, 20), so inner's origin is (40, 60) on
  // screen. A null view means window coordinates.
  EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (Point{40, 60}));
  EXPECT_EQ(inner->convertPointFromView({40, 60}, nullptr), (Point{0, 0}));
  // Converting from outer into inner subtracts inner's origin: (5 - 30, 5 - 40).
  EXPECT_EQ(outer->convertPointToView({5, 5}, inner.get()), (Point{-25, -35}));

  // Scrolling (a bounds origin) moves the content the other way.
  outer->setBounds(Rect(0, 100, 200, 200));
  // inner's origin (30, 40) in outer's bounds lands at (30, 40 - 100) in outer's frame space, then
  // at (10 + 30, 20 - 60) = (40, -40) in the window.
  EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (Point{40, -40}));

  // A scaled view: its points are twice as far apart on screen, around its centre.
  outer->setBounds(Rect(0, 0, 200, 200));
  inner->setTransform(AffineTransform::scale(2, 2));
  // inner's centre is (55, 65) in outer and (65, 85) on screen. Bounds point (25, 25) is that
  // centre, and (0, 0) lies 25 up-left of it, doubled to 50, giving (15, 35).
  EXPECT_EQ(inner->convertPointToView({25, 25}, nullptr), (Point{65, 85}));
  EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (Point{15, 35}));
  // The converted rectangle is the doubled 50 × 50 bounds starting at the (15, 35) just computed.
  EXPECT_EQ(inner->convertRectToView(Rect(0, 0, 50, 50), nullptr), Rect(15, 35, 100, 100));
}

TEST(ViewHierarchy, SubviewsKeepTheirOrderAndMoveBetweenParents) {
  auto a = std::make_shared<View>();
  auto b = std::make_shared<View>();
  auto s1 = std::make_shared<View>();
  auto s2 = std::make_shared<View>();
  auto s3 = std::make_shared<View>();
  a->addSubview(s1);
  a->addSubview(s2);
  // Index 0 is the back, so s3 goes behind s1 and s2.
  a->insertSubviewAtIndex(s3, 0);
  EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>>{s3, s1, s2}));
  // Front moves s3 to the end (s1, s2, s3), then back moves s2 to the start (s2, s1, s3).
  a->bringSubviewToFront(s3);
  EXPECT_EQ(a->subviews().back(), s3);
  a->sendSubviewToBack(s2);
  EXPECT_EQ(a->subviews().front(), s2);
  // s2 directly above s1 gives s1, s2, s3. Then s3 directly below s1 gives s3, s1, s2, and
  // swapping indexes 0 and 2 gives s2, s1, s3.
  a->insertSubviewAboveSubview(s2, s1);
  EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>>{s1, s2, s3}));
  a->insertSubviewBelowSubview(s3, s1);
  EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>>{s3, s1, s2}));
  a->exchangeSubviewAtIndex(0, 2);
  EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>>{s2, s1, s3}));

  // Adding to another parent takes the view away from the first.
  b->addSubview(s1);
  // Only s2 and s3 remain in a, and s1 reports b as its parent.
  EXPECT_EQ(a->subviews().size(), 2u);
  EXPECT_EQ(s1->superview(), b);
  s1->removeFromSuperview();
  EXPECT_EQ(s1->superview(), nullptr);
  EXPECT_TRUE(b->subviews().empty());

  // A view never goes inside itself.
  a->addSubview(b);
  // With b already inside a, putting a into b would form a cycle, and b into itself is refused
  // too, so both calls leave the tree unchanged.
  b->addSubview(a);
  b->addSubview(b);
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(b->superview(), a);

  s2->setTag(7);
  // s2 is the view carrying tag 7. An unused tag yields null rather than a default view.
  EXPECT_EQ(a->viewWithTag(7), s2);
  EXPECT_EQ(a->viewWithTag(99), nullptr);
  EXPECT_TRUE(s2->isDescendantOfView(a.get()));
  EXPECT_FALSE(a->isDescendantOfView(s2.get()));
}

TEST(ViewHierarchy, MoveHooksRunInOrderAndTheProcessWideHookSeesEveryMove) {
  int hookCalls = 0;
  // The hook is registered for all Views and runs on every superview change, removal included. It
  // sets exclusive touch after the test clears it, which is why both checks read true.
  View::addWillMoveToSuperviewHook([&](View& v, View*) {
    hookCalls++;
    v.setExclusiveTouch(true);
  });
  auto window = std::make_shared<Window>();
  auto v = std::make_shared<Recorder>();
  v->setExclusiveTouch(false);
  window->addSubview(v);
  EXPECT_TRUE(v->isExclusiveTouch());
  v->setExclusiveTouch(false);
  v->removeFromSuperview();
  // Removal runs the hook too (the view becomes exclusive-touch also then).
  EXPECT_TRUE(v->isExclusiveTouch());
  EXPECT_EQ(hookCalls, 2);
  // For both the add and the removal, the superview callback comes before the window callback, and
  // the two did callbacks follow in the same order. A removal passes null to both will callbacks.
  EXPECT_EQ(v->log, (std::vector<std::string>{"willMoveTo", "willMoveToWindow", "didMove", "didMoveToWindow",
                                              "willMoveToNull", "willLeaveWindow", "didMove", "didMoveToWindow"}));
}

TEST(ViewLayout, AutoresizingSharesTheChangeAmongFlexibleParts) {
  struct Case {
    uint32_t mask;
    Rect expected;
  };
  using A = ViewAutoresizing;
  // Parent 100 x 100 growing to 200 x 150; child at (10, 20, 30, 40).
  std::vector<Case> cases = {
      {A::None, Rect(10, 20, 30, 40)},
      {A::FlexibleWidth | A::FlexibleHeight, Rect(10, 20, 130, 90)},
      {A::FlexibleLeftMargin | A::FlexibleTopMargin, Rect(110, 70, 30, 40)},
      {A::FlexibleRightMargin | A::FlexibleBottomMargin, Rect(10, 20, 30, 40)},
      // Left margin 10 and width 30 share 100 as 1:3; top 20, height 40, bottom 40 share 50 by 20:40:40.
      {A::FlexibleLeftMargin | A::FlexibleWidth, Rect(35, 20, 105, 40)},
      {A::FlexibleTopMargin | A::FlexibleHeight | A::FlexibleBottomMargin, Rect(10, 30, 30, 60)},
  };
  // Each case builds a fresh pair so masks cannot affect one another. Growth is 100 × 50: flexible
  // size gives (30 + 100, 40 + 50), and flexible left and top margins give (10 + 100, 20 + 50).
  for (auto& c : cases) {
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 20, 30, 40));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    // Changing the parent's bounds size is what resizes the child according to its mask.
    parent->setBounds(Rect(0, 0, 200, 150));
    EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
  }
}

TEST(ViewLayout, LayoutRequestsAreServedOnTheNextTurnForViewsInAWindow) {
  auto window = std::make_shared<Window>();
  // Layout is queued on the run loop for views in a visible window, so the window is shown first.
  window->makeKeyAndVisible();
  auto v = std::make_shared<LayoutCounter>(Rect(0, 0, 10, 10));
  window->addSubview(v);
  // Adding the view queues its first layout, and drain runs it.
  RunLoop::main()->drain();
  EXPECT_EQ(v->layouts, 1);
  v->setNeedsLayout();
  v->setNeedsLayout();
  // Nothing runs synchronously, and the two requests collapse into a single pass on the next
  // drain.
  EXPECT_EQ(v->layouts, 1);
  RunLoop::main()->drain();
  EXPECT_EQ(v->layouts, 2);

  // A view outside any window is laid out only when asked.
  auto loose = std::make_shared<LayoutCounter>(Rect(0, 0, 10, 10));
  RunLoop::main()->drain();
  EXPECT_EQ(loose->layouts, 0);
  // A fresh view still needs its first layout, so the first call runs it and the second finds
  // nothing pending. The size change then marks it dirty again.
  loose->layoutIfNeeded();
  EXPECT_EQ(loose->layouts, 1);
  loose->layoutIfNeeded();
  EXPECT_EQ(loose->layouts, 1);
  loose->setFrame(Rect(0, 0, 20, 20));
  loose->layoutIfNeeded();
  EXPECT_EQ(loose->layouts, 2);
}

TEST(ViewHitTest, TheFrontMostTouchableViewUnderThePointWins) {
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto back = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto front = std::make_shared<View>(Rect(50, 0, 50, 100));
  root->addSubview(back);
  root->addSubview(front);
  // front was added later and lies above back. (75, 50) is in both and front wins, (25, 50) is
  // only in back, and (150, 50) is outside root.
  EXPECT_EQ(root->hitTest({75, 50}, nullptr), front);
  EXPECT_EQ(root->hitTest({25, 50}, nullptr), back);
  EXPECT_EQ(root->hitTest({150, 50}, nullptr), nullptr);

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  std::vector<Case> cases = {
      {"hidden", [&] { front->setHidden(true); }},
      {"transparent", [&] { front->setAlpha(0.005); }},
      {"not touchable", [&] { front->setUserInteractionEnabled(false); }},
  };
  // front is reset before each case so each change is tested alone, and each change lets the point
  // fall through to back.
  for (auto& c : cases) {
    front->setHidden(false);
    front->setAlpha(1);
    front->setUserInteractionEnabled(true);
    c.change();
    EXPECT_EQ(root->hitTest({75, 50}, nullptr), back) << c.what;
  }

  // A subview outside its parent's bounds cannot be touched there.
  auto small = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto sticking = std::make_shared<View>(Rect(20, 20, 10, 10));
  small->addSubview(sticking);
  // (25, 25) is inside sticking but outside small's 10 × 10 bounds, and the search never reaches
  // the child.
  EXPECT_EQ(small->hitTest({25, 25}, nullptr), nullptr);
}

TEST(ViewDump, OneLinePerViewWithTextStateAndDepth) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  auto label = std::make_shared<Label>(Rect(10, 20.5, 100, 21));
  label->setText("你好\nworld");
  label->setTag(3);
  label->setAlpha(0.5);
  auto hidden = std::make_shared<View>(Rect(0, 0, 1, 1));
  hidden->setHidden(true);
  root->addSubview(label);
  root->addSubview(hidden);
  // Depth is shown as two spaces per level. The newline is escaped, 20.5 keeps its fraction while
  // whole numbers print bare, and alpha, tag and hidden appear only when they differ from 1, 0 and
  // shown.
  EXPECT_EQ(root->recursiveDescription(),
            "View (0, 0, 320, 480)\n"
            "  Label (10, 20.5, 100, 21) text=\"你好\\nworld\" alpha=0.5 tag=3\n"
            "  View (0, 0, 1, 1) hidden\n");
}
