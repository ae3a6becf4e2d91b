/*
 * Archives an app registration record through keyed coders and reads it back, each field under a
 * fixed key. The default constructor registers the class name once per process so the unarchiver
 * can rebuild objects. The archive constructor then restores every field, and encodeWithCoder
 * writes them under the same keys. Empty texts are not written and come back empty, while numbers
 * and flags are always written.
 */
#include "share/AppRegisterInfo.h"

#include <mutex>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

AppRegisterInfo::AppRegisterInfo() {
  // Registration happens here and not in the archive constructor. A default-constructed object, or
  // a direct call to registerCodingClass, must therefore come before the first unarchiving.
  registerCodingClass();
}

AppRegisterInfo::AppRegisterInfo(platform::KeyedUnarchiver& coder) {
  // 64-bit archive values are narrowed to 32 bits, so an archived 0x100000005 would come back as
  // 5.
  appInfoVer_ = static_cast<uint32_t>(coder.decodeInt64ForKey("appInfoVer"));
  needUpdateInfo_ = coder.decodeBoolForKey("needUpdateInfo");
  needUpdateIcon_ = coder.decodeBoolForKey("needUpdateIcon");
  needUpdateWatermark_ = coder.decodeBoolForKey("needUpdateWaterMark");
  // A missing text key yields no value and is kept as an empty string, matching the encoder, which
  // skips empty texts.
  appName_ = coder.decodeStringForKey("appName").value_or("");
  appName4ZhTw_ = coder.decodeStringForKey("appName4ZhTw").value_or("");
  appName4EnUs_ = coder.decodeStringForKey("appName4EnUs").value_or("");
  appID_ = coder.decodeStringForKey("appID").value_or("");
  appIdentifier_ = coder.decodeStringForKey("appIdentifier").value_or("");
  appDescription_ = coder.decodeStringForKey("description").value_or("");
  appDescription4ZhTw_ = coder.decodeStringForKey("description4ZhTw").value_or("");
  appDescription4EnUs_ = coder.decodeStringForKey("description4EnUs").value_or("");
  appInstallUrl_ = coder.decodeStringForKey("appurl").value_or("");
  appAddedByUser_ = coder.decodeBoolForKey("added");
  appIconUrl_ = coder.decodeStringForKey("appiconurl").value_or("");
  appWatermarkUrl_ = coder.decodeStringForKey("appwatermarkurl").value_or("");
  lastUpdateInfoTime_ = static_cast<uint32_t>(coder.decodeInt64ForKey("lastUpdateInfoTime"));
  lastUpdateWatermarkTime_ = static_cast<uint32_t>(coder.decodeInt64ForKey("lastUpdateWatermarkTime"));
  lastUpdateIconTime_ = static_cast<uint32_t>(coder.decodeInt64ForKey("lastUpdateIconTime"));
  appTypeList_ = coder.decodeStringForKey("apptypelist").value_or("");
  appDevInfo_ = coder.decodeStringForKey("appdevinfo").value_or("");
  // Flags stored as signed 32-bit come back with the same bits: 0x80000000 is archived as
  // -2147483648 and cast back to 0x80000000.
  appInfoFlag_ = static_cast<uint32_t>(coder.decodeInt32ForKey("appinfoflag"));
  appUpdateVersion_ = static_cast<uint32_t>(coder.decodeInt32ForKey("appupdateversion"));
  appCanShowNew_ = coder.decodeBoolForKey("appcanshownew");
  isNewApp_ = coder.decodeBoolForKey("isnewapp");
}

void AppRegisterInfo::registerCodingClass() {
  static std::once_flag once;
  // std::call_once runs the registration a single time, even when the first objects are made on
  // several threads at once.
  std::call_once(once, [] { platform::registerCodingClass<AppRegisterInfo>(kClassName); });
}

void AppRegisterInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeInt64(appInfoVer_, "appInfoVer");
  coder.encodeBool(needUpdateInfo_, "needUpdateInfo");
  coder.encodeBool(needUpdateIcon_, "needUpdateIcon");
  coder.encodeBool(needUpdateWatermark_, "needUpdateWaterMark");
  // The keys must stay in step with the archive constructor, including those that differ from the
  // member name, such as description, appurl and added.
  if (!appName_.empty()) coder.encodeString(appName_, "appName");
  if (!appName4ZhTw_.empty()) coder.encodeString(appName4ZhTw_, "appName4ZhTw");
  if (!appName4EnUs_.empty()) coder.encodeString(appName4EnUs_, "appName4EnUs");
  if (!appID_.empty()) coder.encodeString(appID_, "appID");
  if (!appIdentifier_.empty()) coder.encodeString(appIdentifier_, "appIdentifier");
  if (!appDescription_.empty()) coder.encodeString(appDescription_, "description");
  if (!appDescription4ZhTw_.empty()) coder.encodeString(appDescription4ZhTw_, "description4ZhTw");
  if (!appDescription4EnUs_.empty()) coder.encodeString(appDescription4EnUs_, "description4EnUs");
  if (!appInstallUrl_.empty()) coder.encodeString(appInstallUrl_, "appurl");
  coder.encodeBool(appAddedByUser_, "added");
  if (!appIconUrl_.empty()) coder.encodeString(appIconUrl_, "appiconurl");
  if (!appWatermarkUrl_.empty()) coder.encodeString(appWatermarkUrl_, "appwatermarkurl");
  coder.encodeInt64(lastUpdateInfoTime_, "lastUpdateInfoTime");
  coder.encodeInt64(lastUpdateWatermarkTime_, "lastUpdateWatermarkTime");
  coder.encodeInt64(lastUpdateIconTime_, "lastUpdateIconTime");
  if (!appTypeList_.empty()) coder.encodeString(appTypeList_, "apptypelist");
  if (!appDevInfo_.empty()) coder.encodeString(appDevInfo_, "appdevinfo");
  coder.encodeInt32(static_cast<int32_t>(appInfoFlag_), "appinfoflag");
  coder.encodeInt32(static_cast<int32_t>(appUpdateVersion_), "appupdateversion");
  coder.encodeBool(appCanShowNew_, "appcanshownew");
  coder.encodeBool(isNewApp_, "isnewapp");
}

std::string AppRegisterInfo::description() const {
  // For example, appName "Demo" with no appID gives "{ name:Demo appid:(null)}".
  auto text = [](const std::string& s) { return s.empty() ? std::string("(null)") : s; };
  return "{ name:" + text(appName_) + " appid:" + text(appID_) + "}";
}
