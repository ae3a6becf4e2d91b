#pragma once
// AnaCrashGenerator: turns the raw report of a crashed run into the report text ("crash.log") and
// the crash facts of CrashReportData: the header, the analytics block, the exception, the thread
// list with the crashed thread's frames (image short name, address, load address and offset),
// its registers, and "Binary Images:". Also names signals and their codes (Linux numbers).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crashreport/crash/AnaCrashRawReport.h"
#include "crashreport/crash/CrashReportData.h"

class AnaCrashGenerator {
 public:
  static AnaCrashGenerator& sharedInstance();

  // Fills the crash data (cleared first) from the report; always true.
  bool generateReport(const AnaCrashRawReport::Report& report, bool symbolicate);
  // The exception's return addresses as crash stack lines; false without addresses.
  bool printStackWithSymbolByAddrs(const AnaCrashRawReport::Report& report, bool symbolicate);
  // Appends "Binary Images:" and records the app image and the images on the crash stack.
  bool collectBinImageInfoForApp(const AnaCrashRawReport::Report& report);

  static std::string signalName(int signal);
  static std::string codeName(int signal, int code);
  // "%-2d %-30s %#010llx %#010llx + %llu" of a frame in an image.
  static std::string frameLine(int index, const std::string& shortName, uint64_t address, uint64_t loadAddress);

 private:
  std::shared_ptr<CrashReportData> data_;
};
