/*
 * Builds the speed-test report request. A reply with a downstream structure calls onSuccess.
 * Failures and time-outs call onFail with a code. answer ensures that only one of these reaches
 * the caller, posts it to the request thread, and always finishes the request.
 */
#include "KynSDK/RequestMgr/NewSpeedTestReportRequest.h"

#include "KynSDK/KSLogger/KynLogger.h"

std::shared_ptr<NewSpeedTestReportRequest> NewSpeedTestReportRequest::create(platform::Data body,
                                                                             std::function<void()> onSuccess,
                                                                             std::function<void(int32_t)> onFail) {
  auto request = std::make_shared<NewSpeedTestReportRequest>();
  request->setCommand("kyn.speed4test");
  request->setRequireLogin(false);
  request->setBusiData(std::move(body));
  request->onSuccess_ = std::move(onSuccess);
  request->onFail_ = std::move(onFail);
  return request;
}

bool NewSpeedTestReportRequest::onReceivedData(const std::shared_ptr<KynData>&) {
  // Ends handling when the reply has no structure or an outcome is already decided.
  if (!hxpDownStream_ || !decide()) return true;
  answer(onSuccess_);
  return false;
}

void NewSpeedTestReportRequest::didFail(int32_t code) {
  KYN_LOG(0, "{}", code);
  errorInfo_.sdkCode = code;
  // The callback is captured by value, together with the code, for the posted task.
  auto onFail = onFail_;
  answer([onFail, code] {
    if (onFail) onFail(code);
  });
}

void NewSpeedTestReportRequest::onRequestTimeout() {
  KYN_LOG(0, "entry");
  // Having no network takes precedence over the send state and gives kNoNetwork.
  if (!networkAvailable()) {
    onRequestFail(kNoNetwork);
    return;
  }
  // sendSuccess_ is set when Notify reports a successful send, so a sent packet gives -622, and
  // one never sent gives -621.
  onRequestFail(sendSuccess_ ? kRecvTimeout : kSendTimeout);
}

void NewSpeedTestReportRequest::answer(std::function<void()> call) {
  // Posts the call only for the first answer; the request is finished either way.
  if (takeAnswer() && call) performOnRequestThread(std::move(call));
  finishRequest();
}
