/*
 * Logs when destroyed, and runs a completion on the calling thread right after reloadData returns.
 */
#include "app/anniversary/views/THReloadTableView.h"

#include "platform/foundation/Log.h"

THReloadTableView::~THReloadTableView() { TWYN_LOG_INFO("dealloc"); }

void THReloadTableView::reloadDataWithCompletion(const std::function<void()>& completion) {
  reloadData();
  if (completion) completion();
}
