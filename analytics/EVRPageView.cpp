/*
 * Writes page and duration; a referrer equal to the page is stored as "-".
 */
#include "analytics/EVRPageView.h"

void EVRPageView::encode(platform::Value& json) {
  json.set("pi", page_);
  json.set("du", duration_);
  if (refer_ && *refer_ == page_) refer_ = std::string("-");
  if (refer_) json.set("rf", *refer_);
}
