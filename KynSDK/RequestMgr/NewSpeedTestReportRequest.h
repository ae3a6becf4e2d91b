#pragma once
// NewSpeedTestReportRequest: the speed test's report of its measurements ("kyn.speed4test", no
// login needed). Any reply structure is the success. A failure is told with its code; a time-out
// as a failure with -621 (never sent), -622 (sent, no answer) or -602 (no network). Every outcome
// is told once, on the request thread.

#include <functional>
#include <memory>

#include "KynSDK/RequestMgr/Request.h"

class NewSpeedTestReportRequest : public Request {
 public:
  static constexpr int32_t kSendTimeout = -621;
  static constexpr int32_t kRecvTimeout = -622;

  // body: the packed KynCmdSpeed4TestReq.
  static std::shared_ptr<NewSpeedTestReportRequest> create(platform::Data body, std::function<void()> onSuccess,
                                                           std::function<void(int32_t)> onFail);

  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void onRequestTimeout() override;

  NewSpeedTestReportRequest() = default;

 protected:
  void didFail(int32_t code) override;

 private:
  void answer(std::function<void()> call);
  std::function<void()> onSuccess_;
  std::function<void(int32_t)> onFail_;
};
