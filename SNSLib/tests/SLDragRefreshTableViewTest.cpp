/*
 * Tests a pull-to-refresh table view by sending simulated touches through the shared application's
 * event dispatch and pumping the tester's run loop between them. Owner serves as both the data
 * source and the outer delegate. It records each refresh request together with the header state
 * and top inset at the moment it is asked. Finger moves one touch in small timed steps. The
 * fixture builds a 320 x 480 table, attaches the owner and a header, and puts it in the tester's
 * window before each test.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "SNSLib/UI/SLDragRefreshTableView.h"
#include "platform/testing/GoldenImage.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Touch.h"
#include "platform/ui/UITester.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

using platform::Point;
using platform::Rect;
using State = SLTableHeaderDragRefreshView;

namespace {

// Serves 20 rows and records what the table reports: each refresh request with its last update
// time, the header state and top inset when asked, drag ends, and the last selected row.
class Owner : public SLDragRefreshTableDelegate, public platform::TableViewDataSource {
 public:
  void dragRefreshTableViewRequestUpdate(SLDragRefreshTableView& table,
                                         std::optional<platform::Date> lastUpdateTime) override {
    requests.push_back(lastUpdateTime);
    stateWhenAsked = table.headerState();
    insetWhenAsked = table.contentInset().top;
  }
  void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView&, bool) override { ++dragEnds; }
  void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& p) override {
    selected = p.row;
  }
  int64_t tableViewNumberOfRowsInSection(platform::TableView&, int64_t) override { return 20; }
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath& p) override {
    auto cell = std::make_shared<platform::TableViewCell>();
    cell->textLabel()->setText("第 " + std::to_string(p.row + 1) + " 条记录");
    return cell;
  }
  std::vector<std::optional<platform::Date>> requests;
  // The -1 starting values show that the table never asked.
  int32_t stateWhenAsked = -1;
  double insetWhenAsked = -1;
  int dragEnds = 0;
  int64_t selected = -1;
};

// One finger on the screen, moved in small steps as a person would.
class Finger {
 public:
  Finger(platform::UITester& tester, Point at) : tester_(tester), at_(at) {
    touch_ = std::make_shared<platform::Touch>(at, now());
    send();
  }
  // Splits dy into ten equal steps, pumping one 1/60 s frame before each. For example, dy = 70
  // moves 7 points per step and ends at from.y + 70.
  void moveBy(double dy) {
    const int steps = 10;
    Point from = at_;
    for (int i = 1; i <= steps; ++i) {
      tester_.pump(1.0 / 60);
      at_ = {from.x, from.y + dy * i / steps};
      touch_->moveTo(at_, now());
      send();
    }
  }
  void lift() {
    tester_.pump(0.1);  // resting: no momentum
    touch_->end(now());
    send();
    tester_.pump();
  }

 private:
  // Touch and event timestamps both come from the wall clock, so each move carries a time later
  // than the one before.
  static double now() { return platform::toSeconds(platform::Clock::now().time_since_epoch()); }
  void send() {
    platform::Event e({touch_}, now());
    platform::Application::sharedApplication()->sendEvent(e);
  }
  platform::UITester& tester_;
  Point at_;
  std::shared_ptr<platform::Touch> touch_;
};

class SLDragRefreshTableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = std::make_shared<SLDragRefreshTableView>(Rect{0, 0, 320, 480});
    owner_ = std::make_shared<Owner>();
    table_->setDataSource(owner_);
    table_->setDelegate(owner_);
    table_->setHeaderDragRefreshView(std::make_shared<SLTableHeaderDragRefreshView>());
    tester_.window()->addSubview(table_);
    tester_.pump();
  }
  // Pulls down from the top by `pull` points (and optionally back by `back`), then lets go.
  void pull(double pull, double back = 0) {
    Finger finger(tester_, {160, 200});
    // slop_ is added so that the content offset, not the finger, travels `pull` points; it stays 0
    // unless a test measures it.
    finger.moveBy(pull + slop_);
    if (back != 0) finger.moveBy(-back);
    // Read before lift, because the table moves on its own once released.
    pulledTo_ = table_->contentOffset().y;
    finger.lift();
  }
  double topInset() const { return table_->contentInset().top; }

  platform::UITester tester_;
  std::shared_ptr<SLDragRefreshTableView> table_;
  std::shared_ptr<Owner> owner_;
  double slop_ = 0;
  double pulledTo_ = 0;
};

}  // namespace

TEST_F(SLDragRefreshTableViewTest, HeaderIsPlacedAboveTheFirstRowOnce) {
  auto header = table_->headerDragRefreshView();
  EXPECT_TRUE(table_->isInitialized());
  EXPECT_EQ(header->superview(), table_);
  // The header sits just above row 0: 65 points tall, from y = -65 to 0, as wide as the table.
  EXPECT_EQ(header->frame(), (Rect{0, -65, 320, 65}));
  EXPECT_EQ(header->state(), State::kStateRelease);
  EXPECT_EQ(header->textLabel()->text(), "松开即可刷新...");
  // The proxy stands in as the table's delegate and hands messages on.
  EXPECT_EQ(table_->delegate(), owner_);
  // The base-class delegate is the proxy, while the derived accessor returns the owner set in
  // SetUp.
  EXPECT_EQ(table_->TableView::delegate(), table_->delegateProxy());
  table_->delegateProxy()->tableViewDidSelectRowAtIndexPath(*table_, platform::IndexPath{0, 3});
  EXPECT_EQ(owner_->selected, 3);
}

TEST_F(SLDragRefreshTableViewTest, PullPastTheThresholdRefreshesOnceAfterDeceleration) {
  // Find how far the pan's slop eats into a pull, so that the pull ends where intended.
  {
    Finger probe(tester_, {160, 200});
    probe.moveBy(30);
    // A 30-point move that leaves the offset at -22 would give a slop_ of 8, so a later pull(70)
    // moves the finger 78 points.
    slop_ = 30 + table_->contentOffset().y;
    probe.moveBy(-30);
    probe.lift();
    tester_.pump(1);
  }
  // The probe's own drag also reached the owner, so the count is restarted.
  owner_->dragEnds = 0;
  pull(70);
  EXPECT_DOUBLE_EQ(pulledTo_, -70);
  EXPECT_EQ(table_->headerState(), State::kStateLoading);
  EXPECT_TRUE(table_->headerDragRefreshView()->loadingIndicator()->isAnimating());
  EXPECT_TRUE(table_->headerDragRefreshView()->arrowImageView()->isHidden());
  EXPECT_EQ(owner_->dragEnds, 1);
  // The request is held back until the inset animation ends, so none is recorded yet.
  EXPECT_TRUE(owner_->requests.empty());  // not at release
  auto inset = table_->layer()->animationForKey("contentInset");
  ASSERT_TRUE(inset);
  EXPECT_DOUBLE_EQ(inset->duration(), 0.2);
  // 0.6 s is longer than the 0.2 s inset animation. The first request carries no previous update
  // time, since no load has completed.
  tester_.pump(0.6);
  ASSERT_EQ(owner_->requests.size(), 1u);
  EXPECT_FALSE(owner_->requests[0].has_value());
  // While loading, the inset holds the table 60 points down, so a resting table shows the loading
  // band.
  EXPECT_EQ(topInset(), 60);
  EXPECT_DOUBLE_EQ(table_->contentOffset().y, -60);  // resting in the loading band
  EXPECT_FALSE(table_->delegateProxy()->hasRequestedRefresh());

  // Completing goes back to pulling, the inset to zero over 0.2 s, the resting table back up with
  // it, and notes the time.
  table_->setLoadCompleted();
  EXPECT_EQ(table_->headerState(), State::kStatePulling);
  EXPECT_EQ(topInset(), 0);
  EXPECT_DOUBLE_EQ(table_->contentOffset().y, 0);
  ASSERT_TRUE(table_->lastUpdateTime().has_value());
  auto done = *table_->lastUpdateTime();
  tester_.pump(1);
  // The load was already completed and the time moved 1 s, so an unchanged time shows this second
  // call did nothing.
  table_->setLoadCompleted();  // not loading: nothing
  EXPECT_EQ(table_->lastUpdateTime()->timeIntervalSince1970(), done.timeIntervalSince1970());

  // The next refresh hands the owner that time.
  pull(70);
  tester_.pump(0.6);
  ASSERT_EQ(owner_->requests.size(), 2u);
  EXPECT_EQ(owner_->requests[1]->timeIntervalSince1970(), done.timeIntervalSince1970());
}

TEST_F(SLDragRefreshTableViewTest, PullingBackBeforeReleaseDoesNotRefresh) {
  // Pulling 90 and going back 50 lets go short of the 65-point header, so the state stays at
  // pulling and no refresh is started.
  pull(90, 50);
  EXPECT_GT(pulledTo_, -65);
  EXPECT_LT(pulledTo_, 0);
  EXPECT_EQ(table_->headerState(), State::kStatePulling);
  EXPECT_EQ(table_->headerDragRefreshView()->textLabel()->text(), "下拉可以刷新...");
  tester_.pump(1);
  EXPECT_TRUE(owner_->requests.empty());
  EXPECT_EQ(topInset(), 0);
}

TEST_F(SLDragRefreshTableViewTest, WhileLoadingTheInsetFollowsTheOffsetUpTo60) {
  table_->autoDragToRefresh();
  tester_.pump(0.8);
  ASSERT_EQ(table_->headerState(), State::kStateLoading);
  struct Case {
    double y, top;
  } cases[] = {{20, 0}, {-30, 30}, {-100, 60}, {-60, 60}, {0, 0}};
  for (auto c : cases) {
    table_->setContentOffset({0, c.y});
    EXPECT_EQ(topInset(), c.top) << c.y;
  }
}

TEST_F(SLDragRefreshTableViewTest, AutoRefreshAsksTheOwnerAfterTheAnimation) {
  table_->autoDragToRefresh();
  EXPECT_EQ(table_->headerState(), State::kStatePulling);
  auto inset = table_->layer()->animationForKey("contentInset");
  ASSERT_TRUE(inset);
  EXPECT_DOUBLE_EQ(inset->duration(), 0.8);
  // 0.79 s and then 0.81 s bracket the 0.8 s animation, showing the request comes only after it
  // ends.
  tester_.pump(0.79);
  EXPECT_TRUE(owner_->requests.empty());
  tester_.pump(0.02);
  ASSERT_EQ(owner_->requests.size(), 1u);
  EXPECT_EQ(owner_->stateWhenAsked, State::kStateLoading);
  // The owner is asked once the state is loading and the inset has reached the full 65-point
  // header height.
  EXPECT_EQ(owner_->insetWhenAsked, 65);
}

TEST_F(SLDragRefreshTableViewTest, ArrowTurnsWithTheState) {
  auto header = table_->headerDragRefreshView();
  header->setState(State::kStatePulling);
  tester_.pump(0.2);
  // a = 1 and b = 0 is the unrotated arrow; the a = -1 checked later means a half turn.
  EXPECT_NEAR(header->arrowImageView()->transform().b, 0, 1e-9);
  EXPECT_NEAR(header->arrowImageView()->transform().a, 1, 1e-9);
  header->setState(State::kStateRelease);
  auto turn = header->arrowImageView()->layer()->animationForKey("transform");
  ASSERT_TRUE(turn);
  EXPECT_DOUBLE_EQ(turn->duration(), 0.18);
  tester_.pump(0.2);
  EXPECT_NEAR(header->arrowImageView()->transform().a, -1, 1e-9);
}

TEST_F(SLDragRefreshTableViewTest, NilDelegateKeepsTheProxy) {
  table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>());
  EXPECT_FALSE(table_->delegate());
  EXPECT_EQ(table_->TableView::delegate(), table_->delegateProxy());
  // Without an owner a release still loads; nobody is asked.
  table_->autoDragToRefresh();
  tester_.pump(1);
  EXPECT_EQ(table_->headerState(), State::kStateLoading);
}

TEST_F(SLDragRefreshTableViewTest, HeaderRenderedInEachState) {
  const char* names[] = {"refresh_header_release.png", "refresh_header_pull.png", "refresh_header_loading.png"};
  // names is indexed by the state value, so this assumes release, pulling and loading are 0, 1 and
  // 2 in that order.
  for (int32_t state : {State::kStateRelease, State::kStatePulling, State::kStateLoading}) {
    auto header = std::make_shared<SLTableHeaderDragRefreshView>();
    header->setState(state);
    tester_.pump(0.2);
    // Each header is rendered at scale 1 after a 0.2 s pump, so the arrow turn has finished before
    // the picture is compared.
    auto picture = platform::ViewRenderer::imageOfView(*header, 1);
    ASSERT_TRUE(picture);
    platform::testing::expectMatchesGolden(*picture,
                                           platform::testing::sourceDir() / "SNSLib/tests/data" / names[state]);
  }
}
