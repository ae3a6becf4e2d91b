#pragma once
// AnaCrashRawReport: the raw report a crashing process leaves behind. Everything the signal
// handler writes is prepared beforehand (the image list, the app and SDK facts, the file and a
// pipe for safe memory reads), so the handler itself only makes system calls: it reads the
// clock, the thread list of /proc/self/task and the crashing thread's registers and frames, and
// writes them with the prepared text to the pre-opened file. The next launch reads the file back
// (parse) and builds the report text and the crash record from it.
//
// The file is line based: "key value" lines, texts with "\\", "\n" and "\r" escaped; a report
// starts with "TWYNCRASH 1" and ends with "end"; a handler entered again appends a second report
// or an "entry" line.

#include <signal.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/crash/MachImageInfo.h"

class AnaCrashRawReport {
 public:
  struct Thread {
    int32_t index = 0;
    int64_t tid = 0;
    std::string name;
  };
  struct Report {
    int32_t entry = 0;
    int64_t time = 0;  // milliseconds since 1970
    int32_t gmtOffsetMinutes = 0;
    int32_t signal = 0;
    int32_t code = 0;
    uint64_t faultAddress = 0;
    int64_t tid = 0;
    int64_t pid = 0;
    std::vector<Thread> threads;
    int32_t crashedIndex = -1;
    std::vector<std::pair<std::string, uint64_t>> registers;
    std::vector<uint64_t> frames;
    std::optional<std::string> exceptionType;
    std::optional<std::string> exceptionReason;
    std::vector<uint64_t> exceptionFrames;
    std::optional<std::string> exceptionSymbols;
    std::map<std::string, std::string> facts;
    std::vector<MachImageInfo> images;
  };
  struct Parsed {
    std::optional<Report> report;  // the last complete report
    int32_t entries = 0;           // how many times the handler was entered
  };

  // Takes the image list and renders the facts; opens the file (truncated) for this run.
  static bool prepare(const std::string& path);
  // Renders the app and SDK facts again (after they changed).
  static void refreshFacts();
  // Notes an uncaught exception for the report (normal context, before the abort).
  static void noteException(const std::string& type, const std::string& reason, const void* const* frames,
                            int frameCount, const std::string& symbols);
  static bool prepared();
  static std::string path();

  // Async-signal-safe: one report for entry 0 and 1, an entry line for later entries.
  static void write(int signal, const siginfo_t* info, const void* context, int32_t entry);

  // Reads the file of an earlier run.
  static Parsed parse(const std::string& text);
  static std::string escape(const std::string& text);
  static std::string unescape(const std::string& text);

  static void resetForTesting();

 private:
  static bool prepareLocked(const std::string& path);
};
