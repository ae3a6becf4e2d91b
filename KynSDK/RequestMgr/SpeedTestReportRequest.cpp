/*
 * Reports speed-test results with "kyn.speed4test". create keeps copies of the given entries, and
 * buildBusiData packs each one as a KynIpInfo. A decided reply counts as success. Failures go
 * through didFail, which records the code, tells the delegate if takeAnswer() allows and finishes
 * the request.
 */
#include "KynSDK/RequestMgr/SpeedTestReportRequest.h"

#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/RequestMgr/ServiceRequestBody.h"

std::shared_ptr<SpeedTestReportRequest> SpeedTestReportRequest::create(const IpInfoList& detectIpList) {
  auto request = std::make_shared<SpeedTestReportRequest>();
  request->setCommand("kyn.speed4test");
  request->setRequireLogin(false);
  for (const auto& info : detectIpList) {
    // Null entries are skipped, so detectIpList_ can be shorter than the list passed in.
    if (info) request->detectIpList_.push_back(info->copy());
  }
  return request;
}

void SpeedTestReportRequest::buildBusiData() {
  HXP_SERVICE::KynCmdSpeed4TestReq body;
  for (const auto& info : detectIpList_) {
    HXP_SERVICE::KynIpInfo entry;
    // The dotted address is packed as a 32-bit integer, and port and apn are narrowed to the
    // wire's short and char.
    entry.Ip = static_cast<int>(stringToIp(info->ip()));
    entry.Port = static_cast<short>(info->port());
    entry.Apn = static_cast<char>(info->apn());
    entry.Remark = info->remark();
    body.IpList.push_back(entry);
  }
  setServiceBody(packServiceBody(body));
}

bool SpeedTestReportRequest::onReceivedData(const std::shared_ptr<KynData>& data) {
  if (Request::onReceivedData(data)) return true;
  // Without a parsed downstream, or when decide() declines, nothing is reported here.
  if (!hxpDownStream_ || !decide()) return true;
  if (takeAnswer()) {
    if (auto delegate = delegate_.lock()) delegate->didSpeedTestReportSuccess();
  }
  finishRequest();
  return true;
}

void SpeedTestReportRequest::didFail(int32_t code) {
  KYN_LOG(0, "{}", code);
  errorInfo_.sdkCode = code;
  if (takeAnswer()) {
    if (auto delegate = delegate_.lock()) delegate->didSpeedTestReportFail(code);
  }
  finishRequest();
}

void SpeedTestReportRequest::onRequestTimeout() {
  KYN_LOG(0, "entry");
  // The owner hears of the time-out as a failure, so it is never left waiting.
  if (!networkAvailable()) {
    onRequestFail(kNoNetwork);
    return;
  }
  // If sendSuccess_ is set, the packet went out and no answer came (-622); if not, it was never
  // sent (-621).
  onRequestFail(sendSuccess_ ? kRecvTimeout : kSendTimeout);
}
