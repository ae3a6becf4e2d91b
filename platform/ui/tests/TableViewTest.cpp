/*
 * Tests a table view against a data source and delegate whose rows live in plain vectors the test
 * edits directly. Rows builds cells through the table's reuse queue and counts each new one, gives
 * heights and a header title, can refuse one selection, and deletes a row by editing its vector
 * before telling the table. The fixture attaches a 320 by 440 table; show() puts it in the window
 * and pumps once, which is when the table first asks for its data. texts() lists the visible
 * cells' labels from top to bottom.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UITester.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

class CountingCell : public TableViewCell {
 public:
  explicit CountingCell(std::string id) : TableViewCell(TableViewCellStyle::Default, std::move(id)) {}
  // Counts how often the table hands this cell back out from its reuse queue.
  void prepareForReuse() override { reuses++; }
  int reuses = 0;
};

// Sections of row texts; the row "tall" is 100 points high, every other row 44.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  std::vector<std::vector<std::string>> sections;
  int made = 0;
  std::vector<std::string> log;
  // An index path the will-select call turns down by returning nullopt; every other row is
  // selected as asked.
  std::optional<IndexPath> refuse;
  bool editable = false;

  int64_t tableViewNumberOfRowsInSection(TableView&, int64_t s) override {
    return static_cast<int64_t>(sections[static_cast<size_t>(s)].size());
  }
  std::optional<int64_t> numberOfSectionsInTableView(TableView&) override {
    return static_cast<int64_t>(sections.size());
  }
  // A cell is created only when the reuse queue has none for "row", so made counts the cells that
  // ever existed.
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      cell = std::make_shared<CountingCell>("row");
      made++;
    }
    cell->textLabel()->setText(sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]);
    return cell;
  }
  std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int64_t s) override {
    return s == 1 ? std::optional<std::string>("第二组") : std::nullopt;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& p) override {
    return sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)] == "tall" ? 100 : 44;
  }
  std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
    if (refuse == p) return std::nullopt;
    return p;
  }
  void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override { log.push_back("select " + p.description()); }
  void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& p) override { log.push_back("deselect " + p.description()); }
  std::optional<bool> tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) override { return editable; }
  // The row leaves the vector before deleteRowsAtIndexPaths is called, because the table checks
  // the new row count against the data source and reloads with an error when they disagree.
  void tableViewCommitEditingStyleForRowAtIndexPath(TableView& table, TableViewCellEditingStyle, const IndexPath& p) override {
    log.push_back("delete " + p.description());
    auto& rows = sections[static_cast<size_t>(p.section)];
    rows.erase(rows.begin() + p.row);
    table.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Left);
  }
};

std::vector<std::string> numbered(int n, const std::string& prefix = "row ") {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

struct Fixture {
  UITester t;
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 320, 440));
  Fixture() {
    table->setDataSource(rows);
    table->setDelegate(rows);
  }
  void show() {
    t.window()->addSubview(table);
    t.pump();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto& c : table->visibleCells()) out.push_back(c->textLabel()->text());
    return out;
  }
};

}  // namespace

// 100 rows of 44 points give a content height of 4400. After a drag to 220 the top row is 220 / 44
// = 5 and the view ends at 220 + 440 = 660, so rows 5 to 14 show.
TEST(TableViewData, LoadsOnFirstLayoutAndOnlyVisibleRowsHaveCells) {
  Fixture f;
  f.rows->sections = {numbered(100)};
  EXPECT_EQ(f.rows->made, 0);
  f.show();
  // 440 points of 44-point rows: ten rows on screen.
  EXPECT_EQ(f.table->indexPathsForVisibleRows().size(), 10u);
  EXPECT_EQ(f.rows->made, 10);
  EXPECT_EQ(f.table->contentSize().height, 4400);
  EXPECT_EQ(f.texts().front(), "row 0");

  // Scrolling gives the rows that leave their cells for the rows that come.
  f.t.drag(f.table, {0, -220});
  EXPECT_EQ(f.table->contentOffset().y, 220);
  EXPECT_EQ(f.texts().front(), "row 5");
  EXPECT_EQ(f.texts().back(), "row 14");
  // Half-way positions showed eleven rows at once: eleven cells were ever made, one waits for reuse.
  EXPECT_EQ(f.rows->made, 11);
  EXPECT_EQ(f.table->reusableCellCount("row"), 1u);
  int reused = 0;
  for (auto& c : f.table->visibleCells()) reused += std::static_pointer_cast<CountingCell>(c)->reuses;
  EXPECT_EQ(reused, 4);  // rows 11 to 14 took cells that rows 0 to 4 gave back
  // A half-shown row is a visible row.
  f.table->setContentOffset({0, 230});
  EXPECT_EQ(f.table->indexPathsForVisibleRows().front(), (IndexPath{0, 5}));
  EXPECT_EQ(f.table->indexPathsForVisibleRows().size(), 11u);
  EXPECT_EQ(f.table->reusableCellCount("row"), 0u);
  EXPECT_EQ(f.rows->made, 11);

  // The tester sees the texts on screen, not those scrolled away.
  EXPECT_TRUE(f.t.findByText("row 6"));
  EXPECT_FALSE(f.t.findByText("row 1"));
  EXPECT_FALSE(f.t.findByText("row 40"));
}

// With rows of 44, 100 and 44 points, section 0 spans 0 to 188; section 1's header spans 188 to
// 210 and its rows 210 to 254 and 254 to 298. The cases probe each edge: 143.9 is still in the
// tall row, 144 starts row 2, 200 is in the header, 298 is past the last row, and an x of -1 is
// outside the table.
TEST(TableViewData, GeometryFollowsHeightsHeadersAndSections) {
  Fixture f;
  f.rows->sections = {{"a", "tall", "b"}, {"c", "d"}};
  f.show();
  EXPECT_EQ(f.table->numberOfSections(), 2);
  EXPECT_EQ(f.table->numberOfRowsInSection(1), 2);
  EXPECT_EQ(f.table->rectForRowAtIndexPath({0, 1}), Rect(0, 44, 320, 100));
  // Section 1 has a title: a 22-point header before its rows.
  EXPECT_EQ(f.table->rectForHeaderInSection(1), Rect(0, 188, 320, 22));
  EXPECT_EQ(f.table->rectForRowAtIndexPath({1, 0}), Rect(0, 210, 320, 44));
  EXPECT_TRUE(f.t.findByText("第二组"));

  struct Case {
    Point p;
    std::optional<IndexPath> row;
  };
  for (auto& c : std::vector<Case>{{{10, 0}, IndexPath{0, 0}},
                                   {{10, 143.9}, IndexPath{0, 1}},
                                   {{10, 144}, IndexPath{0, 2}},
                                   {{10, 200}, std::nullopt},  // the header
                                   {{10, 297}, IndexPath{1, 1}},
                                   {{10, 298}, std::nullopt},
                                   {{-1, 10}, std::nullopt}}) {
    EXPECT_EQ(f.table->indexPathForRowAtPoint(c.p), c.row) << c.p.y;
  }
  // A rect from 100 to 160 crosses the tall row and the start of row 2.
  EXPECT_EQ(f.table->indexPathsForRowsInRect(Rect(0, 100, 320, 60)), (std::vector<IndexPath>{{0, 1}, {0, 2}}));
  auto cell = f.table->cellForRowAtIndexPath({1, 1});
  ASSERT_TRUE(cell);
  EXPECT_EQ(f.table->indexPathForCell(*cell), (IndexPath{1, 1}));
}

// 50 rows make 2200 points, and row 20 starts at 880: Top puts it at 880, Bottom at 880 + 44 - 440
// = 484, Middle at 880 + 22 - 220 = 682. Row 49 at Top would need 2156, beyond the largest offset
// 1760. With None the table moves only as far as needed; from 1760 row 30 is above the view, so
// its top, 1320, becomes the offset.
TEST(TableViewData, ScrollToRowPlacesItWhereAsked) {
  Fixture f;
  f.rows->sections = {numbered(50)};
  f.show();
  f.table->scrollToRowAtIndexPath({0, 20}, TableViewScrollPosition::Top, false);
  EXPECT_EQ(f.table->contentOffset().y, 880);
  EXPECT_EQ(f.texts().front(), "row 20");
  f.table->scrollToRowAtIndexPath({0, 20}, TableViewScrollPosition::Bottom, false);
  EXPECT_EQ(f.table->contentOffset().y, 484);
  f.table->scrollToRowAtIndexPath({0, 20}, TableViewScrollPosition::Middle, false);
  EXPECT_EQ(f.table->contentOffset().y, 682);
  f.table->scrollToRowAtIndexPath({0, 49}, TableViewScrollPosition::Top, false);
  EXPECT_EQ(f.table->contentOffset().y, 2200 - 440);  // never past the end
  f.table->scrollToRowAtIndexPath({0, 30}, TableViewScrollPosition::None, false);
  EXPECT_EQ(f.table->contentOffset().y, 1320);
}

// The data changes first; between beginUpdates and endUpdates the table is told the deletions in
// old numbering and the insertions in new numbering, and lastUpdateError stays empty because the
// counts agree, 5 - 2 + 2 = 5.
TEST(TableViewUpdates, InsertAndDeleteInsideUpdatesMoveCellsAndSelection) {
  Fixture f;
  f.rows->sections = {numbered(5)};
  f.show();
  f.table->selectRowAtIndexPath({0, 3}, false, TableViewScrollPosition::None);
  auto cellOf3 = f.table->cellForRowAtIndexPath({0, 3});

  // Delete rows 0 and 2 (old numbering), insert two rows at 0 and 4 (new numbering).
  auto& s = f.rows->sections[0];
  s = {"new A", "row 1", "row 3", "row 4", "new B"};
  int madeBefore = f.rows->made;
  f.table->beginUpdates();
  f.table->deleteRowsAtIndexPaths({{0, 0}, {0, 2}}, TableViewRowAnimation::Fade);
  f.table->insertRowsAtIndexPaths({{0, 0}, {0, 4}}, TableViewRowAnimation::Fade);
  f.table->endUpdates();
  EXPECT_TRUE(f.table->lastUpdateError().empty());
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"new A", "row 1", "row 3", "row 4", "new B"}));
  // The cell of old row 3 is now row 2, still selected; the inserted rows reused the deleted cells.
  EXPECT_EQ(f.table->cellForRowAtIndexPath({0, 2}), cellOf3);
  EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 2}));
  EXPECT_EQ(f.rows->made, madeBefore);

  // Reloading a row asks for its cell again; reloading a section asks for all of them.
  s[1] = "row 1 changed";
  // Reloading row 1 asks the data source for that row's cell again.
  f.table->reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
  EXPECT_EQ(f.texts()[1], "row 1 changed");
  f.rows->sections.push_back({"x"});
  f.table->insertSections({1}, TableViewRowAnimation::Fade);
  EXPECT_EQ(f.table->numberOfSections(), 2);
  f.rows->sections[1] = {"y", "z"};
  f.table->reloadSections({1}, TableViewRowAnimation::Fade);
  EXPECT_EQ(f.table->numberOfRowsInSection(1), 2);
  // The section is removed from the data before deleteSections, so the counts agree and the old
  // section 1 becomes section 0.
  f.rows->sections.erase(f.rows->sections.begin());
  f.table->deleteSections({0}, TableViewRowAnimation::Fade);
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"y", "z"}));
}

// Insertions that do not match the data source's new count are refused with a message, and the
// table reloads from the data source. Row 9 of a five-row section does not exist. After the extra
// row is removed from the data, 5 - 1 = 4 matches and the deletion goes through without an error.
TEST(TableViewUpdates, CountsThatDoNotAddUpAreRefusedAndTheTableReloads) {
  Fixture f;
  f.rows->sections = {numbered(3)};
  f.show();
  f.rows->sections[0].push_back("extra");
  f.rows->sections[0].push_back("another");
  f.table->insertRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::Fade);  // one told, two added
  EXPECT_NE(f.table->lastUpdateError().find("section 0 has 5 rows"), std::string::npos);
  EXPECT_EQ(f.texts().size(), 5u);  // nothing lost: the data source's rows show

  f.table->deleteRowsAtIndexPaths({{0, 9}}, TableViewRowAnimation::Fade);
  EXPECT_NE(f.table->lastUpdateError().find("does not exist"), std::string::npos);
  f.rows->sections[0].pop_back();
  f.table->deleteRowsAtIndexPaths({{0, 4}}, TableViewRowAnimation::Fade);
  EXPECT_TRUE(f.table->lastUpdateError().empty());
}

// Tapping a second row deselects the first before selecting the new one. A refused row leaves the
// selection on row 4; a drag neither selects nor leaves a cell highlighted; with selection turned
// off a tap reaches no delegate call.
TEST(TableViewSelection, TapSelectsThroughTheDelegateAndDragDoesNot) {
  Fixture f;
  f.rows->sections = {numbered(20)};
  f.show();
  f.t.tap(f.t.findByText("row 2"));
  EXPECT_EQ(f.rows->log, (std::vector<std::string>{"select [0, 2]"}));
  EXPECT_TRUE(f.table->cellForRowAtIndexPath({0, 2})->isSelected());
  f.t.tap(f.t.findByText("row 4"));
  EXPECT_EQ(f.rows->log, (std::vector<std::string>{"select [0, 2]", "deselect [0, 2]", "select [0, 4]"}));

  f.rows->refuse = IndexPath{0, 5};
  f.t.tap(f.t.findByText("row 5"));
  EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 4}));

  f.rows->log.clear();
  f.t.drag(f.t.findByText("row 6"), {0, -100});
  EXPECT_TRUE(f.rows->log.empty());
  EXPECT_FALSE(f.table->cellForRowAtIndexPath({0, 6})->isHighlighted());

  f.table->deselectRowAtIndexPath({0, 4}, false);
  EXPECT_FALSE(f.table->indexPathForSelectedRow());
  f.table->setAllowsSelection(false);
  f.t.tap(f.t.findByText("row 7"));
  EXPECT_TRUE(f.rows->log.empty());
}

// The delete button appears only for rows the data source allows editing; a tap elsewhere hides
// it, and tapping it calls the commit, which removes row 1 from the data and from the table.
TEST(TableViewEditing, SwipeOffersDeleteAndTheDataSourceCommitsIt) {
  Fixture f;
  f.rows->sections = {numbered(4)};
  f.show();
  f.t.swipe(f.t.findByText("row 1"), SwipeDirection::Left);
  EXPECT_FALSE(f.t.findByText("删除"));  // rows that cannot be edited offer nothing

  f.rows->editable = true;
  f.t.pump(1);
  f.t.swipe(f.t.findByText("row 1"), SwipeDirection::Left);
  ASSERT_TRUE(f.t.findByText("删除"));
  // A touch elsewhere puts the row back.
  f.t.tap(f.t.findByText("row 3"));
  EXPECT_FALSE(f.t.findByText("删除"));
  f.t.pump(1);
  f.t.swipe(f.t.findByText("row 1"), SwipeDirection::Left);
  f.t.tap(f.t.findByText("删除"));
  EXPECT_EQ(f.rows->log.back(), "delete [0, 1]");
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"row 0", "row 2", "row 3"}));
}
