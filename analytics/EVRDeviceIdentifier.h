#pragma once
// EVRDeviceIdentifier: one text that stays the same for the device across apps and launches. It is
// kept on a named pasteboard that every app of the device reads, and in the user defaults so that
// it survives a restart of the device's pasteboards.

#include <string>

class EVRDeviceIdentifier {
 public:
  static constexpr const char* kPasteboardName = "com.twynhome.deviceidentifier";
  static constexpr const char* kPasteboardType = "deviceidentifier";
  static constexpr const char* kDefaultsKey = "EVR_SDK_DEVICE_IDENTIFIER";

  // The identifier (40 lower-case hexadecimal digits), made on first use.
  static std::string value();
};
