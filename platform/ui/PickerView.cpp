/*
 * Shows one centred label per component, holding the title of that component's selected row. rows_
 * caches each component's row count and selected_ each selection. load fills both from the data
 * source lazily, on the first query or layout, and reloadComponent refreshes a single component.
 * After any change, refreshLabels matches the labels to the components, resets their text and asks
 * for layout. layoutSubviews then places the labels side by side using rowSizeForComponent. Only
 * spinToRow notifies the delegate.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace platform {

PickerView::PickerView() : PickerView(Rect(0, 0, 320, 216)) {}

// A zero or negative height is replaced by the default 216 points; the width is kept as given.
PickerView::PickerView(const Rect& frame) : View(Rect(frame.origin, Size{frame.width(), frame.height() > 0 ? frame.height() : 216})) {
  setBackgroundColor(Color::white(0.9));
}

void PickerView::load() {
  auto ds = dataSource();
  // A missing data source or a negative count gives zero components.
  int64_t n = ds ? std::max<int64_t>(0, ds->numberOfComponentsInPickerView(*this)) : 0;
  // rows_ is rebuilt from scratch but selected_ is only resized, so components that still exist
  // keep their selection and new components start at row 0.
  rows_.assign(static_cast<size_t>(n), 0);
  selected_.resize(static_cast<size_t>(n), 0);
  for (int64_t c = 0; c < n; ++c) {
    rows_[static_cast<size_t>(c)] = std::max<int64_t>(0, ds->pickerViewNumberOfRowsInComponent(*this, c));
    int64_t& sel = selected_[static_cast<size_t>(c)];
    // A selection past the end moves to the last row; e.g. row 7 in a component that is now 5 rows
    // long becomes row 4. An empty component holds 0, which is reported as -1.
    sel = rows_[static_cast<size_t>(c)] == 0 ? 0 : std::clamp<int64_t>(sel, 0, rows_[static_cast<size_t>(c)] - 1);
  }
  loaded_ = true;
  refreshLabels();
}

int64_t PickerView::numberOfComponents() {
  // The first query triggers the load, so counts are never read before the data source has been
  // asked.
  if (!loaded_) load();
  return static_cast<int64_t>(rows_.size());
}

int64_t PickerView::numberOfRowsInComponent(int64_t component) {
  if (!loaded_) load();
  if (component < 0 || component >= static_cast<int64_t>(rows_.size())) return 0;
  return rows_[static_cast<size_t>(component)];
}

Size PickerView::rowSizeForComponent(int64_t component) {
  int64_t n = numberOfComponents();
  if (component < 0 || component >= n) return {};
  auto d = delegate();
  // Without a width from the delegate, the bounds are split evenly; e.g. 320 points and 3
  // components give about 106.7 points each.
  double width = (d ? d->pickerViewWidthForComponent(*this, component) : std::nullopt)
                     .value_or(bounds().width() / static_cast<double>(std::max<int64_t>(1, n)));
  double height = (d ? d->pickerViewRowHeightForComponent(*this, component) : std::nullopt).value_or(44);
  return {width, height};
}

void PickerView::reloadAllComponents() { load(); }

void PickerView::reloadComponent(int64_t component) {
  // Before the first load there is nothing cached for one component, so everything is loaded.
  if (!loaded_) {
    load();
    return;
  }
  auto ds = dataSource();
  // When the data source is absent or the component is out of range, everything is left as it was.
  if (!ds || component < 0 || component >= static_cast<int64_t>(rows_.size())) return;
  auto c = static_cast<size_t>(component);
  rows_[c] = std::max<int64_t>(0, ds->pickerViewNumberOfRowsInComponent(*this, component));
  selected_[c] = rows_[c] == 0 ? 0 : std::clamp<int64_t>(selected_[c], 0, rows_[c] - 1);
  refreshLabels();
}

void PickerView::selectRow(int64_t row, int64_t component, bool animated) {
  (void)animated;
  // numberOfRowsInComponent returns 0 for a component that does not exist, so this check also
  // keeps the index below in range.
  if (row < 0 || row >= numberOfRowsInComponent(component)) return;
  selected_[static_cast<size_t>(component)] = row;
  refreshLabels();
}

int64_t PickerView::selectedRowInComponent(int64_t component) {
  // Both a missing component and an empty one give -1; the check also guards the index.
  if (numberOfRowsInComponent(component) == 0) return -1;
  return selected_[static_cast<size_t>(component)];
}

std::optional<std::string> PickerView::titleForRow(int64_t row, int64_t component) {
  auto d = delegate();
  if (!d || row < 0 || row >= numberOfRowsInComponent(component)) return std::nullopt;
  return d->pickerViewTitleForRowForComponent(*this, row, component);
}

void PickerView::spinToRow(int64_t row, int64_t component) {
  if (row < 0 || row >= numberOfRowsInComponent(component)) return;
  // Holds the picker alive through the delegate callback below.
  auto keep = shared();
  selected_[static_cast<size_t>(component)] = row;
  refreshLabels();
  if (auto d = delegate()) d->pickerViewDidSelectRowInComponent(*this, row, component);
}

void PickerView::refreshLabels() {
  // Labels are removed from the end or created until there is exactly one per component.
  while (labels_.size() > rows_.size()) {
    labels_.back()->removeFromSuperview();
    labels_.pop_back();
  }
  while (labels_.size() < rows_.size()) {
    auto l = std::make_shared<Label>();
    l->setBackgroundColor(std::nullopt);
    l->setTextAlignment(TextAlignment::Center);
    l->setFont(Font::boldSystemFont(20));
    addSubview(l);
    labels_.push_back(l);
  }
  for (size_t c = 0; c < labels_.size(); ++c) {
    // An empty component shows empty text, and so does a row the delegate gives no title for.
    auto title = rows_[c] > 0 ? titleForRow(selected_[c], static_cast<int64_t>(c)) : std::nullopt;
    labels_[c]->setText(title.value_or(""));
  }
  setNeedsLayout();
}

void PickerView::layoutSubviews() {
  // Layout can come before any query, so it loads first.
  if (!loaded_) load();
  double x = 0;
  for (size_t c = 0; c < labels_.size(); ++c) {
    Size s = rowSizeForComponent(static_cast<int64_t>(c));
    // Each label is centred vertically at its component's row height and placed right after the
    // previous one.
    labels_[c]->setFrame(Rect(x, (bounds().height() - s.height) / 2, s.width, s.height));
    x += s.width;
  }
}

void PickerView::appendDescription(std::string& line) const {
  line += " selected=[";
  for (size_t c = 0; c < selected_.size(); ++c) {
    if (c) line += ", ";
    // Empty components print -1, matching selectedRowInComponent.
    line += std::to_string(rows_[c] == 0 ? -1 : selected_[c]);
  }
  line += "]";
}

}  // namespace platform
