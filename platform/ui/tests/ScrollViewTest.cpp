/*
 * Checks how a scroll view moves under the tester's drags, flicks and pinches and under code, and
 * what its delegate hears. ScrollLog records each delegate call by name and each reported vertical
 * offset. It can also change the top inset when a drag ends far enough above the top, as a
 * pull-to-refresh owner would. The fixture puts a 320 by 400 scroll view with that delegate into
 * the tester's window; each test sets a content size, acts, and pumps the clock so bounces,
 * decelerations and animations finish.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/ScrollView.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Logs the delegate calls; optionally behaves like a pull-to-refresh owner.
class ScrollLog : public ScrollViewDelegate {
 public:
  void scrollViewDidScroll(ScrollView& s) override { offsets.push_back(s.contentOffset().y); }
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView& s, bool decelerate) override {
    calls.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    // When pull-to-refresh is on and the drag ends 65 or more points above the top, the top inset
    // becomes 60; the settle that follows then aims at -60 instead of 0.
    if (pullToRefresh && s.contentOffset().y <= -65) s.setContentInset({60, 0, 0, 0});
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
  // The view returned here is what a pinch scales; with null a pinch reports no zoom end, as the
  // last zoom test checks.
  std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomed; }
  void scrollViewDidEndZoomingWithViewAtScale(ScrollView&, View*, double scale) override {
    calls.push_back("didEndZooming");
    endScale = scale;
  }
  std::vector<std::string> calls;
  std::vector<double> offsets;
  bool pullToRefresh = false;
  std::shared_ptr<View> zoomed;
  double endScale = 0;
};

struct ScrollViewFixture {
  UITester t;
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
  std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
  ScrollViewFixture() {
    scroll->setDelegate(log);
    t.window()->addSubview(scroll);
  }
};

}  // namespace

// A plain drag inside the content moves the offset point for point and ends without decelerating.
// Content 1000 high in a 400-high frame allows offsets from 0 to 600; a drag of +300 from 200 ends
// at -100, above the top, and the bounce brings it back to 0 within 0.5 s.
TEST(ScrollViewDrag, ContentFollowsTheFingerAndSettlesInsideTheContent) {
  ScrollViewFixture f;
  f.scroll->setContentSize({320, 1000});
  f.t.drag(f.scroll, {0, -200});
  EXPECT_EQ(f.scroll->contentOffset(), (Point{0, 200}));
  EXPECT_EQ(f.log->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging"}));
  EXPECT_FALSE(f.scroll->isDragging());

  // Pulled past the top, it bounces back over half a second.
  f.log->calls.clear();
  f.t.drag(f.scroll, {0, 300});
  EXPECT_EQ(f.scroll->contentOffset().y, -100);
  EXPECT_TRUE(f.scroll->isDecelerating());
  f.t.pump(0.5);
  EXPECT_EQ(f.scroll->contentOffset().y, 0);
  EXPECT_EQ(f.log->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging decelerate",
                                                    "willBeginDecelerating", "didEndDecelerating"}));

  // A flick carries on against the finger, never beyond the end.
  f.t.drag(f.scroll, {0, -100}, true);
  f.t.pump(0.5);
  EXPECT_GT(f.scroll->contentOffset().y, 100);
  // A flick of 300 from beyond 100 would carry past 600, the largest offset, so it stops there.
  f.t.drag(f.scroll, {0, -300}, true);
  f.t.pump(0.5);
  EXPECT_EQ(f.scroll->contentOffset().y, 600);

  // Without bouncing the content stops at its edges; a view that cannot scroll does not move.
  f.scroll->setBounces(false);
  f.t.drag(f.scroll, {0, -300});
  EXPECT_EQ(f.scroll->contentOffset().y, 600);
  // Content 100 high in a 400-high frame leaves no room to scroll, so a drag leaves the offset at
  // 0.
  f.scroll->setContentSize({320, 100});
  f.scroll->setContentOffset({0, 0});
  f.t.drag(f.scroll, {0, -100});
  EXPECT_EQ(f.scroll->contentOffset().y, 0);
}

TEST(ScrollViewDrag, InsetsChangedWhileReleasingDecideWhereItSettles) {
  // The pull-to-refresh table: released at -70 it settles at -60 with the header showing, and its
  // owner is asked once the bounce has settled.
  ScrollViewFixture f;
  f.scroll->setContentSize({320, 1000});
  f.scroll->setAlwaysBounceVertical(true);
  f.log->pullToRefresh = true;
  f.t.drag(f.scroll, {0, 70});
  // The inset was set from the drag-end callback, while the offset still shows the release point
  // of -70.
  EXPECT_EQ(f.scroll->contentInset().top, 60);
  EXPECT_EQ(f.scroll->contentOffset().y, -70);
  f.t.pump(0.5);
  EXPECT_EQ(f.scroll->contentOffset().y, -60);
  EXPECT_EQ(f.log->calls.back(), "didEndDecelerating");
  // Every move was told.
  EXPECT_EQ(f.log->offsets.front(), -14);  // the drag began after 10 points, at the second step of 7
  EXPECT_EQ(f.log->offsets.back(), -60);
}

// Pages are 320 wide. A slow drag of 100 is under half a page and snaps back; 200 is over half and
// moves to page 1. A flick turns one page even for 60 points, in either direction, and stops at
// the fourth page.
TEST(ScrollViewPaging, ReleaseSnapsToTheNearestPageAndAFlickTurnsIt) {
  ScrollViewFixture f;
  f.scroll->setFrame(Rect(0, 0, 320, 460));
  f.scroll->setContentSize({320 * 4, 460});
  f.scroll->setPagingEnabled(true);
  auto page = [&] { return f.scroll->contentOffset().x / 320; };
  f.t.drag(f.scroll, {-100, 0});
  f.t.pump(0.5);
  EXPECT_EQ(page(), 0);
  f.t.drag(f.scroll, {-200, 0});
  f.t.pump(0.5);
  EXPECT_EQ(page(), 1);
  f.t.drag(f.scroll, {-60, 0}, true);
  f.t.pump(0.5);
  EXPECT_EQ(page(), 2);
  f.t.drag(f.scroll, {-60, 0}, true);
  f.t.pump(0.5);
  f.t.drag(f.scroll, {-60, 0}, true);
  f.t.pump(0.5);
  EXPECT_EQ(page(), 3);  // never past the last page
  f.t.drag(f.scroll, {60, 0}, true);
  f.t.pump(0.5);
  EXPECT_EQ(page(), 2);
}

// The scale is kept within 1 to 3: pinching by 5 ends at 3, and setting 0.2 in code ends at 1. At
// scale 2 the content width doubles from 320 to 640 while the photo keeps its origin.
TEST(ScrollViewZoom, PinchZoomsTheDelegatesViewWithinTheScaleRange) {
  ScrollViewFixture f;
  auto photo = std::make_shared<View>(Rect(0, 0, 320, 400));
  f.scroll->addSubview(photo);
  f.scroll->setContentSize({320, 400});
  f.log->zoomed = photo;
  f.scroll->setMinimumZoomScale(1);
  f.scroll->setMaximumZoomScale(3);
  f.t.pinch(f.scroll, 2);
  EXPECT_NEAR(f.scroll->zoomScale(), 2, 1e-9);
  EXPECT_NEAR(f.log->endScale, 2, 1e-9);
  EXPECT_NEAR(f.scroll->contentSize().width, 640, 1e-9);
  EXPECT_EQ(photo->frame().origin, (Point{0, 0}));
  f.t.pinch(f.scroll, 5);
  EXPECT_NEAR(f.scroll->zoomScale(), 3, 1e-9);
  f.scroll->setZoomScale(0.2);
  EXPECT_NEAR(f.scroll->zoomScale(), 1, 1e-9);

  // Without a zooming view a pinch does nothing.
  f.log->zoomed = nullptr;
  f.log->calls.clear();
  f.t.pinch(f.scroll, 2);
  EXPECT_TRUE(std::find(f.log->calls.begin(), f.log->calls.end(), "didEndZooming") == f.log->calls.end());
}

// An animated offset change sets the model value at once and reports didEndScrollingAnimation only
// after 0.3 s. scrollRectToVisible moves as little as it can: a rect ending at 950 in a 400-high
// view gives 950 - 400 = 550, and a rect starting at 10, above the view, puts its top at 10.
TEST(ScrollViewCode, OffsetsSetInCodeAndVisibleRectangles) {
  ScrollViewFixture f;
  f.scroll->setContentSize({320, 1000});
  f.scroll->setContentOffset({0, 300}, true);
  EXPECT_EQ(f.scroll->contentOffset().y, 300);
  EXPECT_TRUE(f.log->calls.empty());
  f.t.pump(0.3);
  EXPECT_EQ(f.log->calls, (std::vector<std::string>{"didEndScrollingAnimation"}));
  f.scroll->scrollRectToVisible(Rect(0, 900, 10, 50), false);
  EXPECT_EQ(f.scroll->contentOffset().y, 550);
  f.scroll->scrollRectToVisible(Rect(0, 10, 10, 10), false);
  EXPECT_EQ(f.scroll->contentOffset().y, 10);
  EXPECT_TRUE(f.scroll->scrollToTop());
  EXPECT_EQ(f.scroll->contentOffset().y, 0);
}

// Setting the inset inside an animation block changes contentInset and the minimum offset at once,
// while the layer's presentation value moves between 0 and the target. The completion runs once,
// with true, exactly when the full duration has been pumped, not 0.01 s earlier.
TEST(ScrollViewAnimation, InsetChangesInABlockMoveOnTheClockAndCompleteAtTheirEnd) {
  struct Case {
    double duration;
    EdgeInsets to;
  };
  // The pull-to-refresh table's inset animations: 0.2 s to 60 (and back), 0.8 s to 65.
  for (auto [duration, to] : {Case{0.2, {60, 0, 0, 0}}, Case{0.8, {65, 0, 0, 0}}}) {
    SCOPED_TRACE(duration);
    ScrollViewFixture f;
    bool finished = false;
    int completions = 0;
    View::animateWithDuration(duration, [&] { f.scroll->setContentInset(to); }, [&](bool done) {
      finished = done;
      completions++;
    });
    // The model value changes at once; what shows moves over the duration.
    EXPECT_EQ(f.scroll->contentInset(), to);
    EXPECT_EQ(f.scroll->minimumContentOffset().y, -to.top);
    f.t.pump(duration / 2);
    auto shown = std::get<EdgeInsets>(*f.scroll->layer()->presentationValue("contentInset"));
    EXPECT_GT(shown.top, 0);
    EXPECT_LT(shown.top, to.top);
    EXPECT_EQ(completions, 0);
    f.t.pump(duration / 2 - 0.01);
    EXPECT_EQ(completions, 0);
    f.t.pump(0.01);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(std::get<EdgeInsets>(*f.scroll->layer()->presentationValue("contentInset")), to);

    // Back to zero the same way.
    View::animateWithDuration(duration, [&] { f.scroll->setContentInset({}); }, [&](bool) { completions++; });
    f.t.pump(duration);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(f.scroll->contentInset(), EdgeInsets{});
  }
}

// An offset set inside the block is reported to the delegate at once and animates for 0.3 s.
// Setting the inset outside a block, then to the same value inside one, adds no animation, yet the
// block's completion still runs on the next pump.
TEST(ScrollViewAnimation, OffsetChangesInABlockAnimateAndChangesOutsideOrUnchangedDoNot) {
  ScrollViewFixture f;
  f.scroll->setContentSize({320, 1000});
  int completions = 0;
  View::animateWithDuration(0.3, [&] { f.scroll->setContentOffset({0, 200}); }, [&](bool) { completions++; });
  EXPECT_EQ(f.scroll->contentOffset().y, 200);
  EXPECT_EQ(f.log->offsets.back(), 200);  // the delegate hears the new offset at once
  f.t.pump(0.15);
  auto shown = std::get<Point>(*f.scroll->layer()->presentationValue("contentOffset"));
  EXPECT_GT(shown.y, 0);
  EXPECT_LT(shown.y, 200);
  EXPECT_EQ(completions, 0);
  f.t.pump(0.15);
  EXPECT_EQ(completions, 1);

  // Outside a block, or to the same inset, nothing animates.
  f.scroll->setContentInset({10, 0, 0, 0});
  View::animateWithDuration(0.3, [&] { f.scroll->setContentInset({10, 0, 0, 0}); }, [&](bool) { completions++; });
  EXPECT_TRUE(f.scroll->layer()->animationKeys().empty());
  f.t.pump();
  EXPECT_EQ(completions, 2);
}
