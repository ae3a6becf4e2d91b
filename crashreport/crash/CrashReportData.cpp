/*
 * Keeps one shared CrashReportData for the process, created on first request under its own mutex,
 * plus appenders that grow its text fields piece by piece. Each appender, setAppInfo and clear
 * lock the object's recursive mutex, so concurrent callers never interleave within one append. A
 * text or list field that is absent becomes empty on its first append. clear() returns the listed
 * text fields and both lists to absent and empties runFacts, but leaves time, crashThread,
 * crashPath, backPath and the numeric device facts as they are.
 */
#include "crashreport/crash/CrashReportData.h"

#include <algorithm>

#include "platform/foundation/Immortal.h"

namespace {
std::mutex gCrashReportDataInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<CrashReportData>> gCrashReportDataInstanceHolder;
constinit std::shared_ptr<CrashReportData>& gCrashReportDataInstance = *gCrashReportDataInstanceHolder;
}  // namespace

std::shared_ptr<CrashReportData> CrashReportData::expData() {
  std::lock_guard lock(gCrashReportDataInstanceMutex);
  // After resetForTesting the next call makes a fresh, empty object; holders of the old pointer
  // keep using the old one.
  if (!gCrashReportDataInstance) gCrashReportDataInstance = std::make_shared<CrashReportData>();
  return gCrashReportDataInstance;
}

void CrashReportData::resetForTesting() {
  std::lock_guard lock(gCrashReportDataInstanceMutex);
  gCrashReportDataInstance.reset();
}

void CrashReportData::appendLogString(const Text& text, bool newLine) {
  std::lock_guard lock(mutex);
  if (!crashlog) crashlog = std::string();
  *crashlog += text ? *text : std::string("nil");
  if (newLine) *crashlog += "\n";
}

void CrashReportData::appendCrashStackLine(const std::string& line) {
  std::lock_guard lock(mutex);
  if (!errorStack) errorStack = std::string();
  *errorStack += line + "\n";
}

void CrashReportData::appendStackShortName(const Text& name) {
  // An absent name is skipped entirely, unlike appendLogString, which writes "nil"; the check
  // needs no shared state, so it comes before the lock.
  if (!name) return;
  std::lock_guard lock(mutex);
  if (!crashStackShortNames) crashStackShortNames.emplace();
  crashStackShortNames->push_back(*name);
}

void CrashReportData::appendCrashStackAddress(uint64_t offset) {
  std::lock_guard lock(mutex);
  // The decimal offsets are joined with no separator: appending 12 and then 34 gives "1234".
  if (!addresses) addresses = std::string();
  *addresses += std::to_string(offset);
}

void CrashReportData::setAppInfo(const std::string& name, const std::string& arch, const std::string& uuid) {
  std::lock_guard lock(mutex);
  processArch = arch;
  processName = name;
  processUUID = uuid;
}

void CrashReportData::addCrashBinInfo(const std::string& name, const std::string& arch, const std::string& uuid) {
  std::lock_guard lock(mutex);
  if (!crashBinInfos) crashBinInfos.emplace();
  // CrashBinInfo is brace-built in the order name, uuid, arch, which differs from this method's
  // parameter order.
  crashBinInfos->push_back(CrashBinInfo{name, uuid, arch});
}

void CrashReportData::clear() {
  std::lock_guard lock(mutex);
  for (Text* text : {&type, &error, &address, &errorStack, &thread, &IMEI, &processName, &processUUID, &processArch,
                     &exp, &nsExpStack, &addresses, &crashlog, &handler})
    text->reset();
  crashBinInfos.reset();
  crashStackShortNames.reset();
  runFacts.clear();
}
