/*
 * Declares one app's registration fields as plain getters and setters over private members. The
 * type plugs into the platform's keyed archiving by its class name, so a stored record can be
 * written and rebuilt; each field's archive key is fixed in the source file.
 */
#pragma once
// An app's registration as the messaging app describes it (names, descriptions, addresses,
// update times and flags); archivable. Texts are empty when not set.

#include <cstdint>
#include <string>

#include "platform/foundation/Coding.h"

class AppRegisterInfo : public platform::Coding {
 public:
  // Returned by className and used for registration, so archives find this type by this text.
  // Renaming it would leave records archived under the old name without a matching class.
  static constexpr const char* kClassName = "AppRegisterInfo";

  // Making one registers the class, which reading an archive back depends on.
  AppRegisterInfo();
  // Made again from an archive.
  explicit AppRegisterInfo(platform::KeyedUnarchiver& coder);
  // Registers the class with the unarchiver (once).
  static void registerCodingClass();

  std::string className() const override { return kClassName; }
  // Writes texts only when non-empty, and counts and flags always.
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  // "{ name:<appName> appid:<appID>}", "(null)" standing for an unset text.
  std::string description() const;

  uint32_t appInfoVer() const { return appInfoVer_; }
  void setAppInfoVer(uint32_t appInfoVer) { appInfoVer_ = appInfoVer; }
  bool needUpdateInfo() const { return needUpdateInfo_; }
  void setNeedUpdateInfo(bool needUpdateInfo) { needUpdateInfo_ = needUpdateInfo; }
  bool needUpdateIcon() const { return needUpdateIcon_; }
  void setNeedUpdateIcon(bool needUpdateIcon) { needUpdateIcon_ = needUpdateIcon; }
  bool needUpdateWatermark() const { return needUpdateWatermark_; }
  void setNeedUpdateWatermark(bool needUpdateWatermark) { needUpdateWatermark_ = needUpdateWatermark; }
  // Getters return references to the members, valid while the object lives and until the matching
  // setter runs.
  const std::string& appName() const { return appName_; }
  // Setters take texts by value and move them in, so a caller can hand over a temporary without a
  // copy.
  void setAppName(std::string appName) { appName_ = std::move(appName); }
  const std::string& appName4ZhTw() const { return appName4ZhTw_; }
  void setAppName4ZhTw(std::string appName4ZhTw) { appName4ZhTw_ = std::move(appName4ZhTw); }
  const std::string& appName4EnUs() const { return appName4EnUs_; }
  void setAppName4EnUs(std::string appName4EnUs) { appName4EnUs_ = std::move(appName4EnUs); }
  const std::string& appID() const { return appID_; }
  void setAppID(std::string appID) { appID_ = std::move(appID); }
  const std::string& appIdentifier() const { return appIdentifier_; }
  void setAppIdentifier(std::string appIdentifier) { appIdentifier_ = std::move(appIdentifier); }
  const std::string& appDescription() const { return appDescription_; }
  void setAppDescription(std::string appDescription) { appDescription_ = std::move(appDescription); }
  const std::string& appDescription4ZhTw() const { return appDescription4ZhTw_; }
  void setAppDescription4ZhTw(std::string appDescription4ZhTw) {
    appDescription4ZhTw_ = std::move(appDescription4ZhTw);
  }
  const std::string& appDescription4EnUs() const { return appDescription4EnUs_; }
  void setAppDescription4EnUs(std::string appDescription4EnUs) {
    appDescription4EnUs_ = std::move(appDescription4EnUs);
  }
  const std::string& appInstallUrl() const { return appInstallUrl_; }
  void setAppInstallUrl(std::string appInstallUrl) { appInstallUrl_ = std::move(appInstallUrl); }
  bool appAddedByUser() const { return appAddedByUser_; }
  void setAppAddedByUser(bool appAddedByUser) { appAddedByUser_ = appAddedByUser; }
  const std::string& appIconUrl() const { return appIconUrl_; }
  void setAppIconUrl(std::string appIconUrl) { appIconUrl_ = std::move(appIconUrl); }
  const std::string& appWatermarkUrl() const { return appWatermarkUrl_; }
  void setAppWatermarkUrl(std::string appWatermarkUrl) { appWatermarkUrl_ = std::move(appWatermarkUrl); }
  uint32_t lastUpdateInfoTime() const { return lastUpdateInfoTime_; }
  void setLastUpdateInfoTime(uint32_t lastUpdateInfoTime) { lastUpdateInfoTime_ = lastUpdateInfoTime; }
  uint32_t lastUpdateWatermarkTime() const { return lastUpdateWatermarkTime_; }
  void setLastUpdateWatermarkTime(uint32_t lastUpdateWatermarkTime) {
    lastUpdateWatermarkTime_ = lastUpdateWatermarkTime;
  }
  uint32_t lastUpdateIconTime() const { return lastUpdateIconTime_; }
  void setLastUpdateIconTime(uint32_t lastUpdateIconTime) { lastUpdateIconTime_ = lastUpdateIconTime; }
  const std::string& appTypeList() const { return appTypeList_; }
  void setAppTypeList(std::string appTypeList) { appTypeList_ = std::move(appTypeList); }
  const std::string& appDevInfo() const { return appDevInfo_; }
  void setAppDevInfo(std::string appDevInfo) { appDevInfo_ = std::move(appDevInfo); }
  uint32_t appInfoFlag() const { return appInfoFlag_; }
  void setAppInfoFlag(uint32_t appInfoFlag) { appInfoFlag_ = appInfoFlag; }
  uint32_t appUpdateVersion() const { return appUpdateVersion_; }
  void setAppUpdateVersion(uint32_t appUpdateVersion) { appUpdateVersion_ = appUpdateVersion; }
  bool appCanShowNew() const { return appCanShowNew_; }
  void setAppCanShowNew(bool appCanShowNew) { appCanShowNew_ = appCanShowNew; }
  bool isNewApp() const { return isNewApp_; }
  void setIsNewApp(bool isNewApp) { isNewApp_ = isNewApp; }

 private:
  // Archived as a 64-bit integer and narrowed back to 32 bits on decoding.
  uint32_t appInfoVer_ = 0;
  bool needUpdateInfo_ = false;
  bool needUpdateIcon_ = false;
  // Archived under "needUpdateWaterMark", with a capital M.
  bool needUpdateWatermark_ = false;
  std::string appName_;
  std::string appName4ZhTw_;
  std::string appName4EnUs_;
  std::string appID_;
  std::string appIdentifier_;
  // Archived under "description", not under the member's name.
  std::string appDescription_;
  std::string appDescription4ZhTw_;
  std::string appDescription4EnUs_;
  // Archived under "appurl".
  std::string appInstallUrl_;
  // Archived under "added".
  bool appAddedByUser_ = false;
  std::string appIconUrl_;
  std::string appWatermarkUrl_;
  // The three update times are plain 32-bit counts written as 64-bit integers; the code gives them
  // no unit.
  uint32_t lastUpdateInfoTime_ = 0;
  uint32_t lastUpdateWatermarkTime_ = 0;
  uint32_t lastUpdateIconTime_ = 0;
  std::string appTypeList_;
  std::string appDevInfo_;
  // Written as a signed 32-bit integer. The casts keep all 32 bits, so large values come back
  // unchanged; the same holds for appUpdateVersion_.
  uint32_t appInfoFlag_ = 0;
  uint32_t appUpdateVersion_ = 0;
  bool appCanShowNew_ = false;
  bool isNewApp_ = false;
};
