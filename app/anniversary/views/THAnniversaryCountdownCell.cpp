/*
 * Lays out the detail screen's countdown row, 320 by 98 at first. setRestDays rebuilds the
 * description view on every call. It sizes the count label to its number and right-aligns it
 * against the trailing 天 label, then puts the leading word just left of it. If the description
 * would run into that word, the count drops below the description; otherwise both are centred on
 * the background. The first-row flag must be set beforehand: it decides the vertical start, the
 * date line, the background picture and the final height, which callers read from cellHeight.
 */
#include "app/anniversary/views/THAnniversaryCountdownCell.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/anniversary/views/THAnniversaryDetailTitleCell.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TextMeasurer.h"

namespace {
// Right edge of the trailing word, which therefore starts at 270.
constexpr double kCountdownCellRight = 290;

std::shared_ptr<platform::Label> countdownCellLabel(const platform::Rect& frame, const std::string& text, double size,
                                                    platform::Color color) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setText(text);
  label->setFont(platform::Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(platform::Color::clear());
  return label;
}
}  // namespace

THAnniversaryCountdownCell::THAnniversaryCountdownCell() {
  setFrame({0, 0, 320, 98});
  setBackgroundColor(platform::Color::clear());
  detailBgImgView_ = std::make_shared<platform::ImageView>(platform::Rect{5, 0, 310, 98});
  detailBgImgView_->setBackgroundColor(THAnniversaryTextRuns::rgb(255, 246, 248));
  contentView()->addSubview(detailBgImgView_);
  prviousLabel_ = countdownCellLabel({200, 40, 30, 20}, "还有", 14, THAnniversaryTextRuns::grey());
  countDownLabel_ = std::make_shared<platform::Label>(platform::Rect{230, 30, 40, 40});
  countDownLabel_->setFont(platform::Font::named("Verdana-Bold", 30));
  countDownLabel_->setTextColor(THAnniversaryTextRuns::rgb(34, 136, 161));
  countDownLabel_->setBackgroundColor(platform::Color::clear());
  lastLabel_ = countdownCellLabel({kCountdownCellRight - 20, 40, 20, 20}, "天", 14, THAnniversaryTextRuns::grey());
  dateLabel_ = countdownCellLabel({27, 60, 200, 18}, "", 12, platform::Color::white(0.5));
  for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{prviousLabel_, countDownLabel_,
                                                                              lastLabel_, dateLabel_}) {
    contentView()->addSubview(v);
  }
}

void THAnniversaryCountdownCell::setRestDays(int32_t restDays, const std::string& annDesStr, platform::Date date,
                                             bool isLunarDate) {
  using namespace THAnniversaryTextRuns;
  // Each call replaces the description view, so old text never stays under the new one.
  if (textView_) textView_->removeFromSuperview();
  const double y = ifFirstDetailCell_ ? 30 : 37;
  textView_ = THAnniversaryTextRuns::makeTextView({22, y, 265, 80}, {run(annDesStr, "Verdana-Bold", 20, grey())});
  textView_->draw();
  textView_->setFrame({22, y, textView_->textWidth(), textView_->textHeight()});
  contentView()->addSubview(textView_);

  const std::string number = fmt::format("{}", restDays);
  countDownLabel_->setText(number);
  // The number's measured width is rounded up. For example, 33.2 points becomes 34, so the count
  // spans x 236 to 270 and the 30-wide leading word moves to 206.
  const double width = std::ceil(platform::TextMeasurer::sizeOfText(number, countDownLabel_->font()).width);
  platform::Rect countFrame = countDownLabel_->frame();
  // The right edge stays where the words after the number begin.
  const double right = lastLabel_->frame().minX();
  countFrame = {right - width, countFrame.origin.y, width, countFrame.height()};
  countDownLabel_->setFrame(countFrame);
  platform::Rect previous = prviousLabel_->frame();
  previous.origin.x = countFrame.minX() - previous.width();
  prviousLabel_->setFrame(previous);

  const platform::Rect desc = textView_->frame();
  // With the word at 206, a description starting at x 22 and wider than 184 points collides, so
  // the count moves to 20 points below the description.
  if (desc.maxX() > previous.minX()) {
    countFrame.origin.y = desc.maxY() + 20;
    countDownLabel_->setFrame(countFrame);
  } else {
    // Centres on the background's current frame, which the previous call resized to the cell
    // height minus 4.
    const double mid = detailBgImgView_->frame().midY();
    countFrame.origin.y = mid - countFrame.height() / 2;
    countDownLabel_->setFrame(countFrame);
    textView_->setFrame({desc.minX(), mid - desc.height() / 2, desc.width(), desc.height()});
  }
  if (ifFirstDetailCell_) {
    dateLabel_->setHidden(false);
    dateLabel_->setFrame({textView_->frame().minX() + 5, textView_->frame().maxY(), 200, 18});
    dateLabel_->setText(THAnniversaryDateText(date, isLunarDate));
  } else {
    dateLabel_->setHidden(true);
  }
  // Both words follow the count vertically, whichever branch placed it.
  const double countMid = countDownLabel_->frame().midY();
  for (const auto& label : {prviousLabel_, lastLabel_}) {
    platform::Rect f = label->frame();
    f.origin.y = countMid - f.height() / 2;
    label->setFrame(f);
  }
  backgroundImageName_ = ifFirstDetailCell_ ? kFirstBackground : kOtherBackground;
  detailBgImgView_->setImage(platform::Image::imageNamed(backgroundImageName_));
  // On a fresh cell a centred count sits at y 29 to 69. Adding 30 and truncating gives 99, kept
  // since it is above the 98 minimum. Rows other than the first add 7, giving 106. The background
  // is then 4 points shorter than the cell.
  cellHeight_ = std::max(98.0, std::trunc(countDownLabel_->frame().maxY() + 30));
  if (!ifFirstDetailCell_) cellHeight_ += 7;
  setFrame({0, 0, 320, cellHeight_});
  detailBgImgView_->setFrame({5, 0, 310, cellHeight_ - 4});
}
