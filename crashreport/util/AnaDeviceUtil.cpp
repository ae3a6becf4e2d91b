/*
 * Gathers device, system, storage, memory, CPU, battery and process facts for crash reports,
 * mostly from Linux interfaces (statvfs, sysconf, uname, /proc and /sys) and the platform's
 * Device, Clock and Calendar wrappers. Each getter stands alone and reads fresh values, except
 * getCpuUsage. That getter keeps the counters of its previous call in function-local statics under
 * a mutex, so each call reports the share since the last one. Failures come back as -1, -100, an
 * empty string or nothing rather than as errors.
 */
#include "crashreport/util/AnaDeviceUtil.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "crashreport/util/AnaBundleUtil.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

namespace {

// Multiplies block count by fragment size in double so large volumes do not overflow an integer.
// free selects the blocks available to unprivileged users, otherwise the total. For example, 1000
// blocks of 4096 bytes give 4096000. A failed statvfs yields -1.
float fileSystemSize(const std::string& path, bool free) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return -1;
  double blocks = free ? static_cast<double>(info.f_bavail) : static_cast<double>(info.f_blocks);
  return static_cast<float>(blocks * static_cast<double>(info.f_frsize));
}

// Reads the first line of /proc/<pid>/comm, the kernel's short command name; an unreadable or
// empty file yields nothing.
std::optional<std::string> commandOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!in || !std::getline(in, name)) return std::nullopt;
  return name;
}

}  // namespace

std::string AnaDeviceUtil::model() {
  return platform::Device::machine();
}
std::string AnaDeviceUtil::getDeviceName() {
  return platform::Device::facts().name;
}
std::string AnaDeviceUtil::getDeviceModel() {
  return platform::Device::model();
}
std::string AnaDeviceUtil::getOSName() {
  return platform::Device::systemName();
}
std::string AnaDeviceUtil::getOSModel() {
  return platform::Device::model();
}

std::string AnaDeviceUtil::get_sys_buildver() {
  struct utsname names {};
  if (uname(&names) != 0) return "";
  return names.release;
}

// For example, version "1.0" with release "5.1" gives "1.0(5.1)"; a failed uname leaves just the
// version.
std::string AnaDeviceUtil::getOSVersion() {
  std::string version = platform::Device::systemVersion();
  std::string build = get_sys_buildver();
  if (!build.empty()) version += "(" + build + ")";
  return version;
}

double AnaDeviceUtil::getTime() {
  return platform::Clock::wallTime();
}

std::string AnaDeviceUtil::getCurrentTime() {
  return platform::Calendar().format(platform::Date::now(), "yyyy-MM-dd hh:mm:ss");
}

float AnaDeviceUtil::getFreeSpace() {
  return fileSystemSize("/", true);
}
float AnaDeviceUtil::getFreeSDCard() {
  return fileSystemSize("/User", true);
}
float AnaDeviceUtil::getTotalSpace() {
  return fileSystemSize(AnaBundleUtil::getBundleUserDoucmentPath(), false);
}

// Multiplies available physical pages by the page size; if either sysconf fails (negative) the
// result is -1. getToalMem does the same with all physical pages.
float AnaDeviceUtil::getFreeMemory() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages < 0 || size < 0) return -1;
  return static_cast<float>(static_cast<double>(pages) * static_cast<double>(size));
}

float AnaDeviceUtil::getToalMem() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages < 0 || size < 0) return -1;
  return static_cast<float>(static_cast<double>(pages) * static_cast<double>(size));
}

// Linux has no CPU type numbers of the kind the phone's kernel reports.
int32_t AnaDeviceUtil::getCpuType() {
  return -1;
}
int32_t AnaDeviceUtil::getCpuSubType() {
  return -1;
}

// Both getters return -1 here, so this yields nothing.
std::optional<std::string> AnaDeviceUtil::getCpuTypeStr() {
  int32_t type = getCpuType();
  int32_t subtype = getCpuSubType();
  if (type == -1 || subtype == -1) return std::nullopt;
  return std::to_string(type) + "-" + std::to_string(subtype);
}

std::string AnaDeviceUtil::getCPUArchName() {
  return platform::Device::machine();
}

// Reads the aggregate first line of /proc/stat as user, nice, system and idle ticks. Busy counts
// user and system, while nice only adds to the total.
float AnaDeviceUtil::getCpuUsage() {
  static std::mutex mutex;
  static unsigned long long lastBusy = 0;
  static unsigned long long lastTotal = 0;
  std::ifstream in("/proc/stat");
  std::string label;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0;
  if (!(in >> label >> user >> nice >> system >> idle) || label != "cpu") {
    TWYN_LOG_ERROR("Failed to fetch vm statistics");
    return -1;
  }
  // The lock covers only the shared previous totals, so concurrent callers each get a consistent
  // delta; the file read happens outside it.
  std::lock_guard lock(mutex);
  unsigned long long busy = user + system;
  unsigned long long total = user + system + idle + nice;
  // Example: previous busy 100 and total 400, now 150 and 600, gives 50 of 200 ticks, 25%. Equal
  // totals between calls would divide by zero, hence the 0 below.
  unsigned long long dBusy = busy - lastBusy;
  unsigned long long dTotal = total - lastTotal;
  lastBusy = busy;
  lastTotal = total;
  if (dTotal == 0) return 0;
  return static_cast<float>(100.0 * static_cast<double>(dBusy) / static_cast<double>(dTotal));
}

// Reads the kernel's percent capacity of the first battery as an integer; a missing or unreadable
// file yields -100.
float AnaDeviceUtil::getBatteryLevel() {
  std::ifstream in("/sys/class/power_supply/BAT0/capacity");
  int percent = 0;
  if (in >> percent) return static_cast<float>(percent);
  return -100;
}

// True when either of two fixed paths exists on this file system.
bool AnaDeviceUtil::isReet() {
  return platform::FileManager::fileExists("/Applications/Cydia.app") ||
         platform::FileManager::fileExists("/privat/var/lib/apt/");
}

std::optional<std::string> AnaDeviceUtil::getProcessName() {
  return commandOf(getpid());
}
std::optional<std::string> AnaDeviceUtil::getParentProcessName() {
  return commandOf(getppid());
}
int64_t AnaDeviceUtil::getProcessId() {
  return getpid();
}
int64_t AnaDeviceUtil::getParentProcessId() {
  return getppid();
}
