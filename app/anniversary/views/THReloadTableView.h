#pragma once
// THReloadTableView: a table view that runs a block right after reloading.

#include <functional>

#include "platform/ui/TableView.h"

class THReloadTableView : public platform::TableView {
 public:
  using platform::TableView::TableView;
  ~THReloadTableView() override;

  // Reloads, then calls the block (when there is one) at once on this thread.
  void reloadDataWithCompletion(const std::function<void()>& completion);
};
