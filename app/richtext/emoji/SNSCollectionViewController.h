#pragma once
// SNSCollectionViewController: a grid shown as the rows of a table view: numColums cells per
// row, spaced evenly across rowWidth between the paddings, each row yGap taller than a cell.
// Subclasses answer numCells, cellForIndex and cell:selectedWithIndex. Rows are built anew every
// time the table asks for one.
//
// SNSCollectionViewCell: one cell of the grid, a view with a button over it that reports the
// cell's index to its delegate.

#include <cstdint>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class SNSCollectionViewCell;

class SNSCollectionViewCellDelegate {
 public:
  virtual ~SNSCollectionViewCellDelegate() = default;
  virtual void cellSelectedWithIndex(SNSCollectionViewCell& cell, int32_t index) = 0;
};

class SNSCollectionViewCell : public platform::View {
 public:
  explicit SNSCollectionViewCell(const platform::Rect& frame);
  // Adds the button over the whole cell (done once the cell is in a shared_ptr).
  void awakeFromNib();

  int32_t index = 0;
  std::weak_ptr<SNSCollectionViewCellDelegate> delegate;
  std::shared_ptr<platform::Button> button;

  void handleButtonTapped();
};

class SNSCollectionViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public SNSCollectionViewCellDelegate {
 public:
  SNSCollectionViewController();

  void loadView() override;

  std::shared_ptr<platform::TableView> tableView;
  double rowWidth = 0;
  int32_t numColums = 0;
  double paddingLeft = 0, paddingRight = 0;
  double yGap = 0;
  platform::Size collectionCellSize{100, 100};

  // To be overridden.
  virtual int32_t numCells() { return 0; }
  virtual std::shared_ptr<SNSCollectionViewCell> cellForIndex(int32_t index) {
    (void)index;
    return nullptr;
  }
  void cellSelectedWithIndex(SNSCollectionViewCell& cell, int32_t index) override { (void)cell, (void)index; }

  // Table
  std::optional<int64_t> numberOfSectionsInTableView(platform::TableView&) override { return 1; }
  int64_t tableViewNumberOfRowsInSection(platform::TableView& table, int64_t section) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;

 protected:
  // Where the table lies in the screen's view (the whole view unless a subclass says otherwise).
  virtual platform::Rect tableFrame(const platform::Rect& bounds) const { return bounds; }
};
