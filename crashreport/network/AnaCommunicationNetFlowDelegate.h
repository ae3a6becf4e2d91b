#pragma once
// AnaCommunicationNetFlowDelegate: the receiver of the traffic of each finished exchange, and of
// the report that today's upload limit was exceeded. Both calls are optional (empty by default).

#include <cstdint>
#include <string>

class AnaCommunicationNetFlowDelegate {
 public:
  virtual ~AnaCommunicationNetFlowDelegate() = default;
  virtual void onNetFlowHappened(const std::string& /*serverUrl*/, const std::string& /*status*/, int32_t /*elapse*/,
                                 bool /*isWiFi*/, int32_t /*upFlowBytes*/, int32_t /*downFlowBytes*/,
                                 double /*reqTime*/) {}
  virtual void onDayNetFlowOverload(const std::string& /*day*/, int32_t /*counts*/, int32_t /*upFlow*/,
                                    int32_t /*downFlow*/) {}
};
