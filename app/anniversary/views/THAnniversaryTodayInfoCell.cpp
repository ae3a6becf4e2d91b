/*
 * Lays out the today row. The constructor adds a tinted background image view and a write-record
 * button that takes no touches. setDesStr replaces the greeting text view on each call, sizes it
 * to its drawn height and centres it vertically on the button. It then picks the background
 * picture by anniversary kind through backgroundImageNameForType and keeps the chosen name for
 * reading back.
 */
#include "app/anniversary/views/THAnniversaryTodayInfoCell.h"

#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

THAnniversaryTodayInfoCell::THAnniversaryTodayInfoCell() {
  setFrame({0, 0, 320, 112});
  setBackgroundColor(platform::Color::clear());
  bgImgView_ = std::make_shared<platform::ImageView>(platform::Rect{5, 4, 310, 104});
  bgImgView_->setBackgroundColor(THAnniversaryTextRuns::rgb(255, 240, 244));
  contentView()->addSubview(bgImgView_);
  writeRecordBtn_ = std::make_shared<platform::Button>(platform::Rect{200, 60, 100, 34});
  // The button title is fixed here and not changed by setDesStr.
  writeRecordBtn_->setTitle(std::string("写记录"), platform::ControlState::Normal);
  writeRecordBtn_->setTitleColor(platform::Color::whiteColor(), platform::ControlState::Normal);
  writeRecordBtn_->setBackgroundColor(THAnniversaryTextRuns::rgb(254, 108, 140));
  writeRecordBtn_->setUserInteractionEnabled(false);  // the row's selection writes the record
  contentView()->addSubview(writeRecordBtn_);
}

std::string THAnniversaryTodayInfoCell::backgroundImageNameForType(int32_t type) {
  switch (type) {
    case kTHAnniversaryWedding:
      return "anniversaryDetailTodayCellBgMerry.png";
    case kTHAnniversaryBirthday:
      return "anniversaryDetailTodayCellBgBirthday.png";
    case kTHAnniversaryLove:
      return "anniversaryDetailTodayCellBgLove.png";
    // Any kind other than the three named constants, unknown values included, gets the normal
    // picture.
    default:
      return "anniversaryDetailTodayCellBgNormal.png";
  }
}

void THAnniversaryTodayInfoCell::setDesStr(const std::optional<std::string>& desStr, int32_t anniversaryType) {
  using namespace THAnniversaryTextRuns;
  // Removing the previous greeting view keeps repeated calls from stacking greetings on top of
  // each other.
  if (textView_) textView_->removeFromSuperview();
  // A missing greeting becomes an empty run, so a text view is always built.
  textView_ = THAnniversaryTextRuns::makeTextView({33, 55, 100, 60}, {run(desStr.value_or(""), "Verdana-Bold", 16, rgb(254, 108, 140))});
  textView_->setUserInteractionEnabled(false);
  // Drawing first makes textHeight() valid for the frame set next.
  textView_->draw();
  textView_->setFrame({33, 55, 100, textView_->textHeight()});
  contentView()->addSubview(textView_);
  // Keeps x and takes the button's vertical centre (60 + 34 / 2 = 77), so the greeting lines up
  // with the button whatever its height.
  textView_->setCenter({textView_->center().x, writeRecordBtn_->center().y});
  backgroundImageName_ = backgroundImageNameForType(anniversaryType);
  bgImgView_->setImage(platform::Image::imageNamed(backgroundImageName_));
}
