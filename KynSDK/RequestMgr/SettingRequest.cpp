/*
 * Builds and reads the "kyn.setting" exchange. create sets the command and the all-zero key, and
 * buildBusiData packs a request whose one field is zero. onReceivedData decodes the reply's text
 * and hands it through deliverOutcome to reportSuccess. reportSuccess, didFail and
 * onRequestTimeout each tell the delegate only when takeAnswer() agrees, then call finishRequest.
 */
#include "KynSDK/RequestMgr/SettingRequest.h"

#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/RequestMgr/ServiceRequestBody.h"

std::shared_ptr<SettingRequest> SettingRequest::create() {
  auto request = std::make_shared<SettingRequest>();
  request->setCommand("kyn.setting");
  request->setEnc(kEncZeroKey);
  KYN_LOG(2, "flag = {}", request->flag());
  return request;
}

std::string SettingRequest::settingFromReply(const std::vector<char>& body) {
  HXP_SERVICE::KynCmdSettingRsp rsp;
  UnpackUvo(body.data(), static_cast<int32_t>(body.size()), rsp);  // used as far as it was read
  return rsp.Setting;
}

void SettingRequest::buildBusiData() {
  HXP_SERVICE::KynCmdSettingReq body;
  body.Reserved0 = 0;
  setServiceBody(packServiceBody(body));
}

bool SettingRequest::onReceivedData(const std::shared_ptr<KynData>& data) {
  KYN_LOG(2, "command = {}, seqNo = {}", command_, seqNo_);
  // When the base class ends processing, nothing below runs and this method delivers no outcome.
  if (Request::onReceivedData(data)) {
    KYN_LOG(2, "process stop, return");
    return true;
  }
  // A missing downstream or an empty body delivers nothing, so the request waits for its time-out.
  if (hxpDownStream_ && !hxpDownStream_->BusiBuff.empty()) {
    std::string text = settingFromReply(hxpDownStream_->BusiBuff);
    KYN_LOG(2, "setting = {}", text);
    platform::Value setting(text);
    // The text is captured by value, because the task runs later on the delivering queue.
    deliverOutcome([setting](Request& r) { r.reportSuccess(setting); });
  }
  KYN_LOG(3, "exit");
  return true;
}

void SettingRequest::reportSuccess(const platform::Value& result) {
  if (takeAnswer()) {
    // A result that is not a string reaches the delegate as an empty string.
    if (auto delegate = delegate_.lock()) delegate->didGetSettingSuccess(result.isString() ? result.string() : "");
  }
  finishRequest();
}

void SettingRequest::didFail(int32_t code) {
  KYN_LOG(3, "entry");
  // The code is stored in errorInfo_ before the delegate hears it.
  errorInfo_.sdkCode = code;
  if (takeAnswer()) {
    if (auto delegate = delegate_.lock()) delegate->didGetSettingFail(code);
  }
  finishRequest();
}

void SettingRequest::onRequestTimeout() {
  KYN_LOG(3, "entry");
  if (takeAnswer()) {
    if (auto delegate = delegate_.lock()) delegate->didGetSettingTimeout();
  }
  finishRequest();
}
