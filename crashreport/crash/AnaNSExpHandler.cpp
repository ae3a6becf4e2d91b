/*
 * Captures an uncaught C++ exception at terminate time. The hook reads the in-flight exception's
 * demangled type and what() text and walks up to 64 frames. It stores them in the shared crash
 * data and in the raw report, then aborts so the signal path writes the report. The replaced hook
 * is kept only so that uninstall and previousHandler can hand it back.
 */
#include "crashreport/crash/AnaNSExpHandler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <libunwind.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "crashreport/crash/AnaCrashRawReport.h"
#include "crashreport/crash/CrashReportData.h"
#include "platform/foundation/Immortal.h"

namespace {
std::atomic<std::terminate_handler> gPrevious{nullptr};

std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, released here with std::free; on any failure status
  // the mangled name is returned unchanged.
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}
}  // namespace

AnaNSExpHandler& AnaNSExpHandler::sharedInstance() {
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<AnaNSExpHandler> instanceHolder;
  AnaNSExpHandler& instance = *instanceHolder;
  return instance;
}

bool AnaNSExpHandler::install() {
  gPrevious = std::set_terminate(&AnaNSExpHandler::onTerminate);
  return true;
}

bool AnaNSExpHandler::uninstall() {
  std::set_terminate(gPrevious.load());
  return true;
}

std::terminate_handler AnaNSExpHandler::previousHandler() {
  return gPrevious.load();
}

void AnaNSExpHandler::onTerminate() {
  std::string type;
  std::string reason;
  // With no exception in flight, type stays empty and only the abort runs.
  if (std::exception_ptr current = std::current_exception()) {
    const std::type_info* info = abi::__cxa_current_exception_type();
    type = info ? demangle(info->name()) : std::string("unknown");
    // Rethrowing is the only way to reach what(); exceptions not derived from std::exception leave
    // the reason empty.
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      reason = e.what();
    } catch (...) {
    }
  }
  if (!type.empty()) {
    void* frames[64];
    int count = unw_backtrace(frames, 64);
    std::string symbols;
    // backtrace_symbols returns one malloc'd block holding every string, so a single free releases
    // it.
    if (char** lines = backtrace_symbols(frames, count)) {
      for (int i = 0; i < count; ++i) {
        if (i) symbols += "\n";
        symbols += lines[i];
      }
      std::free(lines);
    }
    auto data = CrashReportData::expData();
    {
      std::lock_guard lock(data->mutex);
      data->exp = type;
      data->type = type;
      data->error = reason;
      data->nsExpStack = symbols;
    }
    AnaCrashRawReport::noteException(type, reason, frames, count, symbols);
  }
  std::abort();
}
