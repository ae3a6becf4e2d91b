/*
 * Posts a packet over HTTP and turns the connection's delegate calls into the two callbacks.
 * send() resets the per-transfer state and starts a connection that calls back into this object.
 * The response and data calls gather the status, the length and the body, and finishing or failing
 * hands the result to the callbacks. Only one transfer is held at a time, because a new send()
 * cancels the old one.
 */
#include "KynSDK/Logger/KynHttpLogConnection.h"

#include <fmt/format.h>

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

// The connection receives weak_from_this(), which only works when the object is owned by a
// shared_ptr, as it is here.
std::shared_ptr<KynHttpLogConnection> KynHttpLogConnection::create(std::string address, uint16_t port) {
  return std::make_shared<KynHttpLogConnection>(std::move(address), port);
}

KynHttpLogConnection::KynHttpLogConnection(std::string address, uint16_t port)
    : address_(std::move(address)), port_(port) {}

void KynHttpLogConnection::setCallbacks(SendResult sendResult, Received received) {
  sendResult_ = std::move(sendResult);
  received_ = std::move(received);
}

int32_t KynHttpLogConnection::send(const platform::Data& packet, int32_t tag, double timeout) {
  if (connection_) connection_->cancel();
  tag_ = tag;
  sentLength_ = static_cast<int64_t>(packet.size());
  status_ = 0;
  // Stays -1 until a response arrives; a reply whose length stays -1, or is 0, counts as failed.
  expectedLength_ = -1;
  reply_.clear();
  platform::URLRequest request(fmt::format("http://{}:{}", address_, port_));
  request.setHTTPMethod("POST");
  request.setValue("application/octet-stream", "Content-Type");
  request.setValue(kServiceHost, "Host");
  request.setTimeoutInterval(timeout);
  request.setHTTPBody(packet);
  connection_ = platform::URLConnection::connectionWithRequest(request, weak_from_this());
  return 0;
}

void KynHttpLogConnection::clearDelegate() {
  sendResult_ = nullptr;
  received_ = nullptr;
  if (connection_) connection_->cancel();
  connection_.reset();
}

void KynHttpLogConnection::connectionDidReceiveResponse(platform::URLConnection&,
                                                        const platform::HTTPURLResponse& response) {
  status_ = response.statusCode();
  expectedLength_ = response.expectedContentLength();
  reply_.clear();
}

void KynHttpLogConnection::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
  platform::append(reply_, data);
}

void KynHttpLogConnection::connectionDidFinishLoading(platform::URLConnection&) {
  connection_.reset();
  // The callbacks are copied out and connection_ is dropped first, so a callback may call send()
  // or clearDelegate() without destroying the function it runs in.
  auto sendResult = sendResult_;
  auto received = received_;
  // Example: status 200 with Content-Length 0 fails, and so does a 200 whose length is unknown
  // (-1).
  bool ok = status_ < 400 && expectedLength_ > 0 && !reply_.empty();
  if (sendResult) sendResult(ok ? 2 : 3, ok ? sentLength_ : 0, tag_);
  if (ok && received) received(reply_);
}

void KynHttpLogConnection::connectionDidFailWithError(platform::URLConnection&, const platform::NetError&) {
  connection_.reset();
  if (auto sendResult = sendResult_) sendResult(3, 0, tag_);
}
