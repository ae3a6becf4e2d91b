#pragma once
// AnaDeviceUtil: facts of the device and the process, read from Linux. Sizes are in bytes; -1
// marks a fact that cannot be read.

#include <cstdint>
#include <optional>
#include <string>

class AnaDeviceUtil {
 public:
  // The hardware identifier ("x86_64", "aarch64").
  static std::string model();
  static std::string getDeviceName();
  static std::string getDeviceModel();
  static std::string getOSName();
  static std::string getOSModel();
  // The kernel release, the nearest this system has to a build number.
  static std::string get_sys_buildver();
  // The system version, followed by the build in parentheses when known.
  static std::string getOSVersion();
  static double getTime();
  // "yyyy-MM-dd hh:mm:ss" (12-hour clock).
  static std::string getCurrentTime();
  static float getFreeSpace();
  static float getFreeSDCard();
  static float getTotalSpace();
  static float getFreeMemory();
  static float getToalMem();
  static int32_t getCpuType();
  static int32_t getCpuSubType();
  static std::optional<std::string> getCpuTypeStr();
  static std::string getCPUArchName();
  // Percent of busy CPU time since the previous call (the first call measures since boot).
  static float getCpuUsage();
  // Battery level times 100; -100 when the system does not know it.
  static float getBatteryLevel();
  static bool isReet();
  static std::optional<std::string> getProcessName();
  static std::optional<std::string> getParentProcessName();
  static int64_t getProcessId();
  static int64_t getParentProcessId();
};
