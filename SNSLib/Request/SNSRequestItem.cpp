/*
 * Gives a request item its elapsed time since its stored request time.
 */
#include "SNSLib/Request/SNSRequestItem.h"

double SNSRequestItem::time() const {
  if (!requestTimePoint_) return 0;
  return platform::Date::now().timeIntervalSince1970() - requestTimePoint_->timeIntervalSince1970();
}
