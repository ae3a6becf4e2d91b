#pragma once
// THAnniversaryCell: a row of the anniversary list: title, date, the days passed or left (a
// rich-text line made on first use) or the today label, over a background picture.

#include <cstdint>
#include <memory>
#include <string>

#include "app/richtext/SNSTextView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class THAnniversaryCell : public platform::TableViewCell {
 public:
  THAnniversaryCell();

  void setDaysPast(int32_t days);
  void setDaysToFire(int32_t days);
  void clearDaysView();
  void setIsToday(bool today);

  const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::Label>& dateLabel() const { return dateLabel_; }
  const std::shared_ptr<platform::Label>& daysLabel() const { return daysLabel_; }
  const std::shared_ptr<platform::Label>& descLabel() const { return descLabel_; }
  const std::shared_ptr<platform::Label>& todayLabel() const { return todayLabel_; }
  const std::shared_ptr<platform::ImageView>& backImgView() const { return backImgView_; }
  const std::shared_ptr<SNSTextView>& textView() const { return textView_; }
  // The background picture's name (set by the list).
  const std::string& backgroundImageName() const { return backgroundImageName_; }
  void setBackgroundImageName(const std::string& name);

 private:
  void setDays(const char* word, int32_t days, platform::Color numberColor);

  std::shared_ptr<platform::Label> titleLabel_;
  std::shared_ptr<platform::Label> dateLabel_;
  std::shared_ptr<platform::Label> daysLabel_;
  std::shared_ptr<platform::Label> descLabel_;
  std::shared_ptr<platform::Label> todayLabel_;
  std::shared_ptr<platform::ImageView> backImgView_;
  std::shared_ptr<SNSTextView> textView_;
  std::string backgroundImageName_;
};
