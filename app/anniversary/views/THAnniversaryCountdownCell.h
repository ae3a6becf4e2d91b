#pragma once
// THAnniversaryCountdownCell: the detail screen's countdown row: a description (the name, "N周年"
// or a milestone's name), the number of days left between two words, and, when it is the first
// row of the screen, the anniversary's date.

#include <cstdint>
#include <memory>
#include <string>

#include "app/richtext/SNSTextView.h"
#include "platform/foundation/Date.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class THAnniversaryCountdownCell : public platform::TableViewCell {
 public:
  static constexpr const char* kFirstBackground = "anniversaryRecommendLove.png";
  static constexpr const char* kOtherBackground = "anniversaryDetailHasArrow.png";

  THAnniversaryCountdownCell();

  void setRestDays(int32_t restDays, const std::string& annDesStr, platform::Date date, bool isLunarDate);
  void setIfFirstDetailCell(bool first) { ifFirstDetailCell_ = first; }
  bool ifFirstDetailCell() const { return ifFirstDetailCell_; }
  double cellHeight() const { return cellHeight_; }

  const std::shared_ptr<SNSTextView>& textView() const { return textView_; }
  const std::shared_ptr<platform::Label>& countDownLabel() const { return countDownLabel_; }
  const std::shared_ptr<platform::Label>& dateLabel() const { return dateLabel_; }
  const std::string& backgroundImageName() const { return backgroundImageName_; }

 private:
  std::shared_ptr<SNSTextView> textView_;
  std::shared_ptr<platform::Label> countDownLabel_;
  std::shared_ptr<platform::Label> prviousLabel_;
  std::shared_ptr<platform::Label> lastLabel_;
  std::shared_ptr<platform::Label> dateLabel_;
  std::shared_ptr<platform::ImageView> detailBgImgView_;
  std::string backgroundImageName_;
  bool ifFirstDetailCell_ = false;
  double cellHeight_ = 98;
};
