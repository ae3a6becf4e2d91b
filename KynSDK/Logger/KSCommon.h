#pragma once
// KSCommon: the device, network and version texts of the statistics reports.

#include <optional>
#include <string>

class KSCommon {
 public:
  // "iOS/<system version>".
  static std::string getSystemVersion();
  // The machine model ("x86_64" on a desktop host).
  static std::string getDeviceName();
  // From the reachability manager's status: "unknow", "wifi", "3G" or "2G".
  static std::string getNetworkType();
  // "model=<device name>&os=<system version text>&display=<width>*<height>" in pixels.
  static std::string getDeviceInfo();
  // The bundle version from its seventh character on, "0" when there is none.
  static std::string getBuildVersion();
  // "UnknownCarrier", "ChinaMobile", "ChinaUnicom", "ChinaTelecom", "ChinaTietong".
  static std::string getGetCarrierType();
  // The first five characters of the bundle version (one fewer than its length when shorter).
  static std::string getMainVersion();
  static std::string getXua();

  // The bundle's version text (CFBundleVersion of the bundle's Info.plist), "" when absent.
  static std::string bundleVersion();
  // The screen's size in pixels (width × scale, height × scale); set by the host.
  static void setScreenPixels(double width, double height);
  static std::string percentEncode(const std::string& text);
};
