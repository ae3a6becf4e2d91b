/*
 * Holds the app's id, name, version, user-agent word and release version as given at start-up. It
 * is a Coding object, so it can be stored as a value in the cache table and archived with it.
 * Unarchiving goes through the KeyedUnarchiver constructor, which is found by the class name.
 */
#pragma once
// AppInfo: the identity the app gives the network service at start-up. Archivable.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Coding.h"

class AppInfo : public platform::Coding {
 public:
  // Both className and the coding registration use this name, so an archive written with one name
  // is only read back if the registration uses the same one.
  static constexpr const char* kClassName = "AppInfo";

  AppInfo() = default;
  AppInfo(int32_t appId, std::optional<std::string> appName, std::optional<std::string> appVersion,
          std::optional<std::string> xua, std::optional<std::string> releaseVersion = std::nullopt);
  // Reads the fields under the same keys that encodeWithCoder writes.
  explicit AppInfo(platform::KeyedUnarchiver& coder);

  int32_t appId() const { return appId_; }
  void setAppId(int32_t v) { appId_ = v; }
  const std::optional<std::string>& appName() const { return appName_; }
  void setAppName(std::optional<std::string> v) { appName_ = std::move(v); }
  const std::optional<std::string>& appVersion() const { return appVersion_; }
  void setAppVersion(std::optional<std::string> v) { appVersion_ = std::move(v); }
  // The user-agent word given by the app.
  const std::optional<std::string>& xua() const { return xua_; }
  void setXua(std::optional<std::string> v) { xua_ = std::move(v); }
  const std::optional<std::string>& releaseVersion() const { return releaseVersion_; }
  void setReleaseVersion(std::optional<std::string> v) { releaseVersion_ = std::move(v); }

  // Every member is a value, so the copy shares nothing with the original.
  std::shared_ptr<AppInfo> copy() const { return std::make_shared<AppInfo>(*this); }

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

 private:
  // Stays 0 until set.
  int32_t appId_ = 0;
  std::optional<std::string> appName_;
  std::optional<std::string> appVersion_;
  std::optional<std::string> xua_;
  std::optional<std::string> releaseVersion_;
};
