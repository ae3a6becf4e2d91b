#pragma once
// CrashBinInfo: one loaded image on the crashing stack: short name, build id text, architecture.

#include <string>

struct CrashBinInfo {
  std::string processName;
  std::string processUUID;
  std::string processArch;
};
