/*
 * Lays out a 320-by-55 list row. It has a white background picture inset 5 points and a bold title
 * with its date below. On the right it shows either a rich-text days line (a word, the number, 天)
 * or the today label. The days line is made on first use and then reused; clearDaysView removes
 * it, and setIsToday clears it before showing the today label. daysLabel and descLabel are created
 * hidden, and nothing here shows them.
 */
#include "app/anniversary/views/THAnniversaryCell.h"

#include <fmt/format.h>

#include "app/anniversary/views/THAnniversaryTextRuns.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

THAnniversaryCell::THAnniversaryCell() {
  setFrame({0, 0, 320, 55});
  setBackgroundColor(platform::Color::clear());
  backImgView_ = std::make_shared<platform::ImageView>(platform::Rect{5, 0, 310, 53});
  backImgView_->setBackgroundColor(platform::Color::whiteColor());
  contentView()->addSubview(backImgView_);
  titleLabel_ = std::make_shared<platform::Label>(platform::Rect{20, 8, 170, 22});
  titleLabel_->setFont(platform::Font::boldSystemFont(17));
  dateLabel_ = std::make_shared<platform::Label>(platform::Rect{20, 28, 170, 18});
  dateLabel_->setFont(platform::Font::systemFont(12));
  dateLabel_->setTextColor(platform::Color::white(0.55));
  daysLabel_ = std::make_shared<platform::Label>(platform::Rect{200, 8, 100, 22});
  daysLabel_->setHidden(true);
  descLabel_ = std::make_shared<platform::Label>(platform::Rect{200, 28, 100, 18});
  descLabel_->setHidden(true);
  todayLabel_ = std::make_shared<platform::Label>(platform::Rect{200, 8, 100, 30});
  todayLabel_->setText("就是今天");
  todayLabel_->setFont(platform::Font::boldSystemFont(18));
  todayLabel_->setTextColor(THAnniversaryTextRuns::rgb(255, 116, 147));
  todayLabel_->setTextAlignment(platform::TextAlignment::Right);
  todayLabel_->setHidden(true);
  // All labels get a clear background and are added in this order, after the background picture,
  // so they draw above it.
  for (const auto& label : {titleLabel_, dateLabel_, daysLabel_, descLabel_, todayLabel_}) {
    label->setBackgroundColor(platform::Color::clear());
    contentView()->addSubview(label);
  }
}

void THAnniversaryCell::setBackgroundImageName(const std::string& name) {
  backgroundImageName_ = name;
  backImgView_->setImage(platform::Image::imageNamed(name));
}

void THAnniversaryCell::setDays(const char* word, int32_t days, platform::Color numberColor) {
  using namespace THAnniversaryTextRuns;
  // The text view is made once and afterwards only given new runs, so repeated calls don't stack
  // views.
  if (!textView_) {
    textView_ = THAnniversaryTextRuns::makeTextView({100, 6, 200, 50}, {});
    textView_->alignType = 3;
    textView_->setUserInteractionEnabled(false);
    contentView()->addSubview(textView_);
  }
  // The runs are the word in grey, the count in bold in the given colour, and 天 in grey. For
  // example, setDaysPast(12) draws 已经 12 天 with a pink 12.
  textView_->setTextViewComponents(SNSTextView::ComponentList{run(word, "Verdana", 17, grey()),
                                                              run(fmt::format("{}", days), "Verdana-Bold", 17, numberColor),
                                                              run("天", "Verdana", 17, grey())});
  textView_->draw();
  todayLabel_->setHidden(true);
  // After drawing, the view is moved to the today label's top (y 8), keeping its x and size.
  platform::Rect frame = textView_->frame();
  frame.origin.y = todayLabel_->frame().minY();
  textView_->setFrame(frame);
}

void THAnniversaryCell::setDaysPast(int32_t days) { setDays("已经", days, THAnniversaryTextRuns::rgb(255, 116, 147)); }

void THAnniversaryCell::setDaysToFire(int32_t days) { setDays("还有", days, THAnniversaryTextRuns::rgb(34, 136, 161)); }

void THAnniversaryCell::clearDaysView() {
  // Dropping the pointer makes the next setDays build a fresh view.
  if (textView_) textView_->removeFromSuperview();
  textView_ = nullptr;
  todayLabel_->setHidden(true);
}

void THAnniversaryCell::setIsToday(bool today) {
  if (today) {
    todayLabel_->setHidden(false);
    // clearDaysView hides the today label, so it has to be shown again after that call.
    clearDaysView();
    todayLabel_->setHidden(false);
  } else {
    todayLabel_->setHidden(true);
  }
}
