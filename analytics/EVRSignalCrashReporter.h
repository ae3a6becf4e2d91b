#pragma once
// EVRSignalCrashReporter: captures fatal signals (SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV,
// SIGSYS, SIGTRAP). The handler writes a small report file with async-signal-safe calls only (the
// signal, its code and address, the time, the process and the raw backtrace), puts the actions
// that were installed before it back and raises the signal again, so they run next.

#include <string>

#include "analytics/EVRCrashReporter.h"

class EVRSignalCrashReporter : public EVRCrashReporter {
 public:
  static constexpr const char* kReportName = "evr_live_report.crash";

  // Reports are kept in the folder (made when capture is enabled).
  explicit EVRSignalCrashReporter(std::string folder);

  bool hasPendingCrashReport() override;
  std::optional<platform::Data> loadPendingCrashReport(std::string* error) override;
  std::optional<std::string> crashLogText(const platform::Data& report) override;
  bool purgePendingCrashReport() override;
  bool enableCrashReporter(std::string* error) override;

  const std::string& reportPath() const { return path_; }
  // Puts the earlier actions back (tests; a no-op when capture is not enabled).
  static void disableForTesting();

 private:
  std::string folder_;
  std::string path_;
};
