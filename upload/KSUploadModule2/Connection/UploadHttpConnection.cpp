/*
 * Adapts KSUploadHttpStream to the UploadConnectionV2 interface. Each send() drops the earlier
 * stream and builds a fresh Bridge and stream. The Bridge forwards stream events to the did*
 * methods, which turn them into delegate notices. The Bridge holds a raw back pointer that
 * DisConnect() clears with detach(), so events arriving after a disconnect, or after destruction
 * began, reach nothing.
 */
#include "upload/KSUploadModule2/Connection/UploadHttpConnection.h"

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/UploadHttp/KSUploadHttpStream.h"

// Forwards the HTTP stream's events to the upload connection while it lives.
class UploadHttpConnection::Bridge : public KynHttpStreamDelegate {
 public:
  explicit Bridge(UploadHttpConnection* owner) : owner_(owner) {}
  void detach() { owner_ = nullptr; }

  void connectiondidConnected(RawHttpStream& stream) override {
    if (owner_) owner_->didConnect(stream);
  }
  void connectiondidReceiveResponse(RawHttpStream& stream) override {
    if (owner_) owner_->didReceiveResponse(stream.replyStatusCode());
  }
  void connectionDidReceiveData(RawHttpStream&, const platform::Data& d) override {
    if (owner_) owner_->didReceiveData(d);
  }
  void connectionDidSendBodyData(RawHttpStream&, int32_t, int32_t total, int32_t expected) override {
    if (owner_) owner_->didSendBody(total, expected);
  }
  void connectionDidFinishLoading(RawHttpStream&) override {
    if (owner_) owner_->didFinish();
  }
  void connectionDidFailWithError(RawHttpStream&, const platform::NetError& e) override {
    if (owner_) owner_->didFail(e);
  }

 private:
  UploadHttpConnection* owner_;
};

std::shared_ptr<UploadHttpConnection> UploadHttpConnection::create(std::string hostName) {
  return std::shared_ptr<UploadHttpConnection>(new UploadHttpConnection(std::move(hostName)));
}

UploadHttpConnection::UploadHttpConnection(std::string hostName) : hostName_(std::move(hostName)) {}

UploadHttpConnection::~UploadHttpConnection() { DisConnect(); }

void UploadHttpConnection::Connect(const std::string& host, int32_t portNumber, double timeOutSeconds) {
  ip = host;
  port = portNumber;
  connectTime_ = timeOutSeconds;
  // Connect only records the address and timeout and reports connected at once; the stream is
  // created later, in send().
  if (delegate) delegate->notifyState(*this, kUploadConnecting, kUploadConnected, 0, "");
}

void UploadHttpConnection::DisConnect() {
  if (bridge_) bridge_->detach();
  bridge_.reset();
  if (stream_) {
    stream_->cancel();
    stream_.reset();
  }
}

int UploadHttpConnection::send(const platform::Data& data) {
  if (data.empty()) return 0;
  KSUploadConfigManager::log(3, "KSUP Http Connect url:" + ip + " port:" + std::to_string(port) + " hostName:" + hostName_);
  // Any earlier exchange is cancelled first, and its bridge is detached so its late events are
  // dropped.
  DisConnect();
  respData_.clear();
  bridge_ = std::make_shared<Bridge>(this);
  stream_ = std::make_shared<KSUploadHttpStream>(ip, port, bridge_);
  // Only the connect is timed here.
  stream_->setConnTimeout(static_cast<int32_t>(connectTime_));
  stream_->setHostName(hostName_);
  stream_->setHeader("Content-Type", "application/octet-stream");
  stream_->setHeader("Content-Disposition", "attachment; filename=parleymsgresp.dat");
  // The local reference keeps the stream alive through send(), even if a callback during it
  // reaches DisConnect() and resets stream_.
  auto keep = stream_;
  keep->send(data);
  return 1;
}

void UploadHttpConnection::didConnect(RawHttpStream& stream) {
  domainIp = stream.getRemoteIpAddress();
  KSUploadConfigManager::log(3, "HTTP connected and [Upload]getPeerIPAddress:" + domainIp);
}

void UploadHttpConnection::didReceiveResponse(int32_t status) {
  KSUploadConfigManager::log(3, "new-resp: code:" + std::to_string(status));
  // A redirect is a failed exchange like an error status: never followed, the tickets stay here.
  if ((status >= 301 && status <= 304) || status == 307 || (status >= 400 && status <= 599)) {
    // This holds the connection alive in case the delegate drops its last reference inside
    // notifyState.
    auto keep = shared_from_this();
    if (delegate) delegate->notifyState(*this, kUploadNotConnected, kUploadNotConnected, 105, "");
    DisConnect();
  }
  // The buffer is cleared at every response head, so only body bytes after the latest head are
  // delivered.
  respData_.clear();
}

void UploadHttpConnection::didReceiveData(const platform::Data& data) { platform::append(respData_, data); }

void UploadHttpConnection::didFinish() {
  KSUploadConfigManager::log(3, "UploadHttpConnection did finish, len:" + std::to_string(respData_.size()));
  platform::Data body;
  // The swap hands the whole body over and leaves respData_ empty for the next exchange.
  body.swap(respData_);
  if (delegate) delegate->notifyData(*this, body);
}

void UploadHttpConnection::didFail(const platform::NetError& error) {
  KSUploadConfigManager::log(0, "UploadHttpConnection didFailWithError code:" + std::to_string(error.code) +
                                    " domain:" + error.domain + " len:" + std::to_string(respData_.size()));
  respData_.clear();
  auto keep = shared_from_this();
  DisConnect();
  // An unreachable host maps to 106; every other failure maps to 105, with the error domain as the
  // message.
  const int32_t code = error.code == RawHttpStream::kErrorHostUnreachable ? 106 : 105;
  if (delegate) delegate->notifyState(*this, kUploadNotConnected, kUploadNotConnected, code, error.domain);
}

void UploadHttpConnection::didSendBody(int64_t total, int64_t expected) {
  if (delegate) delegate->notifyWrite(*this, total, expected);
}
