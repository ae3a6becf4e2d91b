#pragma once
// SLDragRefreshTableView: a table the user pulls down past a threshold to ask its owner for fresh
// data. A proxy between the table and the owner's delegate watches the scroll messages and hands
// every delegate message on. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "SNSLib/UI/SLTableHeaderDragRefreshView.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TableView.h"

class SLDragRefreshTableView;

// The owner's delegate: a table delegate that also answers the refresh request.
class SLDragRefreshTableDelegate : public platform::TableViewDelegate {
 public:
  // The table asks for fresh data; the date is when the last refresh completed (none yet: nothing).
  virtual void dragRefreshTableViewRequestUpdate(SLDragRefreshTableView& table,
                                                 std::optional<platform::Date> lastUpdateTime) = 0;
};

// Stands between the table and the owner's delegate.
class SLTableDelegateProxy : public platform::TableViewDelegate {
 public:
  explicit SLTableDelegateProxy(SLDragRefreshTableView* table) : table_(table) {}

  std::shared_ptr<platform::TableViewDelegate> realDelegate() const { return realDelegate_.lock(); }
  void setRealDelegate(std::weak_ptr<platform::TableViewDelegate> d) { realDelegate_ = std::move(d); }
  bool hasRequestedRefresh() const { return hasRequestedRefresh_; }

  // Watched here, then passed on.
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(platform::ScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  // Passed on as they are.
  void scrollViewWillBeginDragging(platform::ScrollView& s) override;
  void scrollViewWillBeginDecelerating(platform::ScrollView& s) override;
  void scrollViewDidEndScrollingAnimation(platform::ScrollView& s) override;
  std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView& s) override;
  void scrollViewWillBeginZoomingWithView(platform::ScrollView& s, platform::View* v) override;
  void scrollViewDidZoom(platform::ScrollView& s) override;
  void scrollViewDidEndZoomingWithViewAtScale(platform::ScrollView& s, platform::View* v, double scale) override;
  bool scrollViewShouldScrollToTop(platform::ScrollView& s) override;
  void scrollViewDidScrollToTop(platform::ScrollView& s) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& t, const platform::IndexPath& p) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& t, int64_t section) override;
  std::optional<double> tableViewHeightForFooterInSection(platform::TableView& t, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& t, int64_t section) override;
  std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView& t, int64_t section) override;
  void tableViewWillDisplayCellForRowAtIndexPath(platform::TableView& t, platform::TableViewCell& c,
                                                 const platform::IndexPath& p) override;
  std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView& t,
                                                                       const platform::IndexPath& p) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& t, const platform::IndexPath& p) override;
  std::optional<platform::IndexPath> tableViewWillDeselectRowAtIndexPath(platform::TableView& t,
                                                                         const platform::IndexPath& p) override;
  void tableViewDidDeselectRowAtIndexPath(platform::TableView& t, const platform::IndexPath& p) override;
  platform::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(platform::TableView& t,
                                                                             const platform::IndexPath& p) override;
  std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
      platform::TableView& t, const platform::IndexPath& p) override;
  void tableViewAccessoryButtonTappedForRowWithIndexPath(platform::TableView& t, const platform::IndexPath& p) override;

 private:
  SLDragRefreshTableView* table_;  // the table owns the proxy
  std::weak_ptr<platform::TableViewDelegate> realDelegate_;
  bool hasRequestedRefresh_ = false;
};

class SLDragRefreshTableView : public platform::TableView {
 public:
  // Pulled farther than this (points) while dragging: releasing refreshes.
  static constexpr double kPullThreshold = 65;
  // The inset that keeps the header visible while loading.
  static constexpr double kLoadingInset = 60;
  static constexpr double kInsetDuration = 0.2;
  static constexpr double kAutoRefreshDuration = 0.8;

  explicit SLDragRefreshTableView(const platform::Rect& frame = platform::Rect(),
                                  platform::TableViewStyle style = platform::TableViewStyle::Plain);

  // The owner's delegate goes behind the proxy; the proxy is the table's delegate.
  void setDelegate(std::weak_ptr<platform::TableViewDelegate> d);
  std::shared_ptr<platform::TableViewDelegate> delegate() const;
  const std::shared_ptr<SLTableDelegateProxy>& delegateProxy() const { return delegateProxy_; }
  // Drops the proxy (the table then has no delegate).
  void setCompleteDelegateNull();

  const std::shared_ptr<SLTableHeaderDragRefreshView>& headerDragRefreshView() const { return header_; }
  void setHeaderDragRefreshView(std::shared_ptr<SLTableHeaderDragRefreshView> header);
  const std::optional<platform::Date>& lastUpdateTime() const { return lastUpdateTime_; }
  bool isInitialized() const { return isInitialized_; }

  // Ends a refresh: only while loading, back to pulling, inset to zero over 0.2 s, and the time noted.
  void setLoadCompleted();
  // Starts a refresh as if the user had pulled: inset to 65 over 0.8 s, then loading and the owner asked.
  void autoDragToRefresh();
  void reloadDataWithCompletion(const std::function<void()>& completion);

  void layoutSubviews() override;

  // The header's state; 0 without a header.
  int32_t headerState() const { return header_ ? header_->state() : SLTableHeaderDragRefreshView::kStateRelease; }
  void setHeaderState(int32_t state) {
    if (header_) header_->setState(state);
  }
  void animateTopInset(double top, double duration, std::function<void(bool)> completion = nullptr);
  void requestUpdate();

 private:
  std::shared_ptr<SLTableHeaderDragRefreshView> header_;
  std::shared_ptr<SLTableDelegateProxy> delegateProxy_;
  std::optional<platform::Date> lastUpdateTime_;
  bool isInitialized_ = false;
};
