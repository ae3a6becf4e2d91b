/*
 * Builds the reminder row: the constructor places a bell icon, and setReminders swaps out the
 * tagged reminder lines for new text views stacked downward from the icon's top, adding each
 * line's height to cellHeight_. Each line carries a tag from kFirstLineTag upward, which is how
 * setReminders finds old lines to remove and how lines() reads them back. cellHeight() puts a
 * 22-point floor under the stored value and returns 22 outright while the icon is hidden.
 */
#include "app/anniversary/views/THAnniversaryRemindCell.h"

#include <algorithm>

#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "platform/graphics/Image.h"

THAnniversaryRemindCell::THAnniversaryRemindCell() {
  setFrame({0, 0, 320, 22});
  setBackgroundColor(platform::Color::clear());
  remindIconImageView_ = std::make_shared<platform::ImageView>(platform::Rect{10, 10, 14, 14});
  remindIconImageView_->setImage(platform::Image::imageNamed("anniversaryRemindIcon.png"));
  remindIconImageView_->setBackgroundColor(THAnniversaryTextRuns::rgb(255, 116, 147));
  contentView()->addSubview(remindIconImageView_);
}

void THAnniversaryRemindCell::setReminders(const std::vector<std::shared_ptr<THAnniversaryReminderData>>& reminders) {
  std::vector<std::shared_ptr<platform::View>> old;
  for (const auto& v : contentView()->subviews()) {
    // Only views with line tags are removed, so the icon and any other subview survive repeated
    // calls.
    if (v->tag() >= kFirstLineTag && v->tag() <= kLastLineTag) old.push_back(v);
  }
  for (const auto& v : old) v->removeFromSuperview();
  if (reminders.empty()) {
    remindIconImageView_->setHidden(true);
    cellHeight_ = 22;
    setFrame({0, 0, 320, cellHeight()});
    return;
  }
  remindIconImageView_->setHidden(false);
  // Lines start 5 points above the icon's top (10 - 5 = 5), and the height starts from the same
  // value, so the top margin is part of the height.
  double y = remindIconImageView_->frame().minY() - 5;
  cellHeight_ = y;
  auto sorted = reminders;
  // Largest offsetTimeInterval first; the stable sort keeps equal offsets in the order given.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a->offsetTimeInterval() > b->offsetTimeInterval();
  });
  // At most 101 lines (tags 10000 to 10100), so every tag stays inside the range that lines() and
  // the removal loop look for.
  const size_t count = std::min<size_t>(sorted.size(), static_cast<size_t>(kLastLineTag - kFirstLineTag + 1));
  for (size_t i = 0; i < count; ++i) {
    const std::string description = sorted[i]->remindDescription();
    // An empty description adds no line but still uses its index, so tags can skip numbers.
    if (description.empty()) continue;
    using namespace THAnniversaryTextRuns;
    auto line = THAnniversaryTextRuns::makeTextView({28, y, 280, 80}, {run(description, "Verdana", 14, grey())});
    line->setTag(kFirstLineTag + static_cast<int64_t>(i));
    // draw() must run before textHeight() and textWidth() are read; the frame is then shrunk to
    // the measured text.
    line->draw();
    const double h = line->textHeight();
    line->setFrame({28, y, line->textWidth(), h});
    contentView()->addSubview(line);
    y += h;
    cellHeight_ += h;
  }
  // Bottom margin. Example: one 17-point line gives 5 + 17 + 8 = 30.
  cellHeight_ += 8;
  setFrame({0, 0, 320, cellHeight()});
}

double THAnniversaryRemindCell::cellHeight() const {
  // Returns 22 while the icon is hidden, whatever is stored. Otherwise the stored height is used,
  // but never less than 22.
  if (remindIconImageView_->isHidden()) return 22;
  return std::max(22.0, cellHeight_);
}

// Lines are ordered by their top edge, not by their tags.
std::vector<std::string> THAnniversaryRemindCell::lines() const {
  std::vector<std::pair<double, std::string>> found;
  for (const auto& v : contentView()->subviews()) {
    if (v->tag() < kFirstLineTag || v->tag() > kLastLineTag) continue;
    if (auto text = v->displayedText()) found.emplace_back(v->frame().minY(), *text);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}
