/*
 * Sends the log-upload answer with the stored time and status 0, and does not wait for a reply.
 */
#include "KynSDK/RequestMgr/LogUploadResponse.h"

#include "Brio/hxp/HXP_LOG.h"
#include "KynSDK/RequestMgr/ServiceRequestBody.h"

std::shared_ptr<LogUploadResponse> LogUploadResponse::create(int32_t time) {
  auto request = std::make_shared<LogUploadResponse>();
  request->setCommand("kyn.logupload");
  // With no reply awaited, Request::Notify reports success once the send succeeds.
  request->setWaitResponse(false);
  request->time_ = time;
  return request;
}

void LogUploadResponse::buildBusiData() {
  HXP_LOG::KynCmdLogUploadRsp body;
  body.Time = time_;
  body.Status = 0;
  setServiceBody(packServiceBody(body));
}

// Replies are taken as handled and never read.
bool LogUploadResponse::onReceivedData(const std::shared_ptr<KynData>&) {
  return true;
}
