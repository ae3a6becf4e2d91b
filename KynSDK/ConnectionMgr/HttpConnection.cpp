/*
 * Sends one POST at a time through platform::URLConnection and reports the result and any reply
 * body to a connection-manager delegate. send resets the per-exchange fields and starts the
 * request. The URLConnection callbacks then collect the body and call finishRequest, which sets
 * connectState_, drops the connection and reports. Every entry point takes lock_, and send and
 * finishRequest call cancel, which takes it again.
 */
#include "KynSDK/ConnectionMgr/HttpConnection.h"

#include <fmt/format.h>

#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Log.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

std::shared_ptr<HttpConnection_> HttpConnection_::create(std::string address, uint16_t port) {
  // send and finishRequest call shared_from_this, so instances must be owned by a shared_ptr,
  // which create provides.
  return std::make_shared<HttpConnection_>(std::move(address), port);
}

HttpConnection_::HttpConnection_(std::string address, uint16_t port) {
  address_ = std::move(address);
  port_ = port;
  protocal_ = kProtocolHttp;
  urlString_ = fmt::format("http://{}:{}", address_, port_);
}

HttpConnection_::~HttpConnection_() {
  std::lock_guard lock(lock_);
  connectionMgrDelegate_.reset();
  configMgrDelegate_.reset();
  if (connection_) connection_->cancel();
  connection_.reset();
}

bool HttpConnection_::IsConnected() const {
  std::lock_guard lock(lock_);
  // State 2 means the last exchange finished well. Send sets 1, and a failure sets 0.
  return connectState_ == 2;
}

void HttpConnection_::Connect(const char* host, int32_t port, double) {
  std::lock_guard lock(lock_);
  // Only the target URL changes, and only when host is non-null. Nothing is opened, and the
  // time-out argument is ignored.
  if (host) urlString_ = fmt::format("http://{}:{}", host, port);
}

void HttpConnection_::clearDelegate() {
  std::lock_guard lock(lock_);
  connectionMgrDelegate_.reset();
  configMgrDelegate_.reset();
}

void HttpConnection_::cancel() {
  std::lock_guard lock(lock_);
  if (connection_) connection_->cancel();
  connection_.reset();
}

int32_t HttpConnection_::send(platform::Data data, int32_t tag) {
  std::lock_guard lock(lock_);
  TWYN_LOG_DEBUG("urlString = {}", urlString_);
  connectState_ = 1;
  recvData_.clear();
  // cancel takes lock_ again on this thread, so this path relies on lock_ being re-entrant.
  cancel();  // the exchange in flight ends unreported
  sendDataSize_ = static_cast<int32_t>(data.size());
  tag_ = tag;
  expectDataLen_ = 0;

  auto parameters = DataStore::sharedInstance()->commonParm();
  int32_t timeout = parameters ? parameters->requestTimeout() : 0;
  // Missing common parameters give 0, which is raised to kMinimumTimeout like any value below it.
  if (timeout < kMinimumTimeout) timeout = kMinimumTimeout;
  TWYN_LOG_DEBUG("timeout = {}", timeout);

  platform::URLRequest request(urlString_, platform::URLRequest::UseProtocolCachePolicy, timeout);
  request.setValue(std::string("application/octet-stream"), "Content-Type");
  // The Host header is always kServiceHost, whatever address urlString_ names.
  request.setValue(std::string(kServiceHost), "Host");
  request.setHTTPMethod("POST");
  request.setHTTPBody(std::move(data));
  auto self = std::static_pointer_cast<HttpConnection_>(shared_from_this());
  connection_ = platform::URLConnection::connectionWithRequest(request, self);
  return 0;
}

void HttpConnection_::connectionDidReceiveResponse(platform::URLConnection&,
                                                   const platform::HTTPURLResponse& response) {
  std::lock_guard lock(lock_);
  expectDataLen_ = response.expectedContentLength();
  // An unknown or non-positive length (for example -1) ends the exchange as failed before any body
  // is read.
  if (expectDataLen_ <= 0) {
    finishRequest(false);  // the reply announces no length
    return;
  }
  int32_t status = response.statusCode();
  if (status >= 400 && status <= 599) {
    std::string domain =
        fmt::format("{} (url:{})", platform::HTTPURLResponse::localizedStringForStatusCode(status), response.URL());
    KYN_LOG(0, "http didReceiveResponse error code:{} domain:{}", status, domain);
    // Zeroing the length means that even a later finish would not hand a body up.
    expectDataLen_ = 0;
    finishRequest(false);
  }
}

void HttpConnection_::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
  std::lock_guard lock(lock_);
  platform::append(recvData_, data);
}

void HttpConnection_::connectionDidFinishLoading(platform::URLConnection&) {
  std::lock_guard lock(lock_);
  // The delegate may release its last reference during the reports, so this keeps the object alive
  // until the method returns.
  auto keepAlive = shared_from_this();
  platform::Data body = std::move(recvData_);
  recvData_.clear();
  // The body is handed up only if a positive length was announced and some bytes arrived. The sent
  // report goes out first, then NotifyData.
  bool handUp = expectDataLen_ != 0 && !body.empty();
  finishRequest(true);
  if (handUp) {
    if (auto d = connectionMgrDelegate()) d->NotifyData(*this, body);
  }
}

void HttpConnection_::connectionDidFailWithError(platform::URLConnection&, const platform::NetError& error) {
  std::lock_guard lock(lock_);
  KYN_LOG(3, "Http send error : {}", error.description());
  finishRequest(false);
}

void HttpConnection_::finishRequest(bool ok) {
  auto keepAlive = shared_from_this();
  connectState_ = ok ? 2 : 0;
  // The exchange is dropped before the owner hears of it, so a send from inside the report
  // starts a new exchange that nothing cancels.
  cancel();
  if (auto d = connectionMgrDelegate()) {
    // The size reported is the payload size of the request on success and 0 on failure, with the
    // caller's tag echoed.
    d->NotifySendResultState(*this, ok ? kSendResultSent : kSendResultFailed, ok ? sendDataSize_ : 0, tag_);
  }
}
