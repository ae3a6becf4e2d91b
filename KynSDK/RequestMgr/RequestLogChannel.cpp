/*
 * Lets the log reporter reach the request layer through the LogRequestChannel interface. The
 * control and upload acknowledgements go through the request manager's queue. The upload packet is
 * instead built here and handed back, and its reply is opened by unpackReplyServiceCode in the
 * same mode.
 */
#include "KynSDK/RequestMgr/RequestLogChannel.h"

#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/RequestMgr/LogCtrlResponse.h"
#include "KynSDK/RequestMgr/LogUploadResponse.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "platform/foundation/Reachability.h"

namespace {

// The packet of one log upload: "kyn.forceReportLog" under the all-zero key, the body compressed.
class LogReportPacket : public Request {
 public:
  // The seqNo comes from the caller, normally drawn through nextSeqNo, and the packet needs no
  // login.
  LogReportPacket(int32_t seqNo, const platform::Data& body) {
    seqNo_ = seqNo;
    setCommand("kyn.forceReportLog");
    setEnc(kEncZeroKey);
    setRequireLogin(false);
    setBusiBufUpFlag(1);
    setBusiData(body);
    a2_.reset();
  }
};

}  // namespace

void RequestLogChannel::sendLogControlResponse(int32_t time, int32_t status) {
  RequestMgr::sharedInstance()->enqueueRequest(LogCtrlResponse::create(time, status));
}

void RequestLogChannel::sendLogUploadResponse(int32_t time) {
  RequestMgr::sharedInstance()->enqueueRequest(LogUploadResponse::create(time));
}

// Built without being queued, so it never enters the request manager's table.
std::optional<platform::Data> RequestLogChannel::buildLogReportPacket(int32_t seqNo, const platform::Data& body) {
  auto packet = std::make_shared<LogReportPacket>(seqNo, body);
  return packet->buildRequestPacket();
}

// Any packet that does not open in this mode gives none.
std::optional<int32_t> RequestLogChannel::unpackReplyServiceCode(const platform::Data& packet) {
  auto down = RequestUtil::sharedInstance()->unpackPacket(packet, Request::kEncZeroKey);
  if (!down) return std::nullopt;
  return static_cast<int32_t>(down->KynCode);
}

int32_t RequestLogChannel::admissionCode() {
  // Network is checked before logout, so when both apply the result is kNoNetwork. A result of 0
  // admits the upload.
  if (platform::Reachability::networkStatus() == platform::Reachability::Status::NotReachable) {
    return Request::kNoNetwork;
  }
  if (RequestMgr::sharedInstance()->isLogOuting()) return Request::kLoggingOut;
  return 0;
}

int32_t RequestLogChannel::nextSeqNo() {
  return Request::generateSeqNo();
}
