/*
 * Builds the chat's time header row: a text view, made once per cell on first use, shows a heart,
 * the day word or date with the time, then a second heart. The day word comes from comparing the
 * start of the message's day with the start of today by the server's clock, not the device's.
 */
#include "app/chat/cells/THMessageListTimePointCell.h"

#include <fmt/format.h>

#include "SNSLib/Foundation/SLDateUtil.h"
#include "app/chat/cells/THLayerTextView.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/richtext/SNSTextView.h"
#include "app/richtext/SNSTextViewComponent.h"
#include "platform/foundation/Immortal.h"

THMessageListTimePointCell::THMessageListTimePointCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kClassName) {
  setFrame(platform::Rect(0, 0, 320, kHeight));
  setSelectionStyle(platform::TableViewCellSelectionStyle::None);
  setBackgroundColor(platform::Color::clear());
  contentView()->setBackgroundColor(platform::Color::clear());
}

const std::shared_ptr<SNSImageComponent>& THMessageListTimePointCell::heartComponent() {
  // Built once for the process and never destroyed; setDate puts this same object on both sides of
  // every cell's text.
  static platform::Immortal<std::shared_ptr<SNSImageComponent>> heart(
      SNSImageComponent::withImageName(kHeartImage, platform::Size{12, 12}));
  return *heart;
}

std::shared_ptr<SNSTextView> THMessageListTimePointCell::textView() {
  if (!textView_) {
    textView_ = std::make_shared<THLayerTextView>(bounds());
    textView_->alignType = 2;
    // The width is taken from the bounds at first use; a later change of the cell's frame does not
    // update it.
    textView_->maxTextWidth = bounds().size.width;
    textView_->topPadding = 5;
    textView_->setUserInteractionEnabled(false);
    contentView()->addSubview(textView_);
  }
  return textView_;
}

std::string THMessageListTimePointCell::timeTextWithDate(platform::Date date) {
  const platform::Date today = SLDateUtil::startOfDate(THDateUtil::serverDate());
  const platform::Date day = SLDateUtil::startOfDate(date);
  std::string dayWord;
  // Example: a message from yesterday at 23:50 gives a gap of 86400 and the yesterday word; a date
  // after today gives a negative gap and falls through to the full date.
  const double apart = today.timeIntervalSince1970() - day.timeIntervalSince1970();
  if (apart == 0) {
    dayWord = " 今天";
  } else if (apart >= 86400 && apart < 172800) {
    dayWord = " 昨天";
  } else {
    dayWord = SLDateUtil::convertToStringFromDate(date, std::string(" y-MM-dd"));
  }
  return fmt::format("{} {}", dayWord, SLDateUtil::convertToStringFromDate(date, std::string("HH:mm ")));
}

void THMessageListTimePointCell::setDate(platform::Date date) {
  auto view = textView();
  auto format = std::make_shared<SNSTextFormat>(platform::Font::systemFont(12), platform::Color::white(0.45), 0);
  SNSTextView::ComponentList components;
  // If the heart could not be made, both sides skip it and the time text shows alone.
  if (heartComponent()) components.push_back(heartComponent());
  components.push_back(std::make_shared<SNSStringComponent>(timeTextWithDate(date), format));
  if (heartComponent()) components.push_back(heartComponent());
  view->setTextViewComponents(components);
  view->draw();
}
