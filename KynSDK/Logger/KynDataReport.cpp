/*
 * Provides a process-wide object that passes common data and single report events straight to the
 * statistics report manager. It does no filtering and keeps no state of its own.
 */
#include "KynSDK/Logger/KynDataReport.h"

#include "KynSDK/Logger/KynStatisticsReportManager.h"
#include "platform/foundation/Immortal.h"

std::shared_ptr<KynDataReport> KynDataReport::sharedInstance() {
  // The static is built on the first call, and C++ makes that initialisation thread-safe.
  static platform::Immortal<std::shared_ptr<KynDataReport>> instance(std::make_shared<KynDataReport>());
  return *instance;
}

void KynDataReport::setCommonData(const platform::Value& data) {
  KynStatisticsReportManager::getInstance()->setCommonReportInfo(data);
}

void KynDataReport::reportData(const std::optional<std::string>& commandId, int32_t ret, int64_t uin, int32_t tmcost,
                               int32_t reqsize, int32_t rspsize, const std::optional<std::string>& sdkversion,
                               const std::optional<std::string>& seq, const std::optional<std::string>& serverip,
                               int32_t port, const std::optional<std::string>& detail) {
  // Every argument is forwarded unchanged, and empty optionals go through as they are.
  KynStatisticsReportManager::getInstance()->reportData(commandId, ret, uin, tmcost, reqsize, rspsize, sdkversion, seq,
                                                        serverip, port, detail);
}
