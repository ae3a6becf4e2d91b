/*
 * Routes connect, write and read either to an AsyncSocket or to one URLConnection POST per write,
 * choosing by isHttpMode at each call. In binary mode the socket's events go to the owner
 * unchanged. In HTTP mode the reply body collects in rspData_, and reads not yet satisfiable queue
 * in rspReadArray_. The end of the reply serves the first queued read. Any failure goes through
 * failHttp, which disconnects and then reports one error. Every callback to the owner first takes
 * a strong reference to the adapter, so an owner that drops the adapter from inside a callback
 * cannot destroy it mid-call.
 */
#include "KynSDK/extern/OrvoSDK/Net/SocketNetworkAdapter.h"

#include <fmt/format.h>

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Common/OrvoSdkSettings.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Server/TryServerSet.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/AsyncSocket.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"

SocketNetworkAdapter::SocketNetworkAdapter() {
  // Released again in the destructor.
  platformInfoHeld_ = orvo_platform_info_acquire();
  // Only a capacity hint; the reply limit is maxReplyLength_.
  rspData_.reserve(kReplyBufferCapacity);
}

std::shared_ptr<SocketNetworkAdapter> SocketNetworkAdapter::initWithDelegate(
    std::weak_ptr<SocketNetworkAdapterProtocol> delegate, size_t maxReplyLength) {
  auto adapter = std::make_shared<SocketNetworkAdapter>();
  adapter->adapterDelegate_ = std::move(delegate);
  // Zero keeps the default limit of 0xFFFF.
  if (maxReplyLength > 0) adapter->maxReplyLength_ = maxReplyLength;
  // The socket takes the adapter as its delegate, so it is created once the shared pointer exists;
  // its events arrive on the main run loop.
  adapter->asyncSocket_ = platform::AsyncSocket::create(adapter, platform::RunLoop::main());
  return adapter;
}

SocketNetworkAdapter::~SocketNetworkAdapter() {
  disconnect();
  if (asyncSocket_) asyncSocket_->setDelegate({});
  asyncSocket_.reset();
  orvo_platform_info_release(platformInfoHeld_);
}

bool SocketNetworkAdapter::isHttpMode() {
  auto info = orvo_platform_info_shared();
  return info && info->stServerinfo() && info->stServerinfo()->wNetworkType() == TryServerSet::NETWORK_TYPE_HTTP;
}

platform::NetError SocketNetworkAdapter::adapterError(int32_t code, std::string message) {
  return platform::NetError(platform::NetErrorKind::Other, kErrorDomain, code, std::move(message));
}

bool SocketNetworkAdapter::connectToHost(const std::string& host, uint16_t port, double timeout,
                                         platform::NetError* error) {
  if (!isHttpMode()) {
    // A connect under way already serves the owner's next write.
    if (!asyncSocket_->isDisconnected() && !asyncSocket_->isConnected()) return true;
    return asyncSocket_->connectToHost(host, port, timeout, error);
  }

  // The list's port carries binary packets; the HTTP entry has a port of its own.
  urlHost_ = host;
  urlPort_ = OrvoSdkSettings::loginHttpPort();
  std::string authority = urlPort_ == 80 ? host : fmt::format("{}:{}", host, urlPort_);
  urlRequest_ = platform::URLRequest(fmt::format("http://{}{}", authority, kHttpPath),
                                     platform::URLRequest::ReloadIgnoringLocalAndRemoteCacheData);
  urlRequest_.setHTTPMethod("POST");
  return true;
}

void SocketNetworkAdapter::writeData(const platform::Data& data, double timeout, int64_t tag) {
  if (!isHttpMode()) {
    ORVO_LOG(3, "Send bin pkg");
    asyncSocket_->writeData(data, timeout, tag);
    return;
  }
  ORVO_LOG(3, "Send HTTP pkg");
  // A new write replaces any running POST and its timer; once httpRequest_ points at the new
  // connection, the old one's events fail isCurrent and are ignored.
  if (adapterTimer_) adapterTimer_->invalidate();
  if (httpRequest_) httpRequest_->cancel();
  urlRequest_.setHTTPBody(data);
  std::weak_ptr<SocketNetworkAdapter> weak = weak_from_this();
  // The adapter is passed weakly, so the connection does not keep it alive.
  httpRequest_ = platform::URLConnection::connectionWithRequest(urlRequest_, weak, false);
  httpRequest_->setMaxBodyLength(maxReplyLength_);
  httpRequest_->start();
  // A one-shot reply timer spanning the write's time-out; it fails the load with -185 and, through
  // the weak capture, does nothing once the adapter is gone.
  adapterTimer_ = platform::Timer::scheduledSeconds(
      timeout, false,
      [weak] {
        if (auto self = weak.lock()) self->replyTimerFired();
      },
      platform::RunLoop::main());
}

void SocketNetworkAdapter::readDataToLength(uint32_t length, double timeout, int64_t tag) {
  if (!isHttpMode()) {
    asyncSocket_->readDataToLength(length, timeout, tag);
    return;
  }
  ORVO_LOG(4, "tag: {} want len: {}", tag, length);
  // Bytes left from the reply serve this read at once, from inside this call: after a 30-byte
  // reply whose first read took 10, a read of 20 is delivered immediately.
  if (rspData_.size() >= length) {
    deliverFromBuffer(length, tag);
    return;
  }
  // Otherwise the read waits; only the queue's front is served when the reply ends.
  rspReadArray_.emplace_back(tag, length);
  // Skips building the queue text when nothing would keep it.
  if (OrvoLog::wants(4)) {
    std::string reads;
    for (const auto& [t, n] : rspReadArray_) reads += fmt::format("({}, {}) ", t, n);
    ORVO_LOG(4, "read data array is {}", reads);
  }
}

void SocketNetworkAdapter::deliverFromBuffer(uint32_t length, int64_t tag) {
  // Callers ensure length is at most rspData_.size().
  platform::Data bytes(rspData_.begin(), rspData_.begin() + length);
  rspData_.erase(rspData_.begin(), rspData_.begin() + length);
  ORVO_LOG(3, "Return data len={}, leftDatalen={}", length, rspData_.size());
  auto self = shared_from_this();
  if (auto d = delegate()) d->onSocketDidReadData(*this, bytes, tag);
}

bool SocketNetworkAdapter::isConnected() const {
  if (!isHttpMode()) return asyncSocket_ && asyncSocket_->isConnected();
  // True from the write until the reply ends, fails or is cancelled.
  return httpRequest_ != nullptr;
}

void SocketNetworkAdapter::disconnect() {
  // The timer is stopped first, so it cannot fire failHttp after the load has ended.
  if (adapterTimer_) {
    adapterTimer_->invalidate();
    adapterTimer_.reset();
  }
  ORVO_LOG(3, "adapter disconnect");
  // A socket still connecting is ended too, so it cannot come up after its owner let it go.
  if (asyncSocket_ && !asyncSocket_->isDisconnected()) {
    ORVO_LOG(3, "asyncSocket disconnect");
    asyncSocket_->disconnect();
  }
  if (httpRequest_) {
    httpRequest_->cancel();
    ORVO_LOG(3, "httpRequest disconnect");
    httpRequest_.reset();
  }
  // Dropping queued reads keeps a later reply from serving a read meant for an earlier one.
  rspReadArray_.clear();
  ORVO_LOG(3, "adapter disconnect end");
}

// ---- socket events ----

void SocketNetworkAdapter::onSocketDidConnectToHost(platform::AsyncSocket&, const std::string& host, uint16_t port) {
  auto self = shared_from_this();
  if (auto d = delegate()) d->onSocketDidConnectToHost(*this, host, port);
}

void SocketNetworkAdapter::onSocketDidReadData(platform::AsyncSocket&, const platform::Data& data, int64_t tag) {
  auto self = shared_from_this();
  if (auto d = delegate()) d->onSocketDidReadData(*this, data, tag);
}

void SocketNetworkAdapter::onSocketDidDisconnectWithError(platform::AsyncSocket&, const platform::NetError& error) {
  auto self = shared_from_this();
  if (auto d = delegate()) d->onSocketDidDisconnectWithError(*this, error);
}

void SocketNetworkAdapter::onSocketDidDisconnect(platform::AsyncSocket&) {
  auto self = shared_from_this();
  if (auto d = delegate()) d->onSocketDidDisconnect(*this);
}

// ---- HTTP events ----

void SocketNetworkAdapter::connectionDidReceiveResponse(platform::URLConnection& connection,
                                                        const platform::HTTPURLResponse& response) {
  // Ignores events from a connection that was replaced or cancelled.
  if (!isCurrent(connection)) return;
  auto self = shared_from_this();
  ORVO_LOG(3, "HTTP requestStarted, request url: {}, httpResponse.statusCode: {}", urlRequest_.URL(),
           response.statusCode());
  // A new reply head discards bytes left over from the previous reply.
  rspData_.clear();
  // In HTTP mode the reply head stands in for the connect event, with the host and HTTP port from
  // connectToHost.
  if (auto d = delegate()) d->onSocketDidConnectToHost(*this, urlHost_, urlPort_);
  // The owner may have ended the load from its callback.
  if (!isCurrent(connection)) return;
  const int32_t status = response.statusCode();
  // A status outside 200 to 299 ends the load with -205 even though the head arrived.
  if (status < 200 || status > 299) {
    failHttp(adapterError(kHttpStatusError, fmt::format("HTTP Response Status Code : {} Error", status)));
  }
}

void SocketNetworkAdapter::connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) {
  if (!isCurrent(connection)) return;
  // Room left is the limit minus what is buffered, clamped so it cannot go below zero: with the
  // limit 65535 and 65000 bytes buffered, a 600-byte chunk exceeds the 535 left and fails the
  // load.
  if (data.size() > maxReplyLength_ - std::min(rspData_.size(), maxReplyLength_)) {
    // The connection keeps to the same limit; this only guards the buffer.
    failHttp(platform::NetError::url(platform::NetErrorKind::DataLengthExceedsMaximum));
    return;
  }
  platform::append(rspData_, data);
  TWYN_LOG_DEBUG("didReceiveData:");
}

void SocketNetworkAdapter::connectionDidFinishLoading(platform::URLConnection& connection) {
  if (!isCurrent(connection)) return;
  auto self = shared_from_this();
  ORVO_LOG(3, "HTTP requestFinished");
  ORVO_LOG(4, "rspDatalen={}", rspData_.size());
  ORVO_LOG(4, "rspReadArray count={}", rspReadArray_.size());
  if (adapterTimer_) {
    adapterTimer_->invalidate();
    adapterTimer_.reset();
  }
  // Cleared before delivery, so isConnected is false and a write from the owner's callback starts
  // a fresh POST.
  httpRequest_.reset();

  // A reply with no read queued fails with -241 and readLen 0.
  if (rspReadArray_.empty()) {
    // Nothing asked for this reply: it cannot be handed to anyone.
    failHttp(adapterError(kHttpShortReplyError,
                          fmt::format("Do not have enough data, datalen={}, readLen={}", rspData_.size(), 0)));
    return;
  }
  auto [tag, length] = rspReadArray_.front();
  ORVO_LOG(4, "rspReadArray tag={}, len={}", tag, length);
  // Only the front read is checked; if the whole body is shorter than it, the load fails with
  // -241.
  if (rspData_.size() < length) {
    failHttp(adapterError(kHttpShortReplyError,
                          fmt::format("Do not have enough data, datalen={}, readLen={}", rspData_.size(), length)));
    return;
  }
  rspReadArray_.pop_front();
  deliverFromBuffer(length, tag);
}

void SocketNetworkAdapter::connectionDidFailWithError(platform::URLConnection& connection,
                                                      const platform::NetError& error) {
  if (!isCurrent(connection)) return;
  failHttp(error);
}

void SocketNetworkAdapter::replyTimerFired() {
  // Dropping the fired timer first leaves disconnect nothing to stop.
  adapterTimer_.reset();
  failHttp(adapterError(kHttpTimeoutError, "HTTP Response Timeout"));
}

void SocketNetworkAdapter::failHttp(const platform::NetError& error) {
  auto self = shared_from_this();
  // Only the adapter's own errors are logged at severity 1; errors from the connection are not.
  if (error.domain == kErrorDomain) ORVO_LOG(1, "{}", error.message);
  ORVO_LOG(2, "HTTP requestFailed");
  // Disconnecting before the callback means the owner sees no POST running and can write again
  // from inside it.
  disconnect();
  if (auto d = delegate()) d->onSocketDidDisconnectWithError(*this, error);
}
