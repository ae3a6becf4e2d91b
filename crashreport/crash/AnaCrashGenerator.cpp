/*
 * Turns a raw crash report into the text crash log and the summary fields of the shared crash
 * data. generateReport fills the type, error and address fields. It then writes the header, the
 * SDK timing and identity block, the exception backtrace when there is one, the thread list, the
 * crashed thread's frames and the registers, and collectBinImageInfoForApp adds the binary image
 * list. The crash stack lines, module short names and offsets come from the exception's frames
 * when an exception type is set, otherwise from the crashed thread's frames.
 * collectBinImageInfoForApp later uses those short names to choose which images to record.
 */
#include "crashreport/crash/AnaCrashGenerator.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Immortal.h"

namespace {

// Output longer than 1023 characters is cut by vsnprintf, which always ends the buffer with a
// terminator.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, pattern);
  vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// A missing key gives an empty string.
std::string fact(const AnaCrashRawReport::Report& report, const char* key) {
  auto it = report.facts.find(key);
  return it == report.facts.end() ? std::string() : it->second;
}

// Missing and empty values both become nullopt, so the labelled lines that use them get no value.
std::optional<std::string> optionalFact(const AnaCrashRawReport::Report& report, const char* key) {
  auto it = report.facts.find(key);
  if (it == report.facts.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

// Unparsable text gives 0: an empty or missing fact makes stoll throw, and the catch turns that
// into 0.
int64_t numberFact(const AnaCrashRawReport::Report& report, const char* key) {
  try {
    return std::stoll(fact(report, key));
  } catch (...) {
    return 0;
  }
}

// Milliseconds are divided down to whole seconds before formatting, so 1500 ms and 1999 ms both
// print the same second.
std::string dateText(int64_t milliseconds) {
  return platform::Calendar().format(platform::Date(static_cast<double>(milliseconds / 1000)), "yyyy-MM-dd HH:mm:ss");
}

// A register named "rip" marks an x86-64 report; any other register set is labelled ARM-64.
bool isX86(const AnaCrashRawReport::Report& report) {
  for (const auto& [name, value] : report.registers)
    if (name == "rip") return true;
  return false;
}

}  // namespace

// The generator keeps data_ between generateReport and its helpers, so all callers share that
// state.
AnaCrashGenerator& AnaCrashGenerator::sharedInstance() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<AnaCrashGenerator> instanceHolder;
  AnaCrashGenerator& instance = *instanceHolder;
  return instance;
}

// Example: 11 maps to kNames[10], "SIGSEGV"; 0, 32 or a negative number prints as its decimal
// text.
std::string AnaCrashGenerator::signalName(int signal) {
  static const char* const kNames[] = {"SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",  "SIGTRAP",   "SIGABRT", "SIGBUS",
                                       "SIGFPE",  "SIGKILL",   "SIGUSR1", "SIGSEGV", "SIGUSR2",   "SIGPIPE", "SIGALRM",
                                       "SIGTERM", "SIGSTKFLT", "SIGCHLD", "SIGCONT", "SIGSTOP",   "SIGTSTP", "SIGTTIN",
                                       "SIGTTOU", "SIGURG",    "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH",
                                       "SIGIO",   "SIGPWR",    "SIGSYS"};
  if (signal >= 1 && signal <= 31) return kNames[signal - 1];
  return std::to_string(signal);
}

std::string AnaCrashGenerator::codeName(int signal, int code) {
  struct Entry {
    int signal;
    int code;
    const char* name;
  };
  static const Entry kCodes[] = {
      {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"}, {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},    {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
      {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"}, {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},    {SIGILL, ILL_PRVREG, "ILL_PRVREG"},
      {SIGILL, ILL_COPROC, "ILL_COPROC"}, {SIGILL, ILL_BADSTK, "ILL_BADSTK"},    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
      {SIGFPE, FPE_INTOVF, "FPE_INTOVF"}, {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},
      {SIGFPE, FPE_FLTUND, "FPE_FLTUND"}, {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
      {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"}, {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"}, {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
      {SIGSEGV, 3, "SEGV_BNDERR"},        {SIGSEGV, 4, "SEGV_PKUERR"},           {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},
      {SIGBUS, BUS_ADRERR, "BUS_ADRERR"}, {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},    {SIGBUS, 4, "BUS_MCEERR_AR"},
      {SIGBUS, 5, "BUS_MCEERR_AO"},       {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT"},   {SIGTRAP, TRAP_TRACE, "TRAP_TRACE"},
      {SIGTRAP, 3, "TRAP_BRANCH"},        {SIGTRAP, 4, "TRAP_HWBKPT"},
  };
  for (const auto& entry : kCodes)
    if (entry.signal == signal && entry.code == code) return entry.name;
  // Any other code (who sent the signal, codes of other signals) is its decimal text.
  return std::to_string(code);
}

// Example: index 3, address 0x1000a0, load 0x100000 gives the two addresses padded to ten
// characters and "+ 160", the byte offset into the image.
std::string AnaCrashGenerator::frameLine(int index, const std::string& shortName, uint64_t address,
                                         uint64_t loadAddress) {
  return format("%-2d %-30s %#010llx %#010llx + %llu", index, shortName.c_str(),
                static_cast<unsigned long long>(address), static_cast<unsigned long long>(loadAddress),
                static_cast<unsigned long long>(address - loadAddress));
}

// Returns false only when there are no exception frames. Symbol line k belongs to frame k, so an
// unmatched frame is skipped but still uses up its index. A frame gets its symbol line only when
// asked to symbolicate, when its image is not the app's own, and when that line exists; every
// other frame uses the offset form.
bool AnaCrashGenerator::printStackWithSymbolByAddrs(const AnaCrashRawReport::Report& report, bool symbolicate) {
  if (report.exceptionFrames.empty()) return false;
  std::vector<std::string> symbols;
  if (report.exceptionSymbols) {
    std::istringstream lines(*report.exceptionSymbols);
    std::string line;
    while (std::getline(lines, line)) symbols.push_back(line);
  }
  std::string executable = fact(report, "executeable");
  for (size_t k = 0; k < report.exceptionFrames.size(); ++k) {
    uint64_t address = report.exceptionFrames[k];
    const MachImageInfo* image = MachImageInfo::find(report.images, address);
    if (!image) continue;
    std::string line;
    // An image counts as the app's own when its name starts with the same first 8 characters as
    // the executable fact, or with the whole fact when that is shorter.
    bool own = !executable.empty() && image->name.compare(0, 8, executable.substr(0, 8)) == 0;
    if (symbolicate && !own && k < symbols.size()) {
      line = format("%-2d %-30s %#010llx %s", static_cast<int>(k), image->name.c_str(),
                    static_cast<unsigned long long>(address), symbols[k].c_str());
    } else {
      line = frameLine(static_cast<int>(k), image->name, address, image->loadAddress);
    }
    data_->appendCrashStackLine(line);
    // Short names are kept without duplicates; a frame's offset is recorded for every frame, even
    // when its image name was already listed.
    if (!data_->crashStackShortNames ||
        std::find(data_->crashStackShortNames->begin(), data_->crashStackShortNames->end(), image->name) ==
            data_->crashStackShortNames->end()) {
      data_->appendStackShortName(image->name);
    }
    data_->appendCrashStackAddress(address - image->loadAddress);
  }
  return true;
}

// Clears the shared exception data before filling it, so nothing from a previous report survives;
// always returns true.
bool AnaCrashGenerator::generateReport(const AnaCrashRawReport::Report& report, bool symbolicate) {
  data_ = CrashReportData::expData();
  data_->clear();
  auto& d = *data_;
  std::string signal = signalName(report.signal);
  d.handler = "Sig Handler";
  if (report.exceptionType) {
    d.exp = *report.exceptionType;
    d.type = format("%s(%s)", report.exceptionType->c_str(), signal.c_str());
    // An empty or absent reason falls back to the signal code name, so the error field is never
    // left empty.
    d.error = report.exceptionReason && !report.exceptionReason->empty() ? *report.exceptionReason
                                                                         : codeName(report.signal, report.code);
    d.nsExpStack = report.exceptionSymbols;
  } else {
    d.type = signal;
    d.error = codeName(report.signal, report.code);
  }
  d.address = format("%#llx", static_cast<unsigned long long>(report.faultAddress));
  d.crashThread = static_cast<int32_t>(report.tid);
  d.time = report.time;
  d.runFacts = report.facts;

  // Header.
  d.appendLogString(std::string("Handler:"), false);
  d.appendLogString(d.handler);
  if (report.exceptionType) {
    // Fixed labels that the servers parse; the C++ exception's name and reason are their values.
    d.appendLogString(std::string("Objective-C exception:\nobjc_exception_name:"), false);
    d.appendLogString(report.exceptionType);
    d.appendLogString(std::string("objc_exception_reason:"), false);
    d.appendLogString(report.exceptionReason);
  }
  d.appendLogString(std::string("Hardware Model: "), false);
  d.appendLogString(optionalFact(report, "hardwareModel"));
  d.appendLogString(std::string("Hardware Localized Model: "), false);
  d.appendLogString(optionalFact(report, "localizedModel"));
  d.appendLogString(
      format("Process: %s [%lld]", fact(report, "processName").c_str(), static_cast<long long>(report.pid)));
  d.appendLogString(format("Path: %s", fact(report, "path").c_str()));
  d.appendLogString(std::string("Identifier: "), false);
  d.appendLogString(optionalFact(report, "bundleId"));
  d.appendLogString(std::string("Version: "), false);
  d.appendLogString(optionalFact(report, "appVersion"));
  d.appendLogString(format("Code Type: %s", isX86(report) ? "X86-64 (Native)" : "ARM-64 (Native)"));
  d.appendLogString(format("Parent Process: %s [%lld]\n", fact(report, "parentName").c_str(),
                           static_cast<long long>(numberFact(report, "ppid"))));
  {
    // The time is shifted by the offset and split with gmtime_r, giving local wall-clock time.
    // Offset 480 gives zone -((-8)*100 + 0) = 800, printed "+0800". Offset -330 gives west 330,
    // 5*100+30 = 530, printed "-0530".
    int64_t offset = numberFact(report, "gmtOffsetMinutes");
    time_t local = static_cast<time_t>(report.time / 1000 + offset * 60);
    struct tm parts {};
    gmtime_r(&local, &parts);
    int64_t west = -offset;
    int zone = static_cast<int>(-((west / 60) * 100 + west % 60));
    d.appendLogString(format("Date/Time: %d-%02d-%02d %02d:%02d:%02d.%03d %+05d", parts.tm_year + 1900,
                             parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                             static_cast<int>(report.time % 1000), zone));
  }
  d.appendLogString(format("OS Version: %s ", fact(report, "osName").c_str()), false);
  d.appendLogString(optionalFact(report, "osVer"));
  d.appendLogString(std::string("Device Name: "), false);
  d.appendLogString(optionalFact(report, "deviceName"));

  // Analytics block.
  auto dateLine = [&](const char* label, const char* key) {
    int64_t value = numberFact(report, key);
    if (value > 0) {
      d.appendLogString(std::string(label), false);
      d.appendLogString(dateText(value));
    }
  };
  dateLine("\nSDK start time: ", "startTime");
  dateLine("SDK enter background time: ", "backGroundTime");
  dateLine("SDK resume time: ", "resumeTime");
  dateLine("SDK serverInit time: ", "serverInitTime");
  if (int64_t delta = numberFact(report, "serverTimeDelta"); delta > 0) {
    d.appendLogString(format("SDK server time delta: %lli s", static_cast<long long>(delta)));
  }
  if (int64_t use = numberFact(report, "appUseTime"); use > 0) {
    d.appendLogString(format("App background time : %lli ms", static_cast<long long>(use)));
  }
  if (int64_t ava = numberFact(report, "appAvaTime"); ava > 0) {
    d.appendLogString(format("App forground time : %lli ms", static_cast<long long>(ava)));
  }
  // With no last record time the SDK start time is used; with neither the delta equals the crash
  // time itself. Example: crash 1000000 and last 999000 print 1000 ms.
  int64_t last = numberFact(report, "lastRecordTime");
  if (last <= 0) last = numberFact(report, "startTime");
  d.appendLogString(format("last record time delta : %lli ms", static_cast<long long>(report.time - last)));
  auto textLine = [&](const char* label, const char* key) {
    if (auto value = optionalFact(report, key)) {
      d.appendLogString(std::string(label), false);
      d.appendLogString(value);
    }
  };
  textLine("XBP Unique Identifier: ", "appVerbuild");
  textLine("XBP SDK Identifier: ", "sdkId");
  textLine("XBP SDK Version: ", "sdkVersion");
  textLine("XBP Registed Uin : ", "xua");
  textLine("XBP GUID: ", "guid");
  textLine("XBP OPEN UUID: ", "openudid");
  textLine("Network Type: ", "apn");
  d.appendLogString(std::string("XBP APP KEY: "), false);
  d.appendLogString(optionalFact(report, "appId"));

  // The exception's own backtrace.
  if (report.exceptionType) {
    printStackWithSymbolByAddrs(report, symbolicate);
    if (d.errorStack) {
      d.appendLogString(std::string("\nLast Exception Backtrace :"));
      d.appendLogString(d.errorStack);
    }
  }
  d.appendLogString(format("\nException Type: %s", d.type->c_str()));
  d.appendLogString(format("Exception Codes: %s at %s", d.error->c_str(), d.address->c_str()));

  // Threads.
  d.appendLogString(format("\nThread Counts: %d", static_cast<int>(report.threads.size())));
  d.appendLogString(format("Crash Thread tid %lld index %d", static_cast<long long>(report.tid), report.crashedIndex));
  // The list stops after the crashed thread (every thread is listed when it was not found).
  std::vector<const AnaCrashRawReport::Thread*> listed;
  for (const auto& thread : report.threads) {
    d.appendLogString(format("Thread %d tid %lld", thread.index, static_cast<long long>(thread.tid)));
    listed.push_back(&thread);
    // When no thread has the crashed index, every thread is listed and none is marked crashed, so
    // no frames are printed.
    if (thread.index == report.crashedIndex) break;
  }
  d.thread = format("%d", report.crashedIndex);
  d.appendLogString(format("Crashed Thread: %d", report.crashedIndex));
  for (const auto* listedThread : listed) {
    const auto& thread = *listedThread;
    bool crashed = thread.index == report.crashedIndex;
    if (!thread.name.empty()) {
      d.appendLogString(format("\nThread %d Name : %s", thread.index, thread.name.c_str()));
    } else {
      d.appendLogString(std::string("\n"), false);
    }
    d.appendLogString(format("Thread %d%s:", thread.index, crashed ? " Crashed" : ""));
    // Another thread's registers cannot be read from inside the signal handler here: such a thread
    // keeps its header lines and gets no frames.
    if (!crashed) continue;
    // Unmatched frames are skipped but keep their index, so numbering can have gaps.
    for (size_t k = 0; k < report.frames.size(); ++k) {
      uint64_t address = report.frames[k];
      const MachImageInfo* image = MachImageInfo::find(report.images, address);
      if (!image) continue;
      std::string line = frameLine(static_cast<int>(k), image->name, address, image->loadAddress);
      d.appendLogString(line);
      if (!report.exceptionType) {
        if (!d.crashStackShortNames || std::find(d.crashStackShortNames->begin(), d.crashStackShortNames->end(),
                                                 image->name) == d.crashStackShortNames->end()) {
          d.appendStackShortName(image->name);
        }
        d.appendCrashStackAddress(address - image->loadAddress);
        d.appendCrashStackLine(line);
      }
    }
  }

  // Registers.
  d.appendLogString(format("\nThread %u crashed with %s Thread State:", static_cast<unsigned>(report.crashedIndex),
                           isX86(report) ? "X86-64" : "ARM-64"));
  std::string row;
  // Four registers per row: six registers give one row of four and one of two, with two spaces
  // between entries in a row.
  for (size_t i = 0; i < report.registers.size(); ++i) {
    row += format("%6s: %#018llx", report.registers[i].first.c_str(),
                  static_cast<unsigned long long>(report.registers[i].second));
    if (i % 4 == 3 || i + 1 == report.registers.size()) {
      d.appendLogString(row);
      row.clear();
    } else {
      row += "  ";
    }
  }
  d.appendLogString(std::string(""));
  collectBinImageInfoForApp(report);
  return true;
}

// The app image is matched by its full path against the "path" fact, unlike the 8-character name
// prefix used for stack frames. Any other image is recorded only when its name is in the crash
// stack short names. Every image is logged, with "+" before the app's name. Its end address is
// loadAddress + textSize - 1.
bool AnaCrashGenerator::collectBinImageInfoForApp(const AnaCrashRawReport::Report& report) {
  auto& d = *data_;
  d.appendLogString(std::string("Binary Images:"));
  std::string executable = fact(report, "path");
  for (const auto& image : report.images) {
    bool app = !executable.empty() && image.path == executable;
    if (app) {
      d.setAppInfo(image.name, image.arch, image.uuid);
    } else if (d.crashStackShortNames && std::find(d.crashStackShortNames->begin(), d.crashStackShortNames->end(),
                                                   image.name) != d.crashStackShortNames->end()) {
      d.addCrashBinInfo(image.name, image.arch, image.uuid);
    }
    d.appendLogString(format("%#10llx - %#10llx %s%s %s <%s> %s", static_cast<unsigned long long>(image.loadAddress),
                             static_cast<unsigned long long>(image.loadAddress + image.textSize - 1), app ? "+" : " ",
                             image.name.c_str(), image.arch.c_str(), image.uuid.c_str(), image.path.c_str()));
  }
  return true;
}
