#pragma once
// Dots for the pages of a pager. A tap on the right half moves to the next page, on the left half
// to the previous one, and sends ValueChanged.

#include <cstdint>

#include "platform/ui/Control.h"

namespace platform {

class PageControl : public Control {
 public:
  PageControl();
  explicit PageControl(const Rect& frame);

  int64_t numberOfPages() const { return pages_; }
  void setNumberOfPages(int64_t n);
  int64_t currentPage() const { return current_; }
  void setCurrentPage(int64_t page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool v) { hidesForSinglePage_ = v; }
  bool defersCurrentPageDisplay() const { return defers_; }
  void setDefersCurrentPageDisplay(bool v) { defers_ = v; }
  // The page the dots show (differs from currentPage while the display is deferred).
  int64_t displayedPage() const { return displayed_; }
  void updateCurrentPageDisplay() { displayed_ = current_; }
  Size sizeForNumberOfPages(int64_t pages) const;

  void touchesEnded(const TouchSet& touches, Event* event) override;

 protected:
  bool handlesTapsItself() const override { return true; }
  void appendDescription(std::string& line) const override;

 private:
  int64_t pages_ = 0;
  int64_t current_ = 0;
  int64_t displayed_ = 0;
  bool hidesForSinglePage_ = false;
  bool defers_ = false;
};

}  // namespace platform
