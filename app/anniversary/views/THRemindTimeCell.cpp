/*
 * Lays out a reminder-time row: a background image, an info label, and a date label and check mark
 * that both start hidden. Each setter changes one part. The mode picks the background picture and
 * stores its name. Selection shows or hides the mark and records isSelected_. Whether a date text
 * is given shows or hides the date label.
 */
#include "app/anniversary/views/THRemindTimeCell.h"

#include "platform/graphics/Image.h"

THRemindTimeCell::THRemindTimeCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  backImgView_ = std::make_shared<platform::ImageView>(platform::Rect{0, 0, 300, 38});
  infoLabel_ = std::make_shared<platform::Label>(platform::Rect{15, 0, 200, 38});
  // Up to the selection mark: a lunar date ("农历正月十五") fits whole.
  dateLabel_ = std::make_shared<platform::Label>(platform::Rect{160, 0, 105, 38});
  dateLabel_->setFont(platform::Font::systemFont(16));
  dateLabel_->setHidden(true);
  selectImgView_ = std::make_shared<platform::ImageView>(platform::Rect{265, 10, 18, 18});
  selectImgView_->setImage(platform::Image::imageNamed("anniversary_selected.png"));
  selectImgView_->setHidden(true);
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{backImgView_, infoLabel_, dateLabel_,
                                                                              selectImgView_}) {
    // The views are added to the cell itself, not to its contentView.
    addSubview(v);
  }
}

std::string THRemindTimeCell::backgroundImageNameForMode(int32_t mode) {
  switch (mode) {
    // Mode 2 and every value not listed fall through to the middle picture.
    case 0:
      return "anniversary_setupCell.png";
    case 1:
      return "anniversary_cellTop1.png";
    case 3:
      return "anniversary_cellBtm.png";
    default:
      return "anniversary_cellMid.png";
  }
}

void THRemindTimeCell::setBackGroundMode(int32_t mode) {
  backgroundImageName_ = backgroundImageNameForMode(mode);
  backImgView_->setImage(platform::Image::imageNamed(backgroundImageName_));
}

void THRemindTimeCell::setCellSelected(bool selected) {
  isSelected_ = selected;
  selectImgView_->setHidden(!selected);
}

void THRemindTimeCell::setCellInfoText(const std::optional<std::string>& text) {
  // A missing text changes neither the stored infoText_ nor the label.
  if (!text) return;
  infoText_ = *text;
  infoLabel_->setText(*text);
}

void THRemindTimeCell::setCellDateText(const std::optional<std::string>& text) {
  // A missing date hides the label but keeps its old text, which shows again on the next call that
  // gives a date.
  if (!text) {
    dateLabel_->setHidden(true);
    return;
  }
  dateLabel_->setHidden(false);
  dateLabel_->setText(*text);
}
