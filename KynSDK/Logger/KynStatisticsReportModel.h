#pragma once
// KynStatisticsReportModel: one statistics record of the network service (an event's command id,
// result, cost, sizes, server address and free text).

#include <cstdint>
#include <optional>
#include <string>

struct KynStatisticsReportModel {
  std::optional<std::string> commandid;
  // "unknow", "wifi", "3G" or "2G" when recorded.
  std::optional<std::string> apn;
  int32_t resultcode = 0;
  // Whole seconds since 1970.
  int32_t stime = 0;
  int64_t touin = 0;
  int32_t tmcost = 0;
  int32_t reqsize = 0;
  int32_t rspsize = 0;
  // The sampling ratio in force (one record kept in frequency).
  int32_t frequency = 0;
  std::optional<std::string> sdkversion;
  std::optional<std::string> seq;
  std::optional<std::string> serverip;
  int32_t port = 0;
  std::optional<std::string> detail;

  // One "name : value" line per field, in reverse order of declaration.
  std::string propertiesDescription() const;
  std::string description() const;
};
