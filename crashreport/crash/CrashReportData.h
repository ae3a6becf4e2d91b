#pragma once
// CrashReportData: the facts of the one crash of a process: filled by the exception hook (in the
// crashing process) and by the report generator (from the raw report, at the next launch), and
// turned into a crash record by CrashHandler.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/crash/CrashBinInfo.h"

class CrashReportData {
 public:
  using Text = std::optional<std::string>;

  static std::shared_ptr<CrashReportData> expData();
  static void resetForTesting();

  // Appends the text ("nil" when absent), then a line break when asked.
  void appendLogString(const Text& text, bool newLine = true);
  void appendCrashStackLine(const std::string& line);
  void appendStackShortName(const Text& name);
  void appendCrashStackAddress(uint64_t offset);
  void setAppInfo(const std::string& name, const std::string& arch, const std::string& uuid);
  void addCrashBinInfo(const std::string& name, const std::string& arch, const std::string& uuid);
  void clear();

  int64_t time = 0;
  Text type;
  Text error;
  Text address;
  Text errorStack;
  Text thread;
  int32_t crashThread = 0;
  Text processName;
  Text processUUID;
  Text processArch;
  std::optional<std::vector<CrashBinInfo>> crashBinInfos;
  std::optional<std::vector<std::string>> crashStackShortNames;
  // The uncaught exception: its type name (the exception object itself does not outlive the
  // process).
  Text exp;
  Text nsExpStack;
  Text addresses;
  Text handler;
  Text crashlog;

  // The crashed run's own facts (user id, GUID, app identity), which the record prefers to this
  // run's.
  std::map<std::string, std::string> runFacts;

  float cpu = 0, freeMem = 0, freeStoreage = 0, freesdcard = 0;
  int32_t battery = 0;
  Text IMEI, crashPath, backPath;

  std::recursive_mutex mutex;
};
