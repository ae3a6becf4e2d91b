/*
 * Turns an order's parameter text into a THServerRemoteParam. Absent or oversized text, or JSON
 * that is not an object, gives nullptr; otherwise date and url are each kept only when they
 * convert cleanly.
 */
#include "app/shell/home/THServerRemoteParam.h"

#include <cmath>

#include "SNSLib/Service/SNSConvertUtil.h"
#include "platform/foundation/Json.h"

std::shared_ptr<THServerRemoteParam> THServerRemoteParam::paramWithString(const std::optional<std::string>& text) {
  if (!text || text->size() > kMaxParamBytes) return nullptr;
  auto json = platform::Json::parse(*text);
  if (!json || !json->isDictionary()) return nullptr;
  auto param = std::make_shared<THServerRemoteParam>();
  const platform::Value date = SNSConvertUtil::numberWithObject((*json)["date"]);
  // A missing, non-numeric, NaN or infinite date leaves date empty instead of rejecting the whole
  // parameter.
  if (!date.isNull() && std::isfinite(date.doubleValue())) param->date = platform::Date(date.doubleValue());
  if (json->contains("url")) {
    auto url = SNSConvertUtil::stringWithObject((*json)["url"]);
    if (url && url->size() <= kMaxUrlBytes) param->url = std::move(url);
  }
  // The full text is kept even when date or url were dropped.
  param->sourceParam = *text;
  return param;
}
