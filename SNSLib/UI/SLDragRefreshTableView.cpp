/*
 * Adds pull-to-refresh to a table. The table installs SLTableDelegateProxy as its platform
 * delegate. The proxy moves the header's state from pulling to release to loading from scroll
 * events, then forwards every call to the real delegate set by the owner. When the finger lifts
 * past the threshold in release, the proxy sets loading and animates the top inset to the loading
 * band. Once deceleration ends, it asks an owner that implements SLDragRefreshTableDelegate for an
 * update. The owner ends loading with setLoadCompleted. autoDragToRefresh reaches loading without
 * a drag.
 */
#include "SNSLib/UI/SLDragRefreshTableView.h"

#include <algorithm>

using platform::EdgeInsets;
using platform::IndexPath;
using platform::ScrollView;
using platform::TableView;

// ---- the proxy

void SLTableDelegateProxy::scrollViewDidScroll(ScrollView& scrollView) {
  // table_ is the table that created this proxy in its constructor.
  auto& table = *table_;
  double y = scrollView.contentOffset().y;
  if (table.headerState() == SLTableHeaderDragRefreshView::kStateLoading) {
    // While loading, the inset follows the pull, capped at the loading band. For example, y = -30
    // gives a top of 30, a pull far past the band gives kLoadingInset, and scrolling into the rows
    // (y > 0) gives 0.
    double top = std::min(std::max(-y, 0.0), SLDragRefreshTableView::kLoadingInset);
    scrollView.setContentInset(EdgeInsets{top, 0, 0, 0});
  } else if (scrollView.isDragging()) {
    int32_t state = table.headerState();
    // Past -kPullThreshold, pulling becomes release. Back between -kPullThreshold and 0, release
    // returns to pulling. At y >= 0 the state is left as it is.
    if (state == SLTableHeaderDragRefreshView::kStatePulling && y < -SLDragRefreshTableView::kPullThreshold) {
      table.setHeaderState(SLTableHeaderDragRefreshView::kStateRelease);
    } else if (state == SLTableHeaderDragRefreshView::kStateRelease && y > -SLDragRefreshTableView::kPullThreshold &&
               y < 0) {
      table.setHeaderState(SLTableHeaderDragRefreshView::kStatePulling);
    }
    // Outside loading, a drag resets any leftover top inset to 0.
    if (scrollView.contentInset().top != 0) scrollView.setContentInset(EdgeInsets{0, 0, 0, 0});
  }
  // The real delegate gets every scroll, after the header has been handled.
  if (auto d = realDelegate()) d->scrollViewDidScroll(scrollView);
}

void SLTableDelegateProxy::scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) {
  auto& table = *table_;
  double y = scrollView.contentOffset().y;
  // Both conditions must hold: the finger lifts past the threshold, and the header is already in
  // release.
  if (y <= -SLDragRefreshTableView::kPullThreshold &&
      table.headerState() == SLTableHeaderDragRefreshView::kStateRelease) {
    // The update request waits for scrollViewDidEndDecelerating.
    hasRequestedRefresh_ = true;
    table.setHeaderState(SLTableHeaderDragRefreshView::kStateLoading);
    table.animateTopInset(SLDragRefreshTableView::kLoadingInset, SLDragRefreshTableView::kInsetDuration);
  }
  if (auto d = realDelegate()) d->scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
}

void SLTableDelegateProxy::scrollViewDidEndDecelerating(ScrollView& scrollView) {
  if (hasRequestedRefresh_) {
    // The flag is cleared only when the owner implements SLDragRefreshTableDelegate. Otherwise it
    // stays set and is checked again at the next end of deceleration.
    if (auto owner = std::dynamic_pointer_cast<SLDragRefreshTableDelegate>(realDelegate())) {
      owner->dragRefreshTableViewRequestUpdate(*table_, table_->lastUpdateTime());
      hasRequestedRefresh_ = false;
    }
  }
  if (auto d = realDelegate()) d->scrollViewDidEndDecelerating(scrollView);
}

// FORWARD_OR returns the fallback when no real delegate is set or it has expired. FORWARD_VOID
// does nothing then.
#define FORWARD_VOID(call) \
  if (auto d = realDelegate()) d->call
#define FORWARD_OR(call, fallback)             \
  if (auto d = realDelegate()) return d->call; \
  return fallback

void SLTableDelegateProxy::scrollViewWillBeginDragging(ScrollView& s) {
  FORWARD_VOID(scrollViewWillBeginDragging(s));
}
void SLTableDelegateProxy::scrollViewWillBeginDecelerating(ScrollView& s) {
  FORWARD_VOID(scrollViewWillBeginDecelerating(s));
}
void SLTableDelegateProxy::scrollViewDidEndScrollingAnimation(ScrollView& s) {
  FORWARD_VOID(scrollViewDidEndScrollingAnimation(s));
}
std::shared_ptr<platform::View> SLTableDelegateProxy::viewForZoomingInScrollView(ScrollView& s) {
  FORWARD_OR(viewForZoomingInScrollView(s), nullptr);
}
void SLTableDelegateProxy::scrollViewWillBeginZoomingWithView(ScrollView& s, platform::View* v) {
  FORWARD_VOID(scrollViewWillBeginZoomingWithView(s, v));
}
void SLTableDelegateProxy::scrollViewDidZoom(ScrollView& s) {
  FORWARD_VOID(scrollViewDidZoom(s));
}
void SLTableDelegateProxy::scrollViewDidEndZoomingWithViewAtScale(ScrollView& s, platform::View* v, double scale) {
  FORWARD_VOID(scrollViewDidEndZoomingWithViewAtScale(s, v, scale));
}
bool SLTableDelegateProxy::scrollViewShouldScrollToTop(ScrollView& s) {
  FORWARD_OR(scrollViewShouldScrollToTop(s), true);
}
void SLTableDelegateProxy::scrollViewDidScrollToTop(ScrollView& s) {
  FORWARD_VOID(scrollViewDidScrollToTop(s));
}
std::optional<double> SLTableDelegateProxy::tableViewHeightForRowAtIndexPath(TableView& t, const IndexPath& p) {
  FORWARD_OR(tableViewHeightForRowAtIndexPath(t, p), std::nullopt);
}
std::optional<double> SLTableDelegateProxy::tableViewHeightForHeaderInSection(TableView& t, int64_t section) {
  FORWARD_OR(tableViewHeightForHeaderInSection(t, section), std::nullopt);
}
std::optional<double> SLTableDelegateProxy::tableViewHeightForFooterInSection(TableView& t, int64_t section) {
  FORWARD_OR(tableViewHeightForFooterInSection(t, section), std::nullopt);
}
std::shared_ptr<platform::View> SLTableDelegateProxy::tableViewViewForHeaderInSection(TableView& t, int64_t section) {
  FORWARD_OR(tableViewViewForHeaderInSection(t, section), nullptr);
}
std::shared_ptr<platform::View> SLTableDelegateProxy::tableViewViewForFooterInSection(TableView& t, int64_t section) {
  FORWARD_OR(tableViewViewForFooterInSection(t, section), nullptr);
}
void SLTableDelegateProxy::tableViewWillDisplayCellForRowAtIndexPath(TableView& t, platform::TableViewCell& c,
                                                                     const IndexPath& p) {
  FORWARD_VOID(tableViewWillDisplayCellForRowAtIndexPath(t, c, p));
}
std::optional<IndexPath> SLTableDelegateProxy::tableViewWillSelectRowAtIndexPath(TableView& t, const IndexPath& p) {
  // Without a real delegate, the proposed path is kept, so the selection goes ahead.
  FORWARD_OR(tableViewWillSelectRowAtIndexPath(t, p), p);
}
void SLTableDelegateProxy::tableViewDidSelectRowAtIndexPath(TableView& t, const IndexPath& p) {
  FORWARD_VOID(tableViewDidSelectRowAtIndexPath(t, p));
}
std::optional<IndexPath> SLTableDelegateProxy::tableViewWillDeselectRowAtIndexPath(TableView& t, const IndexPath& p) {
  FORWARD_OR(tableViewWillDeselectRowAtIndexPath(t, p), p);
}
void SLTableDelegateProxy::tableViewDidDeselectRowAtIndexPath(TableView& t, const IndexPath& p) {
  FORWARD_VOID(tableViewDidDeselectRowAtIndexPath(t, p));
}
platform::TableViewCellEditingStyle SLTableDelegateProxy::tableViewEditingStyleForRowAtIndexPath(TableView& t,
                                                                                                 const IndexPath& p) {
  // Without a real delegate, rows use the delete editing style.
  FORWARD_OR(tableViewEditingStyleForRowAtIndexPath(t, p), platform::TableViewCellEditingStyle::Delete);
}
std::optional<std::string> SLTableDelegateProxy::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    TableView& t, const IndexPath& p) {
  FORWARD_OR(tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(t, p), std::nullopt);
}
void SLTableDelegateProxy::tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& t, const IndexPath& p) {
  FORWARD_VOID(tableViewAccessoryButtonTappedForRowWithIndexPath(t, p));
}

#undef FORWARD_VOID
#undef FORWARD_OR

// ---- the table

SLDragRefreshTableView::SLDragRefreshTableView(const platform::Rect& frame, platform::TableViewStyle style)
    : TableView(frame, style), delegateProxy_(std::make_shared<SLTableDelegateProxy>(this)) {}

// The proxy stays the platform delegate and holds the owner's delegate. After
// setCompleteDelegateNull there is no proxy, so this does nothing.
void SLDragRefreshTableView::setDelegate(std::weak_ptr<platform::TableViewDelegate> d) {
  if (!delegateProxy_) return;
  delegateProxy_->setRealDelegate(std::move(d));
  TableView::setDelegate(delegateProxy_);
}

// This returns the owner's delegate and not the proxy, so a caller sees what it set.
std::shared_ptr<platform::TableViewDelegate> SLDragRefreshTableView::delegate() const {
  return delegateProxy_ ? delegateProxy_->realDelegate() : nullptr;
}

// This detaches the platform delegate and drops the proxy. From then on, scroll events no longer
// drive the header.
void SLDragRefreshTableView::setCompleteDelegateNull() {
  TableView::setDelegate(std::weak_ptr<platform::TableViewDelegate>());
  delegateProxy_.reset();
}

void SLDragRefreshTableView::setHeaderDragRefreshView(std::shared_ptr<SLTableHeaderDragRefreshView> header) {
  header_ = std::move(header);
  // The header is placed on the next layout pass.
  setNeedsLayout();
}

void SLDragRefreshTableView::layoutSubviews() {
  TableView::layoutSubviews();
  if (isInitialized_ || !header_) return;
  double h = header_->frame().size.height;
  header_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth);
  // The header sits above the content at y = -h, so it shows only when the table is pulled down.
  // For example, h 60 gives a frame starting at y -60.
  header_->setFrame(platform::Rect{0, -h, bounds().size.width, h});
  addSubview(header_);
  isInitialized_ = true;
}

void SLDragRefreshTableView::animateTopInset(double top, double duration, std::function<void(bool)> completion) {
  // The animation holds a weak pointer, so a pending animation does not keep the table alive.
  std::weak_ptr<platform::View> weak = shared();
  platform::View::animateWithDuration(
      duration,
      [weak, top] {
        if (auto self = std::static_pointer_cast<SLDragRefreshTableView>(weak.lock())) {
          self->setContentInset(EdgeInsets{top, 0, 0, 0});
        }
      },
      std::move(completion));
}

void SLDragRefreshTableView::setLoadCompleted() {
  // Only a table in loading is changed; a call in any other state is ignored.
  if (headerState() != SLTableHeaderDragRefreshView::kStateLoading) return;
  setHeaderState(SLTableHeaderDragRefreshView::kStatePulling);
  animateTopInset(0, kInsetDuration);
  // A table resting in the loading band goes back up with the band, as the platform's own scroll
  // views settle when their inset shrinks; one still under the finger is left to it.
  if (!isTracking() && !isDecelerating() && contentOffset().y < 0) {
    std::weak_ptr<platform::View> weak = shared();
    platform::View::animateWithDuration(kInsetDuration, [weak] {
      if (auto self = std::static_pointer_cast<SLDragRefreshTableView>(weak.lock())) {
        self->setContentOffset({self->contentOffset().x, 0});
      }
    });
  }
  // This time is passed to the owner with the next update request.
  lastUpdateTime_ = platform::Date::now();
}

void SLDragRefreshTableView::requestUpdate() {
  if (auto owner = std::dynamic_pointer_cast<SLDragRefreshTableDelegate>(delegate())) {
    owner->dragRefreshTableViewRequestUpdate(*this, lastUpdateTime_);
  }
}

void SLDragRefreshTableView::autoDragToRefresh() {
  setHeaderState(SLTableHeaderDragRefreshView::kStatePulling);
  std::weak_ptr<platform::View> weak = shared();
  // The inset animates to the pull threshold, and the completion then moves the header from
  // pulling straight to loading and asks the owner for an update. The completion's flag is not
  // read.
  animateTopInset(kPullThreshold, kAutoRefreshDuration, [weak](bool) {
    auto self = std::static_pointer_cast<SLDragRefreshTableView>(weak.lock());
    if (!self) return;
    self->setHeaderState(SLTableHeaderDragRefreshView::kStateLoading);
    self->requestUpdate();
  });
}

void SLDragRefreshTableView::reloadDataWithCompletion(const std::function<void()>& completion) {
  reloadData();
  // The completion runs right after reloadData returns, on the same call.
  if (completion) completion();
}
