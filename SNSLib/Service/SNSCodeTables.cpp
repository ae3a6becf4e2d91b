// The two code tables: texts of result codes and report codes of CGIs.

#include <mutex>
#include <optional>

#include "SNSLib/Service/SNSErrorCodeUtil.h"
#include "SNSLib/Service/SNSReturnCodeUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"

namespace {

// One mutex guards both tables. Imports read and check the file outside the lock and only swap the
// finished table in under it, so a reader never sees a partly imported table.
std::mutex gMutex;
std::optional<platform::Value> gErrorTable;
std::optional<platform::Value> gReportTable;

// The "<key>" dictionary of the named resource when its probe entry has the wanted kind.
std::optional<platform::Value> importTable(const std::string& name, const char* key, const std::string& probe,
                                           bool probeIsString) {
  std::optional<platform::Value> root;
  // A missing resource or an unreadable file leaves root empty, and the code falls through to the
  // final error log.
  if (auto path = platform::Sandbox::pathForResource(name)) root = platform::PropertyList::readFromFile(*path);
  if (root && root->isDictionary()) {
    const platform::Value& table = (*root)[key];
    if (table.isDictionary()) {
      const platform::Value& entry = table[probe.c_str()];
      // The probe entry checks the table's shape: the error table needs text under "0", and the
      // report table needs a number under kProbeKey.
      if (probeIsString ? entry.isString() : entry.isNumber()) {
        TWYN_LOG_INFO("SUCC: Success to import error code in {}", name);
        return table;
      }
      // Execution continues to the general import error below, so a failed probe logs twice and
      // returns none.
      TWYN_LOG_ERROR("ERROR: Cannot find the key of \"{}\" in {}", probe, name);
    }
  }
  TWYN_LOG_ERROR("ERROR: Import {} Error.", name);
  return std::nullopt;
}

}  // namespace

bool SNSErrorCodeUtil::importConfigWithName(const std::string& name) {
  auto table = importTable(name, "code", "0", true);
  if (!table) return false;
  std::lock_guard lock(gMutex);
  // A failed import returns before this point, so the earlier table stays in place.
  gErrorTable = std::move(table);
  return true;
}

std::optional<std::string> SNSErrorCodeUtil::messageWithCode(int32_t code) {
  std::lock_guard lock(gMutex);
  if (!gErrorTable) return std::nullopt;
  // Codes are looked up by their decimal text, for example -101 as "-101".
  const platform::Value& text = (*gErrorTable)[std::to_string(code).c_str()];
  if (text.isString()) return text.string();
  // An unknown code gets the "-500" text instead; the result is absent only when neither entry is
  // text.
  const platform::Value& fallback = (*gErrorTable)["-500"];
  if (fallback.isString()) return fallback.string();
  return std::nullopt;
}

void SNSErrorCodeUtil::resetForTesting() {
  std::lock_guard lock(gMutex);
  gErrorTable.reset();
}

bool SNSReturnCodeUtil::importConfigWithFileName(const std::string& name) {
  auto table = importTable(name, "reportCode", kProbeKey, false);
  if (!table) return false;
  std::lock_guard lock(gMutex);
  gReportTable = std::move(table);
  return true;
}

int32_t SNSReturnCodeUtil::reportCodeWithCGIPath(const std::string& cgiPath) {
  std::lock_guard lock(gMutex);
  if (gReportTable) {
    const platform::Value& code = (*gReportTable)[cgiPath.c_str()];
    if (code.isNumber()) return code.intValue();
  }
  TWYN_LOG_WARN("WARNNING: Cannot find report code for CGI: {}", cgiPath);
  // An unknown CGI path, or no imported table, gives 0 and logs a warning on every call.
  return 0;
}

void SNSReturnCodeUtil::resetForTesting() {
  std::lock_guard lock(gMutex);
  gReportTable.reset();
}
