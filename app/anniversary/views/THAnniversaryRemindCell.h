#pragma once
// THAnniversaryRemindCell: the detail screen's reminder row: one line per reminder, the same day
// first and the earliest last, beside a bell icon; 22 points high without reminders.

#include <memory>
#include <vector>

#include "app/anniversary/model/THAnniversaryReminderData.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

class THAnniversaryRemindCell : public platform::TableViewCell {
 public:
  static constexpr int64_t kFirstLineTag = 10000;
  static constexpr int64_t kLastLineTag = 10100;

  THAnniversaryRemindCell();

  void setReminders(const std::vector<std::shared_ptr<THAnniversaryReminderData>>& reminders);
  double cellHeight() const;
  // The reminder lines shown, top to bottom.
  std::vector<std::string> lines() const;
  const std::shared_ptr<platform::ImageView>& remindIconImageView() const { return remindIconImageView_; }

 private:
  std::shared_ptr<platform::ImageView> remindIconImageView_;
  double cellHeight_ = 22;
};
