#pragma once
// THMessageListTimePointCell: the time header of a run of chat messages: " 今天", " 昨天" or the
// date (" y-MM-dd") by the server's clock, then the time ("HH:mm "), between two hearts. The one
// heart component is shared by every time-point cell of the process.

#include <memory>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/TableViewCell.h"

class SNSTextView;
class SNSImageComponent;

class THMessageListTimePointCell : public platform::TableViewCell {
 public:
  static constexpr const char* kClassName = "THMessageListTimePointCell";
  static constexpr const char* kHeartImage = "heartSymbol.png";
  static constexpr double kHeight = 26;

  THMessageListTimePointCell();

  // Made on first use with the cell's bounds.
  std::shared_ptr<SNSTextView> textView();
  void setDate(platform::Date date);
  // The text between the hearts for a date, by the server's clock.
  static std::string timeTextWithDate(platform::Date date);
  static const std::shared_ptr<SNSImageComponent>& heartComponent();

 private:
  std::shared_ptr<SNSTextView> textView_;
};
