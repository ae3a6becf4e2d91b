#pragma once
// A scrolling list of rows in sections (plain or grouped). The data source gives the counts and
// the cells; the delegate the heights, header and footer views and the answers to selection and
// editing. Only the rows on screen have cells; cells that scroll away wait under their reuse
// identifier for dequeueReusableCellWithIdentifier. The table loads its data on its first layout
// (or at reloadData, or when asked about its rows). Rows are inserted, deleted and reloaded inside
// begin/end updates, with index paths as the phone counts them (deletions and reloads in the old
// numbering, insertions in the new); an update whose counts do not add up with the data source is
// refused with a logged error (see lastUpdateError()) and the table reloads everything instead.
//
// Optional delegate and data-source answers are std::optional (absent: not implemented), so the
// table's fallbacks (row height, one section, no headers) apply as on the phone.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace platform {

class SwipeGestureRecognizer;
class TableView;

enum class TableViewStyle : int32_t { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition : int32_t { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation : int32_t {
  Fade = 0,
  Right = 1,
  Left = 2,
  Top = 3,
  Bottom = 4,
  None = 5,
  Middle = 6,
  Automatic = 100,
};
enum class TableViewCellSeparatorStyle : int32_t { None = 0, SingleLine = 1, SingleLineEtched = 2 };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int64_t tableViewNumberOfRowsInSection(TableView& table, int64_t section) = 0;
  virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) = 0;
  // Absent: one section.
  virtual std::optional<int64_t> numberOfSectionsInTableView(TableView& table) {
    (void)table;
    return std::nullopt;
  }
  virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& table, int64_t section) {
    (void)table, (void)section;
    return std::nullopt;
  }
  virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& table, int64_t section) {
    (void)table, (void)section;
    return std::nullopt;
  }
  // A row can be deleted by swiping only when this answers true.
  virtual std::optional<bool> tableViewCanEditRowAtIndexPath(TableView& table, const IndexPath& path) {
    (void)table, (void)path;
    return std::nullopt;
  }
  virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView& table, TableViewCellEditingStyle style,
                                                            const IndexPath& path) {
    (void)table, (void)style, (void)path;
  }
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // Absent: the table's rowHeight.
  virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView& table, const IndexPath& path) {
    (void)table, (void)path;
    return std::nullopt;
  }
  // Absent: the section header height when the section has a title or a view, else none.
  virtual std::optional<double> tableViewHeightForHeaderInSection(TableView& table, int64_t section) {
    (void)table, (void)section;
    return std::nullopt;
  }
  virtual std::optional<double> tableViewHeightForFooterInSection(TableView& table, int64_t section) {
    (void)table, (void)section;
    return std::nullopt;
  }
  virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& table, int64_t section) {
    (void)table, (void)section;
    return nullptr;
  }
  virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& table, int64_t section) {
    (void)table, (void)section;
    return nullptr;
  }
  virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView& table, TableViewCell& cell, const IndexPath& path) {
    (void)table, (void)cell, (void)path;
  }
  // Answer another row, or nothing to refuse the selection.
  virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
    (void)table;
    return path;
  }
  virtual void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) { (void)table, (void)path; }
  virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& table, const IndexPath& path) {
    (void)table;
    return path;
  }
  virtual void tableViewDidDeselectRowAtIndexPath(TableView& table, const IndexPath& path) { (void)table, (void)path; }
  virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& table, const IndexPath& path) {
    (void)table, (void)path;
    return TableViewCellEditingStyle::Delete;
  }
  // Absent: "删除".
  virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& table,
                                                                                                const IndexPath& path) {
    (void)table, (void)path;
    return std::nullopt;
  }
  virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& table, const IndexPath& path) {
    (void)table, (void)path;
  }
};

class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> d) { dataSource_ = std::move(d); }
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
  // The delegate is also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TableViewDelegate> d);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h) { rowHeight_ = h; }
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; }
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
  std::optional<Color> separatorColor() const { return separatorColor_; }
  void setSeparatorColor(std::optional<Color> c) { separatorColor_ = c; }
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> view);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool v) { allowsSelection_ = v; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool v) { allowsSelectionDuringEditing_ = v; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool v) { allowsMultipleSelection_ = v; }

  // --- Data
  void reloadData();
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void reloadSections(const std::set<int64_t>& sections, TableViewRowAnimation animation);
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void insertSections(const std::set<int64_t>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::set<int64_t>& sections, TableViewRowAnimation animation);
  void beginUpdates();
  void endUpdates();
  // Why the last update was refused (empty when it was applied).
  const std::string& lastUpdateError() const { return lastUpdateError_; }
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // How many cells wait for reuse under the identifier.
  size_t reusableCellCount(const std::string& identifier) const;

  int64_t numberOfSections();
  int64_t numberOfRowsInSection(int64_t section);

  // --- Geometry (content coordinates)
  Rect rectForSection(int64_t section);
  Rect rectForHeaderInSection(int64_t section);
  Rect rectForFooterInSection(int64_t section);
  Rect rectForRowAtIndexPath(const IndexPath& path);
  std::optional<IndexPath> indexPathForRowAtPoint(Point point);
  std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect);
  // The row of a cell on screen (none for a cell that is not showing).
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  // The cell of a row on screen (none when the row is not showing).
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& path) const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  void scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated);

  // --- Selection (in code: the delegate is not asked)
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  void selectRowAtIndexPath(const IndexPath& path, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& path, bool animated);

  // --- Editing
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;

 protected:
  void contentOffsetDidChange() override;
  void appendDescription(std::string& line) const override;

 private:
  struct Section {
    int64_t rows = 0;
    double top = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    std::shared_ptr<View> headerView;
    std::shared_ptr<View> footerView;
    double bottom = 0;
  };
  struct Update {
    enum class Kind { InsertRows, DeleteRows, ReloadRows, InsertSections, DeleteSections, ReloadSections } kind;
    std::vector<IndexPath> paths;
    std::set<int64_t> sections;
  };

  void ensureLoaded();
  void queryData();
  void computeLayout();
  void layoutVisibleCells();
  void enqueue(const std::shared_ptr<TableViewCell>& cell);
  void applyUpdates(std::vector<Update> updates);
  void record(Update update);
  void userSelect(const IndexPath& path);
  void handleSwipe(SwipeGestureRecognizer& swipe);
  bool validPath(const IndexPath& path) const;
  std::shared_ptr<View> makeTitleView(const std::string& title) const;

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  double rowHeight_ = 44;
  double sectionHeaderHeight_ = 22;
  double sectionFooterHeight_ = 22;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  std::optional<Color> separatorColor_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> tableHeaderView_;
  std::shared_ptr<View> tableFooterView_;
  bool allowsSelection_ = true;
  bool allowsSelectionDuringEditing_ = false;
  bool allowsMultipleSelection_ = false;
  bool editing_ = false;

  bool loaded_ = false;
  bool loading_ = false;
  std::vector<Section> sections_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<int64_t, std::shared_ptr<View>> shownHeaders_;
  std::map<int64_t, std::shared_ptr<View>> shownFooters_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
  std::set<IndexPath> selected_;
  std::optional<IndexPath> pressed_;
  std::optional<IndexPath> confirmingDelete_;
  int updateDepth_ = 0;
  std::vector<Update> pending_;
  std::string lastUpdateError_;
  std::shared_ptr<SwipeGestureRecognizer> swipe_;
};

}  // namespace platform
