/*
 * Builds the test-address fetch and turns every outcome into a single call of the reply. A
 * received buffer, an empty reply, a failure and a time-out all go through answer, which lets only
 * the first answer through, posts the reply to the request thread, and finishes the request each
 * time.
 */
#include "KynSDK/RequestMgr/GetTestIPRequest.h"

#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KSTraceString_.h"

std::shared_ptr<GetTestIPRequest> GetTestIPRequest::create(platform::Data body, Reply onReply) {
  auto request = std::make_shared<GetTestIPRequest>();
  request->setCommand("kyn.gettestip");
  request->setEnc(kEncNone);
  request->setTimeout(60);
  request->setBusiData(std::move(body));
  request->onReply_ = std::move(onReply);
  return request;
}

bool GetTestIPRequest::onReceivedData(const std::shared_ptr<KynData>&) {
  KYN_LOG(2, "command = {}, seqNo = {}, timeout = {}", command_, seqNo_, timeout_);
  // The outcome is already decided, so the reply is dropped but still counted as handled.
  if (!decide()) return true;
  if (hxpDownStream_ && !hxpDownStream_->BusiBuff.empty()) {
    answer(hxpDownStream_->BusiBuff);
  } else {
    answer(std::nullopt);
  }
  return true;
}

void GetTestIPRequest::didFail(int32_t code) {
  traceString_->traceFormat("失败:{}", code);
  errorInfo_.sdkCode = code;
  answer(std::nullopt);
}

void GetTestIPRequest::onRequestTimeout() {
  traceString_->traceStr("超时");
  answer(std::nullopt);
}

void GetTestIPRequest::answer(const std::optional<std::vector<char>>& body) {
  if (takeAnswer()) {
    // The speed test lives on the request thread: it hears there.
    auto reply = onReply_;
    performOnRequestThread([reply, body] {
      if (reply) reply(body);
    });
  }
  // Finishes even when the answer was already taken, so a late path still ends the request.
  finishRequest();
}
