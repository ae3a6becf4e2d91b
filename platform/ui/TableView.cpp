/*
 * Builds a vertical list of sections and rows from a data source and a delegate. queryData reads
 * counts, heights and header/footer views into Section records, and computeLayout stacks them into
 * y positions and the content size. layoutVisibleCells asks for cells only for rows that meet the
 * bounds, returning off-screen cells to a reuse pool keyed by identifier. Loading is lazy: the
 * first layout or query runs reloadData. Updates batched between beginUpdates and endUpdates are
 * checked against the data source's new counts and applied by remapping visible cells and
 * selection, with a full reload when they disagree.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/foundation/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/SwipeGestureRecognizer.h"

namespace platform {

// Grouped tables default to 10-point section headers and footers even without views. The swipe
// recognizer accepts only horizontal strokes, which show the delete confirmation.
TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setAlwaysBounceVertical(true);
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgba(0.85, 0.87, 0.9) : Color::whiteColor());
  if (style == TableViewStyle::Grouped) {
    sectionHeaderHeight_ = 10;
    sectionFooterHeight_ = 10;
  }
  swipe_ = std::make_shared<SwipeGestureRecognizer>();
  swipe_->setDirection(SwipeDirection::Left | SwipeDirection::Right);
  swipe_->addTarget(this, [this](GestureRecognizer& r) { handleSwipe(static_cast<SwipeGestureRecognizer&>(r)); });
  addGestureRecognizer(swipe_);
}

TableView::~TableView() = default;

// Keeps a typed weak delegate for table callbacks and hands the same object to ScrollView, so
// scroll callbacks reach it too.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  delegate_ = d;
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d));
}

// The background view sits at subview index 0, and layoutVisibleCells inserts cells at index 1 so
// they stay above it. Each layout pass resizes it to the current bounds.
void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubviewAtIndex(backgroundView_, 0);
  }
}

// Before the first load nothing is recomputed; the first reloadData picks the header view up
// through computeLayout.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  if (loaded_) {
    computeLayout();
    layoutVisibleCells();
  }
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  if (tableFooterView_) addSubview(tableFooterView_);
  if (loaded_) {
    computeLayout();
    layoutVisibleCells();
  }
}

// --- Data

void TableView::ensureLoaded() {
  // The loading_ check stops a data source that queries the table during reloadData from starting
  // a second reload.
  if (!loaded_ && !loading_) reloadData();
}

void TableView::queryData() {
  auto ds = dataSource();
  auto dg = delegate();
  int64_t count = 0;
  // Without a data source there are no sections. A nullopt count means one section, and negative
  // counts become 0.
  if (ds) count = std::max<int64_t>(0, ds->numberOfSectionsInTableView(*this).value_or(1));
  std::vector<Section> sections(static_cast<size_t>(count));
  for (int64_t s = 0; s < count; ++s) {
    Section& sec = sections[static_cast<size_t>(s)];
    sec.rows = std::max<int64_t>(0, ds->tableViewNumberOfRowsInSection(*this, s));
    for (int64_t r = 0; r < sec.rows; ++r) {
      std::optional<double> h = dg ? dg->tableViewHeightForRowAtIndexPath(*this, IndexPath{s, r}) : std::nullopt;
      // A row gets the delegate's height, or rowHeight_ when there is no delegate or it returns
      // nullopt. Negative heights become 0, and such rows are never shown.
      sec.rowHeights.push_back(std::max(0.0, h.value_or(rowHeight_)));
    }
    auto headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
    auto footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
    sec.headerView = dg ? dg->tableViewViewForHeaderInSection(*this, s) : nullptr;
    // A delegate-supplied view wins over a title, and an empty title produces no header view.
    if (!sec.headerView && headerTitle && !headerTitle->empty()) sec.headerView = makeTitleView(*headerTitle);
    sec.footerView = dg ? dg->tableViewViewForFooterInSection(*this, s) : nullptr;
    if (!sec.footerView && footerTitle && !footerTitle->empty()) sec.footerView = makeTitleView(*footerTitle);
    bool grouped = style_ == TableViewStyle::Grouped;
    // The default height applies only when a view exists or the style is grouped. A plain section
    // without a header view thus takes 0, and a grouped one takes 10. A delegate height still
    // overrides either, clamped to 0 or more.
    double defaultHeader = (sec.headerView || grouped) ? sectionHeaderHeight_ : 0;
    double defaultFooter = (sec.footerView || grouped) ? sectionFooterHeight_ : 0;
    sec.headerHeight = std::max(0.0, (dg ? dg->tableViewHeightForHeaderInSection(*this, s) : std::nullopt).value_or(defaultHeader));
    sec.footerHeight = std::max(0.0, (dg ? dg->tableViewHeightForFooterInSection(*this, s) : std::nullopt).value_or(defaultFooter));
  }
  sections_ = std::move(sections);
}

std::shared_ptr<View> TableView::makeTitleView(const std::string& title) const {
  // The label starts sectionHeaderHeight_ tall, and layoutVisibleCells later resizes it to the
  // section's actual header or footer height.
  auto label = std::make_shared<Label>(Rect(0, 0, bounds().width(), sectionHeaderHeight_));
  label->setText(title);
  label->setFont(Font::boldSystemFont(style_ == TableViewStyle::Grouped ? 17 : 18));
  label->setBackgroundColor(style_ == TableViewStyle::Grouped ? std::optional<Color>() : Color::rgba(0.6, 0.65, 0.7, 0.9));
  return label;
}

// Stacks everything top to bottom. For example, with a 40-point table header, a 10-point section
// header, rows of 44 and 44 and a 10-point footer, the section top is 40 and the row tops are 50
// and 94. The section bottom is 148, and a table footer view starts at 148. Header and footer
// views keep their own heights and are stretched to the table's width.
void TableView::computeLayout() {
  double y = tableHeaderView_ ? tableHeaderView_->bounds().height() : 0;
  for (auto& sec : sections_) {
    sec.top = y;
    y += sec.headerHeight;
    sec.rowTops.resize(sec.rowHeights.size());
    for (size_t r = 0; r < sec.rowHeights.size(); ++r) {
      sec.rowTops[r] = y;
      y += sec.rowHeights[r];
    }
    y += sec.footerHeight;
    sec.bottom = y;
  }
  double width = bounds().width();
  if (tableHeaderView_) tableHeaderView_->setFrame(Rect(0, 0, width, tableHeaderView_->bounds().height()));
  if (tableFooterView_) {
    tableFooterView_->setFrame(Rect(0, y, width, tableFooterView_->bounds().height()));
    y += tableFooterView_->bounds().height();
  }
  setContentSize({width, y});
}

// Cells with an empty reuse identifier are not pooled, so after removal nothing here keeps them.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  cell->hideDeleteConfirmation();
  if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
}

// The pool hands back its most recently stored cell, cleared of selection and highlight before
// prepareForReuse. nullptr means the data source must make a new cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = reusePool_.find(identifier);
  if (it == reusePool_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  cell->setSelected(false);
  cell->setHighlighted(false);
  cell->prepareForReuse();
  return cell;
}

size_t TableView::reusableCellCount(const std::string& identifier) const {
  auto it = reusePool_.find(identifier);
  return it == reusePool_.end() ? 0 : it->second.size();
}

// Every visible cell goes back to the pool, and shown headers, footers, selection, press and
// delete confirmation are dropped, because row paths may mean different rows afterwards. loaded_
// is set before loading_ is cleared, so layoutVisibleCells, which returns unless loaded and not
// loading, fills the screen.
void TableView::reloadData() {
  if (loading_) return;
  auto keep = shared();
  loading_ = true;
  for (auto& [path, cell] : visible_) enqueue(cell);
  visible_.clear();
  for (auto& [s, v] : shownHeaders_) v->removeFromSuperview();
  for (auto& [s, v] : shownFooters_) v->removeFromSuperview();
  shownHeaders_.clear();
  shownFooters_.clear();
  selected_.clear();
  pressed_.reset();
  confirmingDelete_.reset();
  queryData();
  computeLayout();
  loaded_ = true;
  loading_ = false;
  layoutVisibleCells();
}

bool TableView::validPath(const IndexPath& p) const {
  return p.section >= 0 && p.section < static_cast<int64_t>(sections_.size()) && p.row >= 0 &&
         p.row < sections_[static_cast<size_t>(p.section)].rows;
}

void TableView::layoutVisibleCells() {
  if (!loaded_ || loading_) return;
  auto ds = dataSource();
  auto dg = delegate();
  Rect b = bounds();
  double top = b.minY(), bottom = b.maxY(), width = b.width();
  if (backgroundView_) backgroundView_->setFrame(b);

  std::vector<IndexPath> wanted;
  for (int64_t s = 0; s < static_cast<int64_t>(sections_.size()); ++s) {
    const Section& sec = sections_[static_cast<size_t>(s)];
    if (sec.bottom <= top || sec.top >= bottom) continue;
    // upper_bound finds the first row starting below the visible top, and stepping back one gives
    // the row that straddles it. For example, with row tops 50 and 94 and a top of 60, it lands on
    // index 1, so r is 0, and row 0 (50 to 94) is kept because 94 > 60.
    auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), top);
    size_t r = first == sec.rowTops.begin() ? 0 : static_cast<size_t>(first - sec.rowTops.begin()) - 1;
    for (; r < sec.rowTops.size() && sec.rowTops[r] < bottom; ++r) {
      if (sec.rowHeights[r] > 0 && sec.rowTops[r] + sec.rowHeights[r] > top) wanted.push_back(IndexPath{s, static_cast<int64_t>(r)});
    }
  }
  // Rows that left the screen give their cells back for reuse.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (!std::binary_search(wanted.begin(), wanted.end(), it->first)) {
      enqueue(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  // With a background view, new cells go in at index 1 so they stay above it. Headers and footers
  // are added later with addSubview and so lie above the cells.
  size_t cellIndex = backgroundView_ ? 1 : 0;
  for (auto& path : wanted) {
    const Section& sec = sections_[static_cast<size_t>(path.section)];
    Rect frame(0, sec.rowTops[static_cast<size_t>(path.row)], width, sec.rowHeights[static_cast<size_t>(path.row)]);
    auto found = visible_.find(path);
    if (found != visible_.end()) {
      found->second->setFrame(frame);
      continue;
    }
    // Without a data source no new cells are made, but cells already on screen have been
    // repositioned.
    if (!ds) break;
    auto cell = ds->tableViewCellForRowAtIndexPath(*this, path);
    // The row stays empty; the next layout pass asks for it again.
    if (!cell) {
      TWYN_LOG_ERROR("the table's data source gave no cell for row {}", path.description());
      continue;
    }
    cell->setFrame(frame);
    // Selection comes from selected_, because a dequeued cell has its selected flag cleared.
    cell->setSelected(selected_.count(path) > 0);
    cell->setEditing(editing_);
    insertSubviewAtIndex(cell, static_cast<int64_t>(cellIndex));
    visible_[path] = cell;
    if (dg) dg->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, path);
  }
  // Header and footer views of the sections on screen, above the cells.
  auto place = [&](std::map<int64_t, std::shared_ptr<View>>& shown, bool header) {
    std::map<int64_t, std::shared_ptr<View>> now;
    for (int64_t s = 0; s < static_cast<int64_t>(sections_.size()); ++s) {
      const Section& sec = sections_[static_cast<size_t>(s)];
      const auto& v = header ? sec.headerView : sec.footerView;
      double h = header ? sec.headerHeight : sec.footerHeight;
      double y = header ? sec.top : sec.bottom - sec.footerHeight;
      if (!v || h <= 0 || y + h <= top || y >= bottom) continue;
      v->setFrame(Rect(0, y, width, h));
      if (v->superviewPointer() != this) addSubview(v);
      now[s] = v;
    }
    for (auto& [s, v] : shown) {
      if (!now.count(s) || now[s] != v) {
        if (v->superviewPointer() == this) v->removeFromSuperview();
      }
    }
    shown = std::move(now);
  };
  place(shownHeaders_, true);
  place(shownFooters_, false);
}

// The first layout triggers the lazy load. Later, a width change relays the sections because
// content width follows the bounds.
void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_) {
    ensureLoaded();
    return;
  }
  if (std::fabs(contentSize().width - bounds().width()) > 1e-9) computeLayout();
  layoutVisibleCells();
}

// Every offset change, during drags and deceleration too, refreshes which cells are on screen.
void TableView::contentOffsetDidChange() { layoutVisibleCells(); }

int64_t TableView::numberOfSections() {
  ensureLoaded();
  return static_cast<int64_t>(sections_.size());
}

int64_t TableView::numberOfRowsInSection(int64_t section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return 0;
  return sections_[static_cast<size_t>(section)].rows;
}

// --- Updates

void TableView::record(Update update) {
  // An update outside beginUpdates and endUpdates wraps itself in a batch of its own, so it
  // applies at once.
  bool alone = updateDepth_ == 0;
  if (alone) beginUpdates();
  pending_.push_back(std::move(update));
  if (alone) endUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  (void)animation;
  record({Update::Kind::ReloadRows, paths, {}});
}

void TableView::reloadSections(const std::set<int64_t>& sections, TableViewRowAnimation animation) {
  (void)animation;
  record({Update::Kind::ReloadSections, {}, sections});
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  (void)animation;
  record({Update::Kind::InsertRows, paths, {}});
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  (void)animation;
  record({Update::Kind::DeleteRows, paths, {}});
}

void TableView::insertSections(const std::set<int64_t>& sections, TableViewRowAnimation animation) {
  (void)animation;
  record({Update::Kind::InsertSections, {}, sections});
}

void TableView::deleteSections(const std::set<int64_t>& sections, TableViewRowAnimation animation) {
  (void)animation;
  record({Update::Kind::DeleteSections, {}, sections});
}

void TableView::beginUpdates() {
  // Loads first, so the pre-update counts exist to check the batch against.
  ensureLoaded();
  updateDepth_++;
}

void TableView::endUpdates() {
  if (updateDepth_ == 0) {
    TWYN_LOG_WARN("endUpdates without beginUpdates");
    return;
  }
  // Only the outermost endUpdates applies the batch. pending_ is moved out first, so updates
  // recorded while applying start a new list.
  if (--updateDepth_ > 0) return;
  auto updates = std::move(pending_);
  pending_.clear();
  if (!updates.empty()) applyUpdates(std::move(updates));
}

// Deleted and reloaded paths and sections use the old numbering, while inserted ones use the new
// numbering.
void TableView::applyUpdates(std::vector<Update> updates) {
  auto keep = shared();
  std::set<int64_t> deletedSections, insertedSections, reloadedSections;
  std::map<int64_t, std::set<int64_t>> deletedRows, insertedRows, reloadedRows;  // old / new / old numbering
  for (auto& u : updates) {
    switch (u.kind) {
      case Update::Kind::InsertRows:
        for (auto& p : u.paths) insertedRows[p.section].insert(p.row);
        break;
      case Update::Kind::DeleteRows:
        for (auto& p : u.paths) deletedRows[p.section].insert(p.row);
        break;
      case Update::Kind::ReloadRows:
        for (auto& p : u.paths) reloadedRows[p.section].insert(p.row);
        break;
      case Update::Kind::InsertSections: insertedSections.insert(u.sections.begin(), u.sections.end()); break;
      case Update::Kind::DeleteSections: deletedSections.insert(u.sections.begin(), u.sections.end()); break;
      case Update::Kind::ReloadSections: reloadedSections.insert(u.sections.begin(), u.sections.end()); break;
    }
  }
  std::vector<int64_t> oldRows;
  for (auto& s : sections_) oldRows.push_back(s.rows);
  auto oldCount = static_cast<int64_t>(oldRows.size());

  // Old section -> new section (none when deleted).
  auto mapSection = [&](int64_t s) -> std::optional<int64_t> {
    if (deletedSections.count(s)) return std::nullopt;
    // Subtracts the deleted sections before s, then bumps once per inserted section at or before
    // the running index. For example, with 4 old sections, deleting {1} and inserting {0}, old 2
    // becomes 1 and then 2, and old 0 becomes 1.
    int64_t n = s - static_cast<int64_t>(std::distance(deletedSections.begin(), deletedSections.lower_bound(s)));
    for (int64_t ins : insertedSections) {
      if (ins <= n) n++;
    }
    return n;
  };

  // The counts must add up with what the data source now says.
  std::string error;
  auto ds = dataSource();
  int64_t newCount = ds ? std::max<int64_t>(0, ds->numberOfSectionsInTableView(*this).value_or(1)) : 0;
  for (int64_t s : deletedSections) {
    // Each check overwrites error, so the last problem found is the one reported.
    if (s < 0 || s >= oldCount) error = fmt::format("section {} to delete does not exist", s);
  }
  for (auto& [s, rows] : deletedRows) {
    for (int64_t r : rows) {
      if (s < 0 || s >= oldCount || r < 0 || r >= oldRows[static_cast<size_t>(s)]) error = fmt::format("row [{}, {}] to delete does not exist", s, r);
    }
  }
  for (auto& [s, rows] : reloadedRows) {
    for (int64_t r : rows) {
      if (s < 0 || s >= oldCount || r < 0 || r >= oldRows[static_cast<size_t>(s)]) error = fmt::format("row [{}, {}] to reload does not exist", s, r);
    }
  }
  // For example, 4 old sections with 1 deleted and 1 inserted means the data source must now
  // report 4.
  int64_t expectedSections = oldCount - static_cast<int64_t>(deletedSections.size()) + static_cast<int64_t>(insertedSections.size());
  if (error.empty() && newCount != expectedSections) {
    error = fmt::format("the data source has {} sections; {} were expected after the update", newCount, expectedSections);
  }
  if (error.empty()) {
    // oldOf inverts mapSection for surviving sections, so each new section knows its predecessor
    // or none.
    std::vector<std::optional<int64_t>> oldOf(static_cast<size_t>(newCount));
    for (int64_t s = 0; s < oldCount; ++s) {
      if (auto n = mapSection(s); n && *n < newCount) oldOf[static_cast<size_t>(*n)] = s;
    }
    for (int64_t n = 0; n < newCount && error.empty(); ++n) {
      int64_t actual = std::max<int64_t>(0, ds->tableViewNumberOfRowsInSection(*this, n));
      auto& ins = insertedRows[n];
      for (int64_t r : ins) {
        if (r < 0 || r >= actual) error = fmt::format("row [{}, {}] to insert is outside the section's {} rows", n, r, actual);
      }
      if (!error.empty()) break;
      if (!oldOf[static_cast<size_t>(n)]) continue;  // a new section may have any number of rows
      int64_t o = *oldOf[static_cast<size_t>(n)];
      // A reloaded section may change its row count freely, like an inserted one.
      if (reloadedSections.count(o)) continue;
      // For example, 5 old rows with 2 deleted and 1 inserted means the data source must report 4.
      int64_t expected = oldRows[static_cast<size_t>(o)] - static_cast<int64_t>(deletedRows[o].size()) + static_cast<int64_t>(ins.size());
      if (actual != expected) {
        error = fmt::format("section {} has {} rows after the update; {} were before, {} deleted and {} inserted", n, actual,
                            oldRows[static_cast<size_t>(o)], deletedRows[o].size(), ins.size());
      }
    }
  }
  // Any inconsistency abandons the incremental path; the message stays in lastUpdateError_ until
  // the next successful batch clears it.
  if (!error.empty()) {
    TWYN_LOG_ERROR("table update refused, reloading instead: {}", error);
    lastUpdateError_ = error;
    reloadData();
    return;
  }
  lastUpdateError_.clear();

  // Old row -> new row.
  auto mapPath = [&](const IndexPath& p) -> std::optional<IndexPath> {
    auto ns = mapSection(p.section);
    if (!ns || reloadedSections.count(p.section)) return std::nullopt;
    auto& del = deletedRows[p.section];
    if (del.count(p.row)) return std::nullopt;
    int64_t row = p.row - static_cast<int64_t>(std::distance(del.begin(), del.lower_bound(p.row)));
    for (int64_t ins : insertedRows[*ns]) {
      if (ins <= row) row++;
    }
    return IndexPath{*ns, row};
  };
  // Cells of unmapped or reloaded rows return to the pool, so the data source is asked afresh.
  // Surviving cells are rekeyed to their new paths and reframed by layoutVisibleCells below.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
  for (auto& [path, cell] : visible_) {
    auto to = mapPath(path);
    if (!to || reloadedRows[path.section].count(path.row)) {
      enqueue(cell);
    } else {
      moved[*to] = cell;
    }
  }
  visible_ = std::move(moved);
  // Selection follows its rows, and selections of deleted or reloaded rows disappear.
  std::set<IndexPath> selected;
  for (auto& p : selected_) {
    if (auto to = mapPath(p)) selected.insert(*to);
  }
  selected_ = std::move(selected);
  pressed_.reset();
  confirmingDelete_.reset();
  // Headers and footers are detached because queryData builds new Section records with possibly
  // new views.
  for (auto& [s, v] : shownHeaders_) v->removeFromSuperview();
  for (auto& [s, v] : shownFooters_) v->removeFromSuperview();
  shownHeaders_.clear();
  shownFooters_.clear();
  queryData();
  computeLayout();
  layoutVisibleCells();
}

// --- Geometry

Rect TableView::rectForSection(int64_t section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return Rect();
  const Section& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.top, bounds().width(), s.bottom - s.top);
}

Rect TableView::rectForHeaderInSection(int64_t section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return Rect();
  const Section& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.top, bounds().width(), s.headerHeight);
}

Rect TableView::rectForFooterInSection(int64_t section) {
  ensureLoaded();
  if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return Rect();
  const Section& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.bottom - s.footerHeight, bounds().width(), s.footerHeight);
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& path) {
  ensureLoaded();
  if (!validPath(path)) return Rect();
  const Section& s = sections_[static_cast<size_t>(path.section)];
  return Rect(0, s.rowTops[static_cast<size_t>(path.row)], bounds().width(), s.rowHeights[static_cast<size_t>(path.row)]);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
  ensureLoaded();
  // Points left or right of the table's width hit no row.
  if (point.x < 0 || point.x >= bounds().width()) return std::nullopt;
  for (int64_t s = 0; s < static_cast<int64_t>(sections_.size()); ++s) {
    const Section& sec = sections_[static_cast<size_t>(s)];
    // Sections do not overlap, so the first section containing y decides. A y in its header, its
    // footer or a zero-height row gives no row.
    if (point.y < sec.top || point.y >= sec.bottom) continue;
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), point.y);
    if (it == sec.rowTops.begin()) return std::nullopt;
    size_t r = static_cast<size_t>(it - sec.rowTops.begin()) - 1;
    if (point.y < sec.rowTops[r] + sec.rowHeights[r]) return IndexPath{s, static_cast<int64_t>(r)};
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) {
  ensureLoaded();
  std::vector<IndexPath> out;
  // standardized lets a rectangle with negative width or height select rows.
  Rect r = rect.standardized();
  for (int64_t s = 0; s < static_cast<int64_t>(sections_.size()); ++s) {
    const Section& sec = sections_[static_cast<size_t>(s)];
    for (size_t i = 0; i < sec.rowTops.size(); ++i) {
      if (sec.rowHeights[i] > 0 && sec.rowTops[i] < r.maxY() && sec.rowTops[i] + sec.rowHeights[i] > r.minY()) {
        out.push_back(IndexPath{s, static_cast<int64_t>(i)});
      }
    }
  }
  return out;
}

// Only on-screen cells have paths; a pooled cell gives nullopt.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (auto& [path, c] : visible_) {
    if (c.get() == &cell) return path;
  }
  return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) const {
  auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (auto& [path, cell] : visible_) out.push_back(cell);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (auto& [path, cell] : visible_) out.push_back(path);
  return out;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated) {
  ensureLoaded();
  if (!validPath(path)) {
    TWYN_LOG_ERROR("scrolling to row {} that the table does not have", path.description());
    return;
  }
  Rect r = rectForRowAtIndexPath(path);
  double h = bounds().height();
  Point o = contentOffset();
  // None scrolls only when the row is partly off screen, and then just far enough. For example,
  // with a height of 400, offset 0 and a row from 500 to 544, the offset becomes 144. Every result
  // is clamped into the resting offset range.
  switch (position) {
    case TableViewScrollPosition::Top: o.y = r.minY(); break;
    case TableViewScrollPosition::Middle: o.y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: o.y = r.maxY() - h; break;
    case TableViewScrollPosition::None:
      if (r.minY() < o.y) o.y = r.minY();
      else if (r.maxY() > o.y + h) o.y = r.maxY() - h;
      break;
  }
  Point min = minimumContentOffset(), max = maximumContentOffset();
  o.y = std::clamp(o.y, min.y, max.y);
  setContentOffset(o, animated);
}

// --- Selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // Gives the smallest selected path under IndexPath's ordering when several are selected.
  return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

// Makes no delegate calls. Without multiple selection, every other selected row is cleared first.
void TableView::selectRowAtIndexPath(const IndexPath& path, bool animated, TableViewScrollPosition position) {
  ensureLoaded();
  if (!validPath(path)) return;
  if (!allowsMultipleSelection_) {
    for (auto& p : selected_) {
      if (auto c = cellForRowAtIndexPath(p)) c->setSelected(false, animated);
    }
    selected_.clear();
  }
  selected_.insert(path);
  if (auto c = cellForRowAtIndexPath(path)) c->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(path, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated) {
  if (!selected_.erase(path)) return;
  if (auto c = cellForRowAtIndexPath(path)) c->setSelected(false, animated);
}

// The delegate may redirect the selection to another row or veto it with nullopt. With multiple
// selection, tapping a selected row deselects it instead, and the delegate may redirect or veto
// that too.
void TableView::userSelect(const IndexPath& path) {
  auto keep = shared();
  auto dg = delegate();
  std::optional<IndexPath> target = dg ? dg->tableViewWillSelectRowAtIndexPath(*this, path) : path;
  if (!target || !validPath(*target)) return;
  if (!allowsMultipleSelection_) {
    // Iterates over a copy because deselectRowAtIndexPath erases from selected_.
    for (auto p : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (p == *target) continue;
      auto d = dg ? dg->tableViewWillDeselectRowAtIndexPath(*this, p) : p;
      if (!d) continue;
      deselectRowAtIndexPath(*d, false);
      if (dg) dg->tableViewDidDeselectRowAtIndexPath(*this, *d);
    }
  } else if (selected_.count(*target)) {
    auto d = dg ? dg->tableViewWillDeselectRowAtIndexPath(*this, *target) : target;
    if (d) {
      deselectRowAtIndexPath(*d, false);
      if (dg) dg->tableViewDidDeselectRowAtIndexPath(*this, *d);
    }
    return;
  }
  selected_.insert(*target);
  if (auto c = cellForRowAtIndexPath(*target)) c->setSelected(true, false);
  if (dg) dg->tableViewDidSelectRowAtIndexPath(*this, *target);
}

// --- Touches: a tap on a row selects it (a drag becomes a scroll and cancels the tap).

void TableView::touchesBegan(const TouchSet& touches, Event* event) {
  (void)event;
  if (touches.empty()) return;
  Point p = touches.front()->locationInView(this);
  // While a delete confirmation shows, the next touch only dismisses it and selects nothing.
  if (confirmingDelete_) {
    // A touch anywhere but the delete button puts the row back.
    if (auto c = cellForRowAtIndexPath(*confirmingDelete_)) c->hideDeleteConfirmation();
    confirmingDelete_.reset();
    return;
  }
  // Editing has its own selection setting.
  bool allowed = editing_ ? allowsSelectionDuringEditing_ : allowsSelection_;
  if (!allowed) return;
  pressed_ = indexPathForRowAtPoint(p);
  if (pressed_) {
    if (auto c = cellForRowAtIndexPath(*pressed_); c && c->selectionStyle() != TableViewCellSelectionStyle::None) c->setHighlighted(true);
  }
}

void TableView::touchesMoved(const TouchSet& touches, Event* event) {
  (void)event;
  if (!pressed_ || touches.empty()) return;
  Point p = touches.front()->locationInView(this);
  // Moving off the pressed row cancels the tap; lifting later selects nothing.
  if (!rectForRowAtIndexPath(*pressed_).contains(p)) {
    if (auto c = cellForRowAtIndexPath(*pressed_)) c->setHighlighted(false);
    pressed_.reset();
  }
}

void TableView::touchesEnded(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  if (!pressed_) return;
  IndexPath path = *pressed_;
  pressed_.reset();
  // The highlight is dropped before userSelect, so the delegate sees the cell's final state.
  if (auto c = cellForRowAtIndexPath(path)) c->setHighlighted(false);
  userSelect(path);
}

void TableView::touchesCancelled(const TouchSet& touches, Event* event) {
  (void)touches;
  (void)event;
  if (pressed_) {
    if (auto c = cellForRowAtIndexPath(*pressed_)) c->setHighlighted(false);
  }
  pressed_.reset();
}

// --- Editing

void TableView::setEditing(bool editing, bool animated) {
  editing_ = editing;
  // Only visible cells are told; cells shown later take editing_ in layoutVisibleCells.
  for (auto& [path, cell] : visible_) cell->setEditing(editing, animated);
}

void TableView::handleSwipe(SwipeGestureRecognizer& swipe) {
  if (swipe.state() != GestureRecognizer::State::Ended) return;
  auto ds = dataSource();
  auto path = indexPathForRowAtPoint(swipe.locationInView(this));
  if (!ds || !path) return;
  // A row needs the data source's explicit yes to be deletable, and the delegate, when present,
  // must choose the Delete style.
  if (!ds->tableViewCanEditRowAtIndexPath(*this, *path).value_or(false)) return;
  auto dg = delegate();
  auto style = dg ? dg->tableViewEditingStyleForRowAtIndexPath(*this, *path) : TableViewCellEditingStyle::Delete;
  if (style != TableViewCellEditingStyle::Delete) return;
  auto cell = cellForRowAtIndexPath(*path);
  if (!cell) return;
  // Only one row confirms at a time; a previous confirmation is hidden first.
  if (confirmingDelete_) {
    if (auto c = cellForRowAtIndexPath(*confirmingDelete_)) c->hideDeleteConfirmation();
  }
  std::string title = (dg ? dg->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, *path) : std::nullopt)
                          .value_or("删除");
  confirmingDelete_ = *path;
  // Weak references keep the button's closure from holding the table or cell alive. The path is
  // looked up again on tap, because rows may have moved since the swipe, and a cell no longer
  // visible commits nothing.
  std::weak_ptr<View> weak = shared();
  std::weak_ptr<View> weakCell = cell;
  cell->showDeleteConfirmation(title, [weak, weakCell] {
    auto self = std::static_pointer_cast<TableView>(weak.lock());
    auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
    if (!self || !c) return;
    auto p = self->indexPathForCell(*c);
    c->hideDeleteConfirmation();
    self->confirmingDelete_.reset();
    if (!p) return;
    if (auto d = self->dataSource()) d->tableViewCommitEditingStyleForRowAtIndexPath(*self, TableViewCellEditingStyle::Delete, *p);
  });
}

void TableView::appendDescription(std::string& line) const {
  ScrollView::appendDescription(line);
  // Reports the section count and marks editing mode.
  line += " sections=" + std::to_string(sections_.size());
  if (editing_) line += " editing";
}

}  // namespace platform
