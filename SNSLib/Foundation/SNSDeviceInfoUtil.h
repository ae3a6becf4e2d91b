#pragma once
// Device and bundle facts, and the per-install device identifier.

#include <string>

class SNSDeviceInfoUtil {
 public:
  // User-defaults key of the persisted identifier.
  static constexpr const char* kDeviceIdentifierKey = "__kDeviceIdentifierKey";

  // The per-install identifier: kept in memory after the first call, read from the user defaults,
  // or made once as a new UUID and stored there.
  static std::string deviceIdentifier();
  static std::string deviceModel();
  static std::string osVersion();
  // Info.plist values ("" when the bundle has none). appVersion() answers "CFBundleVersion" and
  // appBuildNumber() "CFBundleShortVersionString"; every caller uses them in this sense.
  static std::string appBundleIdentifier();
  static std::string appVersion();
  static std::string appBuildNumber();
  // Marketing name of the machine identifier (uname's machine) from a fixed table; the generic
  // device model for every machine outside it.
  static std::string getDeviceType();
  static std::string deviceTypeForMachine(const std::string& machine);

  static void resetForTesting();
};
