#pragma once
// LogCtrlResponse: the answer to the server's log-control push ("kyn.logcontrol" with the time in
// seconds since 1970 and a status), sent like any request and waiting for the server's answer.

#include <memory>

#include "KynSDK/RequestMgr/Request.h"

class LogCtrlResponse : public Request {
 public:
  static std::shared_ptr<LogCtrlResponse> create(int32_t time, int32_t status);

  int32_t time() const { return time_; }
  int32_t status() const { return status_; }

  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;

  LogCtrlResponse() = default;

 private:
  int32_t time_ = 0;
  int32_t status_ = 0;
};
