#pragma once
// EVRCrashReporter: the crash reporter the analytics SDK hands crashes of an earlier run over
// from: whether a report is pending, loading it, turning it into crash-log text, purging it, and
// enabling capture for the current run. The shared reporter is an EVRSignalCrashReporter unless
// the host or a test installs another.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class EVRCrashReporter {
 public:
  virtual ~EVRCrashReporter() = default;

  static std::shared_ptr<EVRCrashReporter> sharedReporter();
  // Installs the reporter (nullptr: the default one again).
  static void setSharedReporter(std::shared_ptr<EVRCrashReporter> reporter);

  virtual bool hasPendingCrashReport() = 0;
  // The pending report's bytes; none with the reason when it cannot be read.
  virtual std::optional<platform::Data> loadPendingCrashReport(std::string* error) = 0;
  // The report parsed and written as crash-log text; none when the bytes are not a report.
  virtual std::optional<std::string> crashLogText(const platform::Data& report) = 0;
  virtual bool purgePendingCrashReport() = 0;
  // Starts capturing crashes of this run; false with the reason when it cannot.
  virtual bool enableCrashReporter(std::string* error) = 0;
};
