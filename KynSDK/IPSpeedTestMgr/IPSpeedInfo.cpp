/*
 * Formats the address, port, the four phase times and lbs into one log line, using "(null)" when
 * lbs is absent.
 */
#include "KynSDK/IPSpeedTestMgr/IPSpeedInfo.h"

#include <fmt/format.h>

std::string IPSpeedInfo::description() const {
  return fmt::format(
      "ip = {}, port = {}, connect = {:f}, upstream = {:f}, downstream = {:f}, accecptuy = {:f}, lbs = {}", ip_, port_,
      connect_, upStream_, downStream_, accepty_, lbs_.value_or("(null)"));
}
