#pragma once
// Spinning wheels (components) of rows. The data source gives the counts, the delegate the titles
// (or views), widths and row heights, and hears pickerViewDidSelectRowInComponent when a person
// spins a wheel to a row. Selections set in code tell no one; a reload keeps each selection,
// moved to the last row when the component got shorter.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class Label;
class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int64_t numberOfComponentsInPickerView(PickerView& picker) = 0;
  virtual int64_t pickerViewNumberOfRowsInComponent(PickerView& picker, int64_t component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::optional<std::string> pickerViewTitleForRowForComponent(PickerView& picker, int64_t row,
                                                                       int64_t component) {
    (void)picker, (void)row, (void)component;
    return std::nullopt;
  }
  virtual std::shared_ptr<View> pickerViewViewForRowForComponentReusingView(PickerView& picker, int64_t row,
                                                                            int64_t component,
                                                                            std::shared_ptr<View> reusing) {
    (void)picker, (void)row, (void)component, (void)reusing;
    return nullptr;
  }
  // Absent: the picker's width shared among the components.
  virtual std::optional<double> pickerViewWidthForComponent(PickerView& picker, int64_t component) {
    (void)picker, (void)component;
    return std::nullopt;
  }
  // Absent: 44 points.
  virtual std::optional<double> pickerViewRowHeightForComponent(PickerView& picker, int64_t component) {
    (void)picker, (void)component;
    return std::nullopt;
  }
  virtual void pickerViewDidSelectRowInComponent(PickerView& picker, int64_t row, int64_t component) {
    (void)picker, (void)row, (void)component;
  }
};

class PickerView : public View {
 public:
  PickerView();
  explicit PickerView(const Rect& frame);

  std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<PickerViewDataSource> d) { dataSource_ = std::move(d); }
  std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<PickerViewDelegate> d) { delegate_ = std::move(d); }
  bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
  void setShowsSelectionIndicator(bool v) { showsSelectionIndicator_ = v; }

  int64_t numberOfComponents();
  int64_t numberOfRowsInComponent(int64_t component);
  Size rowSizeForComponent(int64_t component);
  void reloadAllComponents();
  void reloadComponent(int64_t component);
  // Out-of-range rows and components are ignored.
  void selectRow(int64_t row, int64_t component, bool animated);
  // -1 for a component that does not exist or has no rows.
  int64_t selectedRowInComponent(int64_t component);
  // The delegate's title of a row (absent when it gives none).
  std::optional<std::string> titleForRow(int64_t row, int64_t component);
  // A person spins a wheel to a row: it is selected and the delegate hears of it.
  void spinToRow(int64_t row, int64_t component);

  void layoutSubviews() override;

 protected:
  void appendDescription(std::string& line) const override;

 private:
  void load();
  void refreshLabels();

  std::weak_ptr<PickerViewDataSource> dataSource_;
  std::weak_ptr<PickerViewDelegate> delegate_;
  bool showsSelectionIndicator_ = false;
  bool loaded_ = false;
  std::vector<int64_t> rows_;
  std::vector<int64_t> selected_;
  std::vector<std::shared_ptr<Label>> labels_;
};

}  // namespace platform
