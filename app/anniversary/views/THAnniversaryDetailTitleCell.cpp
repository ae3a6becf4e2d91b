/*
 * Formats anniversary dates and lays out the detail screen's title row. THAnniversaryDateText
 * gives the lunar description when asked for it and the conversion succeeds, and y-MM-dd
 * otherwise; the countdown cell uses it too. setName rebuilds the name view, then shows either a
 * right-hand days line or the today label. It sets the date line under the name and makes the row
 * 40 points taller than the name.
 */
#include "app/anniversary/views/THAnniversaryDetailTitleCell.h"

#include <fmt/format.h>

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Foundation/SLDateUtil.h"
#include "app/anniversary/model/THAnniversaryData.h"
#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "platform/graphics/Font.h"

std::string THAnniversaryDateText(platform::Date date, bool isLunarDate) {
  if (isLunarDate) {
    // A failed lunar conversion falls through to the solar format below.
    if (auto lunar = SLLunarCalendarUtil::lunarDateFromSolarDate(date)) {
      return SLLunarCalendarUtil::descriptionForLunarDate(*lunar);
    }
  }
  return SLDateUtil::convertToStringFromDate(date, std::string("y-MM-dd"));
}

THAnniversaryDetailTitleCell::THAnniversaryDetailTitleCell() {
  setFrame({0, 0, 320, 60});
  setBackgroundColor(platform::Color::clear());
  backgroundImg_ = std::make_shared<platform::ImageView>(platform::Rect{5, 0, 310, 60});
  backgroundImg_->setBackgroundColor(platform::Color::whiteColor());
  contentView()->addSubview(backgroundImg_);
  dateLabel_ = std::make_shared<platform::Label>(platform::Rect{15, 34, 200, 18});
  dateLabel_->setFont(platform::Font::systemFont(12));
  dateLabel_->setTextColor(platform::Color::white(0.5));
  dateLabel_->setBackgroundColor(platform::Color::clear());
  contentView()->addSubview(dateLabel_);
  todayLabel_ = std::make_shared<platform::Label>(platform::Rect{230, 10, 80, 24});
  todayLabel_->setText("就是今天");
  todayLabel_->setFont(platform::Font::boldSystemFont(14));
  todayLabel_->setTextColor(THAnniversaryTextRuns::rgb(254, 108, 140));
  todayLabel_->setBackgroundColor(platform::Color::clear());
  todayLabel_->setHidden(true);
  contentView()->addSubview(todayLabel_);
}

void THAnniversaryDetailTitleCell::setName(const std::string& name, int32_t daysPasted, platform::Date annDate,
                                           int32_t annType, bool isLunarDate) {
  using namespace THAnniversaryTextRuns;
  if (textView_) textView_->removeFromSuperview();
  // The name's height is read before the frame is narrowed to it; it drives the date line's
  // position and the row height.
  textView_ = THAnniversaryTextRuns::makeTextView({10, 10, 180, 80}, {run(name, "Verdana-Bold", 18, platform::Color::black())});
  const double nameHeight = textView_->textHeight();
  textView_->setFrame({10, 10, 180, nameHeight});
  textView_->draw();
  contentView()->addSubview(textView_);

  // Days show from 2 on for every type, and at 1 only for love anniversaries and love milestones.
  // One day on any other type, or 0 or fewer days, shows the today label instead.
  const bool showDays = daysPasted > 1 || (daysPasted == 1 && (annType == kTHAnniversaryLove ||
                                                               annType == kTHAnniversaryLoveMilestone));
  // The old days view is removed and dropped on every call, so a row that switches to today leaves
  // none behind.
  if (dateTextView_) dateTextView_->removeFromSuperview();
  dateTextView_ = nullptr;
  if (showDays) {
    dateTextView_ = THAnniversaryTextRuns::makeTextView({198, 10, 300, 80}, {run(" 已经", "Helvetica", 14, grey()),
                                                  run(fmt::format("{}", daysPasted), "Verdana-Bold", 14, rgb(34, 136, 161)),
                                                  run("天", "Helvetica", 14, grey())});
    const double h = dateTextView_->textHeight();
    const platform::Rect nameFrame = textView_->frame();
    // Centred on the name's middle line, 198 points from the left.
    dateTextView_->setFrame({198, nameFrame.midY() - h / 2, 300, h});
    dateTextView_->draw();
    contentView()->addSubview(dateTextView_);
    dateTextView_->setHidden(false);
    todayLabel_->setHidden(true);
  } else {
    todayLabel_->setHidden(false);
  }
  dateLabel_->setText(THAnniversaryDateText(annDate, isLunarDate));
  platform::Rect dateFrame = dateLabel_->frame();
  // The date line sits just under the name, and the today label aligns with the name's top.
  dateFrame.origin.y = textView_->frame().maxY();
  dateLabel_->setFrame(dateFrame);
  platform::Rect todayFrame = todayLabel_->frame();
  todayFrame.origin.y = textView_->frame().minY();
  todayLabel_->setFrame(todayFrame);
  // For example, a name 22 points high gives a 62-point row, and the background follows it.
  cellHeight_ = nameHeight + 40;
  setFrame({0, 0, 320, cellHeight_});
  backgroundImg_->setFrame({5, 0, 310, cellHeight_});
}
