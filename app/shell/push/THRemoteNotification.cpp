/*
 * Reads one push payload into the notification's fields, converting numbers given as text.
 */
#include "app/shell/push/THRemoteNotification.h"

#include "SNSLib/Service/SNSConvertUtil.h"

void THRemoteNotification::setSourceData(const platform::Value& payload) {
  sourceData_ = payload;
  const platform::Value& aps = payload["aps"];
  // The raw payload is kept even when it is not a dictionary with "aps"; in that case every other
  // field keeps its value.
  if (!payload.isDictionary() || !payload.contains("aps")) return;
  if (auto v = SNSConvertUtil::numberWithObject(payload["type"]); v.isNumber()) type_ = v.intValue();
  if (auto v = SNSConvertUtil::numberWithObject(payload["ts"]); v.isNumber()) {
    // "ts" is read as seconds since 1970.
    receiveDate_ = platform::Date::fromTimeIntervalSince1970(v.doubleValue());
  }
  alertBody_ = SNSConvertUtil::stringWithObject(aps["alert"]);
  if (aps["sound"].isString()) sound_ = aps["sound"].string();
  if (auto v = SNSConvertUtil::numberWithObject(aps["badge"]); v.isNumber()) badgeNumber_ = v.intValue();
  data_ = SNSConvertUtil::dictionaryWithObject(aps["data"]);
}
