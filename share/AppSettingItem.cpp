/*
 * Archives an app setting (app id, open id, flag and added-by-user) under fixed keys and rebuilds
 * it from an archive. The default constructor registers the class name once so the unarchiver can
 * find it.
 */
#include "share/AppSettingItem.h"

#include <mutex>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

AppSettingItem::AppSettingItem() {
  registerCodingClass();
}

AppSettingItem::AppSettingItem(platform::KeyedUnarchiver& coder) {
  appID_ = coder.decodeStringForKey("appID").value_or("");
  openID_ = coder.decodeStringForKey("openID").value_or("");
  flag_ = static_cast<uint32_t>(coder.decodeInt32ForKey("flag"));
  appAddedByUser_ = coder.decodeBoolForKey("appAddedByUser");
}

void AppSettingItem::registerCodingClass() {
  static std::once_flag once;
  std::call_once(once, [] { platform::registerCodingClass<AppSettingItem>(kClassName); });
}

void AppSettingItem::encodeWithCoder(platform::KeyedArchiver& coder) const {
  // Empty ids are not written and decode back as empty; the flag goes out as signed 32-bit and
  // keeps its bits.
  if (!appID_.empty()) coder.encodeString(appID_, "appID");
  if (!openID_.empty()) coder.encodeString(openID_, "openID");
  coder.encodeInt32(static_cast<int32_t>(flag_), "flag");
  coder.encodeBool(appAddedByUser_, "appAddedByUser");
}
