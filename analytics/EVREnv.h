/*
 * Holds plain text values that EVRHelper::collectEnv fills once; nothing here checks or derives
 * them. EVREvent writes sdk_version, deviceid, and ifa and ifv only when set, into every event
 * header. EVRErrorEvent writes app_version.
 */
#pragma once
// EVREnv: the device and app environment, collected once per process by EVRHelper.

#include <optional>
#include <string>

class EVREnv {
 public:
  const std::string& platform() const { return platform_; }
  void setPlatform(std::string v) { platform_ = std::move(v); }
  const std::string& os_version() const { return osVersion_; }
  void setOs_version(std::string v) { osVersion_ = std::move(v); }
  // From platform::Device::machine(), while modulename comes from the UIDevice's model().
  const std::string& devicename() const { return devicename_; }
  void setDevicename(std::string v) { devicename_ = std::move(v); }
  const std::string& modulename() const { return modulename_; }
  void setModulename(std::string v) { modulename_ = std::move(v); }
  // Pixel size "WxH", bounds times scale, e.g. "750x1334"; "0x0" without a main screen.
  const std::string& resolution() const { return resolution_; }
  void setResolution(std::string v) { resolution_ = std::move(v); }
  const std::string& timezone() const { return timezone_; }
  void setTimezone(std::string v) { timezone_ = std::move(v); }
  // First preferred language, else the language part of the device locale.
  const std::string& language() const { return language_; }
  void setLanguage(std::string v) { language_ = std::move(v); }
  // Country and network codes joined, e.g. "310" and "260" give "310260"; absent when either is
  // unknown.
  const std::optional<std::string>& mccmnc() const { return mccmnc_; }
  void setMccmnc(std::optional<std::string> v) { mccmnc_ = std::move(v); }
  // The 40-digit identifier from EVRDeviceIdentifier.
  const std::string& deviceid() const { return deviceid_; }
  void setDeviceid(std::string v) { deviceid_ = std::move(v); }
  // Identifiers as upper-case UUID text.
  const std::optional<std::string>& ifa() const { return ifa_; }
  void setIfa(std::optional<std::string> v) { ifa_ = std::move(v); }
  const std::optional<std::string>& ifv() const { return ifv_; }
  void setIfv(std::optional<std::string> v) { ifv_ = std::move(v); }
  // Bundle short version, else bundle version, else "unknown".
  const std::string& app_version() const { return appVersion_; }
  void setApp_version(std::string v) { appVersion_ = std::move(v); }
  const std::string& sdk_version() const { return sdkVersion_; }
  void setSdk_version(std::string v) { sdkVersion_ = std::move(v); }
  // True when any one of the checked file paths exists.
  bool jailbroken() const { return jailbroken_; }
  void setJailbroken(bool v) { jailbroken_ = v; }

 private:
  std::string platform_;
  std::string osVersion_;
  std::string devicename_;
  std::string modulename_;
  std::string resolution_;
  std::string timezone_;
  std::string language_;
  std::optional<std::string> mccmnc_;
  std::string deviceid_;
  std::optional<std::string> ifa_;
  std::optional<std::string> ifv_;
  std::string appVersion_;
  std::string sdkVersion_;
  bool jailbroken_ = false;
};
