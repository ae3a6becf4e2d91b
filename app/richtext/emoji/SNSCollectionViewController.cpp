/*
 * Shows a grid as the rows of a table. loadView builds a clear, plain table that fills tableFrame
 * and makes the controller its data source and delegate. The table asks for as many rows as it
 * takes to hold numCells at numColums per row. Each row is built fresh from cellForIndex for its
 * slice of cells, placed with even gaps, with taps routed back to the controller. A cell's button,
 * added in awakeFromNib, reports the cell's index through its weak delegate.
 */
#include "app/richtext/emoji/SNSCollectionViewController.h"

#include <algorithm>

#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/ui/TableViewCell.h"

using platform::Rect;

SNSCollectionViewCell::SNSCollectionViewCell(const Rect& frame) : platform::View(frame) {}

void SNSCollectionViewCell::awakeFromNib() {
  // Runs once: a second call finds the button and adds no second button or target.
  if (button) return;
  button = std::make_shared<platform::Button>(bounds());
  // The tap handler holds the cell only weakly, so the button the cell owns doesn't keep the cell
  // alive through a cycle.
  std::weak_ptr<platform::View> weakSelf = shared();
  button->addTarget(this, [weakSelf](const std::shared_ptr<platform::Control>&) {
    if (auto self = std::static_pointer_cast<SNSCollectionViewCell>(weakSelf.lock())) self->handleButtonTapped();
  }, platform::ControlEvents::TouchUpInside);
  addSubview(button);
}

void SNSCollectionViewCell::handleButtonTapped() {
  // Nothing happens once the delegate is gone.
  if (auto d = delegate.lock()) d->cellSelectedWithIndex(*this, index);
}

SNSCollectionViewController::SNSCollectionViewController() = default;

void SNSCollectionViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  tableView = std::make_shared<platform::TableView>(tableFrame(root->bounds()), platform::TableViewStyle::Plain);
  tableView->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  tableView->setBackgroundColor(platform::Color::clear());
  root->addSubview(tableView);
  // A rowWidth set before loading is kept; otherwise the table's own width is used.
  if (rowWidth == 0) rowWidth = tableView->bounds().size.width;
  // The table holds the controller weakly, so it doesn't keep its own owner alive.
  auto self = std::dynamic_pointer_cast<SNSCollectionViewController>(sharedController());
  tableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
  tableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
}

int64_t SNSCollectionViewController::tableViewNumberOfRowsInSection(platform::TableView&, int64_t) {
  if (numColums <= 0) return 0;
  const int64_t n = std::max(0, numCells());
  // Rounds up so a partly filled last row still shows: 10 cells in 4 columns give (10 + 3) / 4 = 3
  // rows. A negative numCells counts as zero.
  return (n + numColums - 1) / numColums;
}

std::optional<double> SNSCollectionViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                    const platform::IndexPath&) {
  // Every row is equally tall: a cell's height plus yGap, which lies below the cells since they
  // sit at y 0.
  return yGap + collectionCellSize.height;
}

std::shared_ptr<platform::TableViewCell> SNSCollectionViewController::tableViewCellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& path) {
  auto row = std::make_shared<platform::TableViewCell>();
  row->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  row->setBackgroundColor(platform::Color::clear());
  row->setFrame(Rect(0, 0, rowWidth, yGap + collectionCellSize.height));
  if (numColums <= 0) return row;
  const int64_t first = path.row * numColums;
  // Row 2 with 4 columns covers cells 8 to 11, cut short at numCells on the last row.
  const int64_t last = std::min<int64_t>(numCells(), first + numColums);
  auto self = std::dynamic_pointer_cast<SNSCollectionViewCellDelegate>(sharedController());
  for (int64_t i = first; i < last; ++i) {
    auto cell = cellForIndex(static_cast<int32_t>(i));
    // A null cell leaves its slot empty; the other cells keep their columns.
    if (!cell) continue;
    cell->index = static_cast<int32_t>(i);
    const double width = cell->frame().size.width;
    // Free width is spread over numColums + 1 gaps, one before each cell and one after the last:
    // rowWidth 320, paddings of 10 and four 60-wide cells give (300 - 240) / 5 = 12, so the cells
    // start at x 22, 94, 166 and 238.
    const double gap = (rowWidth - paddingLeft - paddingRight - width * numColums) / (numColums + 1);
    const int64_t column = i - first;
    cell->setFrame(Rect(paddingLeft + gap + column * (gap + width), 0, width, cell->frame().size.height));
    row->contentView()->addSubview(cell);
    // Taps reach this controller's cellSelectedWithIndex with the index set above.
    cell->delegate = self;
  }
  KynLogger::instance()->log(3, __FILE__, __func__, __LINE__, "index = {}", first);
  KynLogger::instance()->log(3, __FILE__, __func__, __LINE__, "numItems = {}", std::max<int64_t>(0, last - first));
  return row;
}
