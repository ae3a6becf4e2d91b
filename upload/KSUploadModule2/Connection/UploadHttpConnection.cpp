#include "upload/KSUploadModule2/Connection/UploadHttpConnection.h"

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"

// Forwards the URL connection's events to the upload connection while it lives.
class UploadHttpConnection::Bridge : public platform::URLConnectionDelegate {
 public:
  explicit Bridge(UploadHttpConnection* owner) : owner_(owner) {}
  void detach() { owner_ = nullptr; }

  void connectionDidReceiveResponse(platform::URLConnection&, const platform::HTTPURLResponse& r) override {
    if (owner_) owner_->didReceiveResponse(r.statusCode());
  }
  void connectionDidReceiveData(platform::URLConnection&, const platform::Data& d) override {
    if (owner_) owner_->didReceiveData(d);
  }
  void connectionDidSendBodyData(platform::URLConnection&, int64_t, int64_t total, int64_t expected) override {
    if (owner_) owner_->didSendBody(total, expected);
  }
  void connectionDidFinishLoading(platform::URLConnection&) override {
    if (owner_) owner_->didFinish();
  }
  void connectionDidFailWithError(platform::URLConnection&, const platform::NetError& e) override {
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
  const std::string url = "http://" + ip + ":" + std::to_string(port) + "/api";
  KSUploadConfigManager::log(3, "KSUP Http Connect url:" + url + " port:" + std::to_string(port) + " hostName:" + hostName_);
  DisConnect();
  platform::URLRequest request;
  request.setURL(url);
  request.setHTTPMethod("POST");
  request.setHTTPBody(data);
  request.setTimeoutInterval(static_cast<double>(static_cast<int>(connectTime_)));
  if (!hostName_.empty()) request.setValue(hostName_, "Host");
  request.setValue(std::string("application/octet-stream"), "Content-Type");
  request.setValue(std::string("attachment; filename=parleymsgresp.dat"), "Content-Disposition");
  respData_.clear();
  bridge_ = std::make_shared<Bridge>(this);
  stream_ = platform::URLConnection::connectionWithRequest(request, bridge_, false);
  stream_->setMaxBodyLength(kMaxReplyBody);
  stream_->start();
  return 1;
}

void UploadHttpConnection::didReceiveResponse(int32_t status) {
  KSUploadConfigManager::log(3, "new-resp: code:" + std::to_string(status));
  if ((status >= 301 && status <= 304) || status == 307 || (status >= 400 && status <= 599)) {
    auto keep = shared_from_this();
    if (delegate) delegate->notifyState(*this, kUploadNotConnected, kUploadNotConnected, 105, "");
    DisConnect();
  }
  respData_.clear();
}

void UploadHttpConnection::didReceiveData(const platform::Data& data) { platform::append(respData_, data); }

void UploadHttpConnection::didFinish() {
  KSUploadConfigManager::log(3, "UploadHttpConnection did finish, len:" + std::to_string(respData_.size()));
  platform::Data body;
  body.swap(respData_);
  if (delegate) delegate->notifyData(*this, body);
}

void UploadHttpConnection::didFail(const platform::NetError& error) {
  KSUploadConfigManager::log(0, "UploadHttpConnection didFailWithError " + error.description());
  respData_.clear();
  auto keep = shared_from_this();
  DisConnect();
  const bool noRoute = error.kind == platform::NetErrorKind::HostUnreachable ||
                       error.kind == platform::NetErrorKind::NetworkUnreachable;
  if (delegate) delegate->notifyState(*this, kUploadNotConnected, kUploadNotConnected, noRoute ? 106 : 105, error.domain);
}

void UploadHttpConnection::didSendBody(int64_t total, int64_t expected) {
  if (delegate) delegate->notifyWrite(*this, total, expected);
}

