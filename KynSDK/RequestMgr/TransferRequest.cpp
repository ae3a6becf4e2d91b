#include "KynSDK/RequestMgr/TransferRequest.h"

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Interface/KynTransferDelegate.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logic/ProfileData.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/KynPacketCodec.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/SessionMgr/KynSessionMonitor.h"
#include "platform/foundation/DispatchQueue.h"

std::shared_ptr<TransferRequest> TransferRequest::create(platform::Data data, std::string command) {
  auto request = std::make_shared<TransferRequest>();
  auto parameter = DataStore::sharedInstance()->commonParm();
  int32_t configured = parameter ? parameter->maxPacketSize() : 0;
  uint64_t limit = configured <= 0 ? kDefaultMaxPacketSize : static_cast<uint64_t>(configured);
  if (static_cast<uint64_t>(data.size()) > limit) {
    request->traceString()->traceStr("Too big data.");
    return nullptr;
  }
  request->setCommand(std::move(command));
  request->setEnc(kEncB2);
  request->setBusiData(std::move(data));
  request->setBusiBufDownFlag(1);
  request->setFlag(request->flag() | 0x1 | 0x8);
  request->traceString()->traceFormat("cmd = {}", request->command());
  return request;
}

void TransferRequest::setWithoutLogin() {
  setRequireLogin(false);
  setEnc(kEncZeroKey);
}

bool TransferRequest::onReceivedData(const std::shared_ptr<KynData>& data) {
  KynSessionMonitor::instance()->clearReqTimeoutCnt();
  if (Request::onReceivedData(data)) {
    KYN_LOG(0, "process stop, return");
    return true;
  }
  if (errorInfo_.bizCode == 11001 || errorInfo_.bizCode == -5069) {
    errorInfo_.sdkCode = kBusinessRefused;
    onRequestFail(kBusinessRefused);
    return true;
  }
  bool hasData = returnBusiData_ && !returnBusiData_->empty();
  if (isTlvMode_) {
    // The units follow: the reply is not whole (nor the request answered) before they come.
    if (hasData) streamHead_ = std::move(*returnBusiData_);
    return true;
  }
  if (hasData) {
    deliverPiece(KynBizRecvData::dataWithBytes(*returnBusiData_, seqNo_, false, true, true));
    return true;
  }
  errorInfo_.sdkCode = kNoBusinessData;
  onRequestFail(kNoBusinessData);
  return true;
}

bool TransferRequest::onReceivedTLV(const std::shared_ptr<KynData>& data) {
  Request::onReceivedTLV(data);
  if (!data) return true;
  // A unit opens only as part of the reply whose head this request took, in that head's mode and
  // under its key; any other (before such a head, after a head that was dropped) is not heard.
  auto headWrapper = streamWrapper(data->streamId());
  if (!headWrapper) {
    KYN_LOG(0, "onReceivedTLV, No.{}: not a unit of a reply this request took: dropped", data->tlvIndex());
    return true;
  }
  auto payload = kyn_unpack_tlv(data->data(), *headWrapper);
  if (!payload) {
    // Not opened under the head's key: not the server's unit (anyone on the path can write one),
    // so it changes nothing and the reply's own units are still awaited, as for a whole packet.
    KYN_LOG(0, "onReceivedTLV, No.{}: a unit that does not open under its head's key: dropped", data->tlvIndex());
    return true;
  }
  // What the format cannot tell: under the long-lived key (B2 or ST) a unit names no request and
  // carries no count or index. A unit recorded earlier or withheld from another reply, a genuine one
  // written twice, genuine units swapped, reordered or cut short (the tail dropped): each opens and
  // is believed. Equal bytes prove no copy either (equal payloads seal alike as often as once in 2^21).
  // Only a whole keyed reply is bound to its request, by the number inside its sealed body.
  if (!payload->empty()) {
    bool first = data->tlvIndex() == 1;
    if (streamHead_) {
      deliverPiece(KynBizRecvData::dataWithBytes(std::move(*streamHead_), seqNo_, false, true, false));
      streamHead_.reset();
      first = false;
    }
    deliverPiece(KynBizRecvData::dataWithBytes(std::move(*payload), seqNo_, true, first, data->isTail()));
    return true;
  }
  KYN_LOG(0, "onReceivedTLV, No.{}, data len {}: an empty unit", data->tlvIndex(), data->data().size());
  errorInfo_.sdkCode = kNoBusinessData;
  onRequestFail(kNoBusinessData);
  return true;
}

void TransferRequest::deliverPiece(std::shared_ptr<KynBizRecvData> piece) {
  const bool last = piece->isFinish();
  auto task = [piece = std::move(piece)](Request& r) { static_cast<TransferRequest&>(r).reportPiece(piece); };
  // The last piece is the answer and decides the request; one before it is part of that answer.
  if (last) {
    deliverOutcome(std::move(task));
  } else {
    deliver(std::move(task));
  }
}

// Once per request: onRequestFail decided the failure.
void TransferRequest::didFail(int32_t code) {
  traceString_->traceFormat("失败:{}(cost time:{:.4f}s)", code, now() - sendBeginTime_);
  errorInfo_.sdkCode = code;
  platform::Value dict = makeErrorDict(code);
  deliver([dict, code](Request& r) {
    auto& self = static_cast<TransferRequest&>(r);
    if (code == kDisconnected) {
      // The caller is always answered: unless it takes the question as its own resend, the drop
      // also reaches it as a failure.
      bool retried = self.retryRequest(dict);
      if (!retried) self.reportError(dict);
      self.finishRequest();
      return;
    }
    self.reportError(dict);
  });
}

void TransferRequest::onRequestTimeout() {
  if (decided_) return;
  traceString_->traceFormat("超时(cost time:{:.4f}s)", now() - initTime_);
  recvFinishTime_ = finishTime_ = now();
  if (!networkAvailable()) {
    onRequestFail(kNoNetwork);
    return;
  }
  if (sendSuccess_) {
    onRequestFail(kRecvTimeout);
    KynSessionMonitor::instance()->incReqTimeoutCnt();
    return;
  }
  onRequestFail(kSendTimeout);
}

void TransferRequest::cancelRequestInThread() {
  // Finished already (answered, failed or cancelled): its owner has had its one outcome. Decided:
  // that outcome is on its way, and finishes the request when it is heard.
  if (finished_ || decided_) return;
  KYN_LOG(2, "cancelled: cmd = {}, seqNo = {}", command_, seqNo_);
  traceString_->traceFormat("cancelled: cmd = {}, seqNo = {}", command_, seqNo_);
  onRequestFail(kCancelled);
  finishRequest();
}

void TransferRequest::reportPiece(const std::shared_ptr<KynBizRecvData>& piece) {
  // A unit that was on its way when the request failed is not heard after the failure.
  if (finished_) return;
  collectData();
  if (auto delegate = delegate_.lock()) delegate->didReceviedData(piece);
  if (piece->isFinish()) finishRequest();
}

void TransferRequest::reportError(const platform::Value& errorDict) {
  collectData();
  if (auto delegate = delegate_.lock()) delegate->didSendDataFail(errorDict, seqNo_);
  Request::reportError(errorDict);
}

void TransferRequest::reportTimeout() {
  collectData();
  if (auto delegate = delegate_.lock()) delegate->didSendDataTimeout(seqNo_);
  Request::reportTimeout();
}

void TransferRequest::reportStatus(int32_t status) {
  if (auto delegate = delegate_.lock()) delegate->didSendDataStatus(status, seqNo_);
}

bool TransferRequest::retryRequest(const platform::Value& errorDict) {
  auto delegate = delegate_.lock();
  if (!delegate) return false;
  return delegate->didRetry(errorDict, seqNo_).value_or(false);
}

void TransferRequest::collectData() {
  // Runs where the answer is delivered (the main queue) while the request thread may still finish
  // the request (a cancel): the times are read and set under the request's own lock.
  std::lock_guard lock(executeLock_);
  if (finishTime_ <= 0) finishTime_ = now();
  profile_totaltime_ = finishTime_ - initTime_;
  // Made in one go, in key order: each entry goes in at the end without a search.
  platform::Value::Dictionary entries;
  auto put = [&entries](const char* key, platform::Value value) {
    entries.emplace_hint(entries.end(), platform::Value(key), std::move(value));
  };
  if (!command_.empty()) put("command", command_);
  put("costtime", finishTime_ - sendBeginTime_);
  if (!sendAddress_.empty()) put("ip", sendAddress_);
  put("kynsdk_version", "1.0");
  put("port", sendPort_);
  put("queuetime", profile_queuetime_);
  put("recvtime", profile_recvtime_);
  put("requestsize", sendPacketSize_);
  put("responsesize", recvPacketSize_);
  put("sendtime", profile_sendtime_);
  put("totalnetworktime", profile_networktime_);
  put("totaltime", profile_totaltime_);
  put("uin", static_cast<int64_t>(0));
  platform::Value record(std::move(entries));
  profile_ = record;
  ProfileData::sharedInstance()->putRequestData(seqNo_, record);
}
