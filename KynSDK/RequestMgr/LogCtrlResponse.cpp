/*
 * Sends the log-control answer carrying the stored time and status, built into the service body
 * just before sending. The reply goes through Request's common checks first.
 */
#include "KynSDK/RequestMgr/LogCtrlResponse.h"

#include "Brio/hxp/HXP_LOG.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/RequestMgr/ServiceRequestBody.h"

std::shared_ptr<LogCtrlResponse> LogCtrlResponse::create(int32_t time, int32_t status) {
  auto request = std::make_shared<LogCtrlResponse>();
  request->setCommand("kyn.logcontrol");
  request->time_ = time;
  request->status_ = status;
  return request;
}

void LogCtrlResponse::buildBusiData() {
  HXP_LOG::KynCmdLogControlRsp body;
  body.Time = time_;
  body.Status = status_;
  // An empty packed body marks the body as refused, which fails the send with kSendFailed.
  setServiceBody(packServiceBody(body));
}

bool LogCtrlResponse::onReceivedData(const std::shared_ptr<KynData>& data) {
  KYN_LOG(2, "command = {}, seqNo = {}", command_, seqNo_);
  // Returns true when the base has already ended the request, for example on an empty reply or a
  // relogin code.
  if (Request::onReceivedData(data)) {
    KYN_LOG(3, "super cancelled the process.");
    return true;
  }
  // Success is delivered only if no outcome was decided before.
  if (hxpDownStream_) deliverOutcome([](Request& r) { r.reportSuccess(platform::Value()); });
  return true;
}
