#pragma once
// An app's setting as the messaging app keeps it: app id, open id, flags; archivable. Texts are
// empty when not set.

#include <cstdint>
#include <string>

#include "platform/foundation/Coding.h"

class AppSettingItem : public platform::Coding {
 public:
  static constexpr const char* kClassName = "AppSettingItem";

  AppSettingItem();
  // Made again from an archive.
  explicit AppSettingItem(platform::KeyedUnarchiver& coder);
  // Registers the class with the unarchiver (once).
  static void registerCodingClass();

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  const std::string& appID() const { return appID_; }
  void setAppID(std::string appID) { appID_ = std::move(appID); }
  const std::string& openID() const { return openID_; }
  void setOpenID(std::string openID) { openID_ = std::move(openID); }
  uint32_t flag() const { return flag_; }
  void setFlag(uint32_t flag) { flag_ = flag; }
  bool appAddedByUser() const { return appAddedByUser_; }
  void setAppAddedByUser(bool appAddedByUser) { appAddedByUser_ = appAddedByUser; }

 private:
  std::string appID_;
  std::string openID_;
  uint32_t flag_ = 0;
  bool appAddedByUser_ = false;
};
