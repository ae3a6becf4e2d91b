/*
 * Sends each request's raw data over the network service's connection through
 * KynSdkHelper::sendData, under the request's own command or a process-wide default that any
 * thread can read or change under gCommandMutex. The returned sequence number is kept so that
 * close can cancel the request. The network service reports back through the KynTransferDelegate
 * methods. Each ending sets idle_, lowers the network activity count and tells the weakly held
 * delegate. A deferred failure from postFailure is dropped if the loader has gone idle in the
 * meantime.
 */
#include "SNSLib/Request/KYNLoader.h"

#include <atomic>
#include <mutex>

#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynBizRecvData.h"
#include "SNSLib/Request/SLNetworkActivityIndicatorUtil.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "platform/foundation/DispatchQueue.h"

namespace {
// Each loader takes the next value at construction. The counter is atomic, so loaders built on
// different threads still get distinct ids.
std::atomic<int32_t> gNextId{0};
std::mutex gCommandMutex;
const char* kDefaultCommand = "twyn.cgireq";
// A function-local static, built on first use. Every read and write of it goes through
// gCommandMutex.
std::string& defaultCommand() {
  static std::string c = kDefaultCommand;
  return c;
}
// The app's localised text for a time-out (the text itself is the key).
const char* kTimeoutText = "请求超时";
}  // namespace

void KYNLoader::setCommand(const std::string& command) {
  std::lock_guard lock(gCommandMutex);
  defaultCommand() = command;
}
std::string KYNLoader::command() {
  std::lock_guard lock(gCommandMutex);
  return defaultCommand();
}
void KYNLoader::resetForTesting() {
  std::lock_guard lock(gCommandMutex);
  defaultCommand() = kDefaultCommand;
}

KYNLoader::KYNLoader() : uniqueId_(gNextId++) {}
KYNLoader::~KYNLoader() = default;

// A present, non-empty protocol command wins; an empty one falls back. For example, a protocol
// command of "" with the default unchanged gives "twyn.cgireq".
std::string KYNLoader::commandWithProtocol(const SNSRequestProtocol& protocol) const {
  if (protocol.command() && !protocol.command()->empty()) return *protocol.command();
  return command();
}

std::string KYNLoader::urlText() const {
  return request_ && request_->url() ? *request_->url() : std::string();
}

void KYNLoader::sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> protocol) {
  if (!protocol) return;
  auto data = protocol->rawData();
  // Stored before the send so that requestProtocol and the time-out log's urlText can read it
  // while the request is out.
  request_ = protocol;
  idle_ = false;
  const std::string cmd = commandWithProtocol(*protocol);
  // Missing raw data is sent as empty Data. The loader is handed over as a weak reference, so the
  // pending send does not own it.
  seqNum_ = KynSdkHelper::sharedInstance()->sendData(data.value_or(platform::Data{}), cmd, kTimeoutSeconds,
                                                     weak_from_this());
  SLNetworkActivityIndicatorUtil::sharedInstance()->increaseNetWorkActivityCount();
  KYN_LOG(2, "REQUEST CGI: cmd:{}, seqNo:{}, size:{}", cmd, seqNum_, data ? data->size() : 0);
  // A send the network service refuses at once (no data, or above its packet limit) would never
  // end: it ends here as a failure, after the caller's send returned.
  if (seqNum_ <= 0) postFailure(kRefusedCode, "send refused");
}

void KYNLoader::postFailure(int32_t code, const std::string& desc) {
  // The failure runs later on the main queue. It is skipped if the loader is gone, or if it is
  // already idle because it was closed or ended by another callback first.
  std::weak_ptr<KYNLoader> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak, code, desc] {
    auto self = weak.lock();
    if (!self || self->idle_) return;
    platform::Value dict = platform::Value::emptyDictionary();
    dict.set("sdkcode", code);
    dict.set("sdkdesc", desc);
    self->didSendDataFail(dict, self->seqNum_);
  });
}

// The cancel is sent only when the service issued a positive sequence number.
void KYNLoader::close() {
  SLNetworkActivityIndicatorUtil::sharedInstance()->decreaseNetworkActivityCount();
  if (seqNum_ > 0) KynSdkHelper::sharedInstance()->cancelRequest(seqNum_);
  idle_ = true;
}

void KYNLoader::didReceviedData(const std::shared_ptr<KynBizRecvData>& piece) {
  // The delegate may drop its last reference to this loader inside the callback; this reference
  // keeps the object alive until the method returns.
  auto keepAlive = shared_from_this();
  loaderCode_ = 0;
  SLNetworkActivityIndicatorUtil::sharedInstance()->decreaseNetworkActivityCount();
  idle_ = true;
  if (auto d = delegate_.lock()) d->loaderDidCompletedWithData(*this, piece ? piece->data() : platform::Data{});
}

void KYNLoader::didSendDataFail(const platform::Value& errorDict, int32_t /*seqno*/) {
  auto keepAlive = shared_from_this();
  idle_ = true;
  SLNetworkActivityIndicatorUtil::sharedInstance()->decreaseNetworkActivityCount();
  const platform::Value& code = errorDict["sdkcode"];
  // A missing or non-numeric code is stored as 0.
  loaderCode_ = code.isNumber() ? code.intValue() : 0;
  const platform::Value& desc = errorDict["sdkdesc"];
  KYN_LOG(0, "REQUEST CGI FAILED: code:{}, desc:{}", loaderCode_, desc.isString() ? desc.string() : std::string());
  if (auto d = delegate_.lock()) d->loaderDidError(*this);
}

std::optional<bool> KYNLoader::didRetry(const platform::Value& errorDict, int32_t /*seqno*/) {
  // After three granted retries the answer is false and the counter stops. For example, with
  // retryTimes_ at 3 the call returns false.
  if (retryTimes_ >= kMaxRetries) return false;
  ++retryTimes_;
  // The network service ends a dropped request after this question without another call when the
  // answer is YES: the loader ends it towards its caller with the drop's code.
  const platform::Value& code = errorDict["sdkcode"];
  if (code.isNumber() && code.intValue() == kDisconnectedCode) {
    const platform::Value& desc = errorDict["sdkdesc"];
    postFailure(kDisconnectedCode, desc.isString() ? desc.string() : std::string());
  }
  return true;
}

// The failure path runs first, so the delegate gets loaderDidError and then loaderDidTimeout. The
// stored code becomes kTimeoutCode (-408).
void KYNLoader::didSendDataTimeout(int32_t /*seqno*/) {
  auto keepAlive = shared_from_this();
  SLNetworkActivityIndicatorUtil::sharedInstance()->decreaseNetworkActivityCount();
  KYN_LOG(0, "REQUEST TIMEOUT: {}", urlText());
  platform::Value dict = platform::Value::emptyDictionary();
  dict.set("sdkcode", kTimeoutCode);
  dict.set("sdkdesc", kTimeoutText);
  didSendDataFail(dict, 0);
  if (auto d = delegate_.lock()) d->loaderDidTimeout(*this);
}

// Status changes are only logged; they do not change the loader's state.
void KYNLoader::didSendDataStatus(int32_t status, int32_t seqno) {
  KYN_LOG(2, "REQUEST STATE CHANGED WITH STATE: {}, SEQNO: {}", status, seqno);
}
