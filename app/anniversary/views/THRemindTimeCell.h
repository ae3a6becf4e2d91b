#pragma once
// THRemindTimeCell: a row of the reminder-time lists: its text, an optional date text, a check
// mark, and a background by its position in the group.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class THRemindTimeCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "THRemindTimeCell";

  THRemindTimeCell();

  // 0 a single row, 1 the top row, 3 the bottom row, any other value a middle row.
  void setBackGroundMode(int32_t mode);
  void setCellSelected(bool selected);
  void setCellInfoText(const std::optional<std::string>& text);
  void setCellDateText(const std::optional<std::string>& text);
  static std::string backgroundImageNameForMode(int32_t mode);

  bool isSelected() const { return isSelected_; }
  const std::string& backgroundImageName() const { return backgroundImageName_; }
  const std::string& infoText() const { return infoText_; }
  const std::shared_ptr<platform::Label>& infoLabel() const { return infoLabel_; }
  const std::shared_ptr<platform::Label>& dateLabel() const { return dateLabel_; }
  const std::shared_ptr<platform::ImageView>& selectImgView() const { return selectImgView_; }
  const std::shared_ptr<platform::ImageView>& backImgView() const { return backImgView_; }

 private:
  bool isSelected_ = false;
  std::shared_ptr<platform::Label> infoLabel_;
  std::shared_ptr<platform::Label> dateLabel_;
  std::shared_ptr<platform::ImageView> selectImgView_;
  std::shared_ptr<platform::ImageView> backImgView_;
  std::string infoText_;
  std::string backgroundImageName_;
};
