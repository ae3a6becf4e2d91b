#pragma once
// THAnniversaryDetailTitleCell: the detail screen's title row: the anniversary's name, how many
// days have passed (or the today label) and its date (solar, or the lunar description).

#include <cstdint>
#include <memory>
#include <string>

#include "app/richtext/SNSTextView.h"
#include "platform/foundation/Date.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class THAnniversaryDetailTitleCell : public platform::TableViewCell {
 public:
  THAnniversaryDetailTitleCell();

  void setName(const std::string& name, int32_t daysPasted, platform::Date annDate, int32_t annType, bool isLunarDate);
  double cellHeight() const { return cellHeight_; }

  const std::shared_ptr<SNSTextView>& textView() const { return textView_; }
  const std::shared_ptr<SNSTextView>& dateTextView() const { return dateTextView_; }
  const std::shared_ptr<platform::Label>& dateLabel() const { return dateLabel_; }
  const std::shared_ptr<platform::Label>& todayLabel() const { return todayLabel_; }

 private:
  std::shared_ptr<SNSTextView> textView_;
  std::shared_ptr<SNSTextView> dateTextView_;
  std::shared_ptr<platform::Label> dateLabel_;
  std::shared_ptr<platform::Label> todayLabel_;
  std::shared_ptr<platform::ImageView> backgroundImg_;
  double cellHeight_ = 60;
};

// The date text of an anniversary row: the lunar description of a lunar day (when the calendar
// has one), else the day as "y-MM-dd".
std::string THAnniversaryDateText(platform::Date date, bool isLunarDate);
