#pragma once
// THAnniversaryTodayInfoCell: the detail screen's row on the anniversary's own day: one line of
// highlighted greeting beside a write-record button, on a background picture by kind.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/richtext/SNSTextView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

class THAnniversaryTodayInfoCell : public platform::TableViewCell {
 public:
  THAnniversaryTodayInfoCell();

  void setDesStr(const std::optional<std::string>& desStr, int32_t anniversaryType);
  static std::string backgroundImageNameForType(int32_t type);

  const std::shared_ptr<SNSTextView>& textView() const { return textView_; }
  const std::shared_ptr<platform::Button>& writeRecordBtn() const { return writeRecordBtn_; }
  const std::string& backgroundImageName() const { return backgroundImageName_; }

 private:
  std::shared_ptr<SNSTextView> textView_;
  std::shared_ptr<platform::Button> writeRecordBtn_;
  std::shared_ptr<platform::ImageView> bgImgView_;
  std::string backgroundImageName_;
};
