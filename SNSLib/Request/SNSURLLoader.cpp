/*
 * Runs one HTTP exchange per send on a platform URL connection, acting as that connection's
 * delegate and reporting to an SNSLoaderDelegate held weakly. sendDataWithProtocol builds the
 * request, starts a one-shot time-out timer and raises the shared network activity count. The
 * connection callbacks collect the body under a byte cap. The exchange ends by finish, failure,
 * failNow or the timer's close, and each of these stops the timer, lowers the count and marks the
 * loader idle before the delegate is told. A loader can be reused: sending while busy closes the
 * running exchange first.
 */
#include "SNSLib/Request/SNSURLLoader.h"

#include <atomic>

#include "SNSLib/Request/SLNetworkActivityIndicatorUtil.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

namespace {
// Shared by all loaders and incremented atomically, so each loader gets a different
// uniqueIdentifier even when made on different threads.
std::atomic<int32_t> gNextIndex{0};

void countDown() {
  SLNetworkActivityIndicatorUtil::sharedInstance()->decreaseNetworkActivityCount();
}
}  // namespace

SNSURLLoader::SNSURLLoader() : loaderIndex_(gNextIndex++) {}

SNSURLLoader::~SNSURLLoader() {
  stopTimer();
  if (connection_) connection_->cancel();
}

void SNSURLLoader::stopTimer() {
  if (timeoutTimer_) timeoutTimer_->invalidate();
  timeoutTimer_.reset();
}

void SNSURLLoader::sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> protocol) {
  // Closing a busy exchange also lowers the activity count that exchange raised.
  if (!idle_) close();
  // Cleared before the null check, so a refusal from an earlier exchange is never reported for
  // this one.
  bodyRefused_ = false;
  if (!protocol) return;
  request_ = protocol;
  std::string url = protocol->url().value_or("");
  const std::string method = protocol->method().value_or("GET");
  // The connection's own no-traffic limit stays beyond this loader's time-out, which decides.
  platform::URLRequest request(url, platform::URLRequest::ReloadIgnoringLocalCacheData, kTimeoutSeconds * 2);
  request.setHTTPMethod(method);
  const std::string params = protocol->paramString();
  if (!params.empty()) {
    if (method == "GET") {
      url += "?" + params;
      request.setURL(url);
    } else {
      request.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
      request.setHTTPBody(platform::dataFromString(params));
      // The length is the byte count of the encoded parameter string sent as the body.
      request.setValue(std::to_string(params.size()), "Content-Length");
    }
  }
  finalURL_ = url;
  TWYN_LOG_DEBUG("url: {}", url);
  if (protocol->cookies()) request.setValue(*protocol->cookies(), "Cookie");
  idle_ = false;
  // Weak, so the timer does not keep a dropped loader alive; a timer firing after the loader is
  // gone does nothing.
  std::weak_ptr<SNSURLLoader> weak = weak_from_this();
  timeoutTimer_ = platform::Timer::scheduledSeconds(kTimeoutSeconds, false, [weak] {
    if (auto self = weak.lock()) self->handleTimeout();
  });
  // Raised once per started exchange; finishing, failing, failNow and close each lower it.
  SLNetworkActivityIndicatorUtil::sharedInstance()->increaseNetWorkActivityCount();
  connection_ = platform::URLConnection::connectionWithRequest(request, weak_from_this());
}

std::optional<platform::URLRequest> SNSURLLoader::connectionWillSendRequest(platform::URLConnection&,
                                                                            const platform::URLRequest& request,
                                                                            const platform::HTTPURLResponse&) {
  // The check receives the redirect's new address; returning no request stops the redirect there.
  if (request_ && request_->redirectCheck() && !request_->redirectCheck()(request.URL())) {
    TWYN_LOG_INFO("SNSLoader: {}\n redirect to {} not followed", finalURL_, request.URL());
    return std::nullopt;
  }
  return request;
}

void SNSURLLoader::connectionDidReceiveResponse(platform::URLConnection&, const platform::HTTPURLResponse& response) {
  statusCode_ = response.statusCode();
  expectedBytesToLoad_ = response.expectedContentLength();
  declaredLength_ = expectedBytesToLoad_ >= 0;
  // A 200 reply with a negative (unknown) length leaves declaredLength_ false and sets
  // expectedBytesToLoad_ to 0, so completion then rests on the status alone.
  if (statusCode_ == 200 && !declaredLength_) {
    expectedBytesToLoad_ = 0;  // unknown length from here on
  } else {
    TWYN_LOG_INFO("SNSLoader: {}\n HTTP STAUS CODE:{}", finalURL_, statusCode_);
  }
  // Checked against the declared length, so under the 64 MB default a reply declaring 100 MB fails
  // before any body arrives.
  if (expectedBytesToLoad_ > maxBodyBytes_) {
    TWYN_LOG_ERROR("reply of {} declared bytes refused (limit {})", expectedBytesToLoad_, maxBodyBytes_);
    failNow();
  }
}

void SNSURLLoader::connectionDidReceiveData(platform::URLConnection&, const platform::Data& chunk) {
  if (!data_) data_ = platform::Data{};
  // The cap applies to the total so far: 60 MB held plus a 5 MB chunk makes 65 MB, which fails
  // without appending the chunk.
  if (static_cast<int64_t>(data_->size() + chunk.size()) > maxBodyBytes_) {
    TWYN_LOG_ERROR("reply body past {} bytes refused", maxBodyBytes_);
    failNow();
    return;
  }
  data_->insert(data_->end(), chunk.begin(), chunk.end());
  bytesLoaded_ += static_cast<int64_t>(chunk.size());
  if (auto d = delegate_.lock()) d->loaderBytesLoaded(*this, bytesLoaded_, expectedBytesToLoad_);
}

void SNSURLLoader::connectionDidSendBodyData(platform::URLConnection&, int64_t written, int64_t /*totalWritten*/,
                                             int64_t totalExpected) {
  bytesSended_ += written;
  expectedBytesToSend_ = totalExpected;
}

void SNSURLLoader::connectionDidFinishLoading(platform::URLConnection&) {
  // Held because the delegate may drop its last reference to this loader during the callback.
  auto keepAlive = shared_from_this();
  countDown();
  const int64_t received = data_ ? static_cast<int64_t>(data_->size()) : 0;
  // With 1000 bytes declared, 900 received is an error; with no declared length, only status 200
  // completes, so a 404 is an error.
  const bool complete = declaredLength_ ? received == expectedBytesToLoad_ : statusCode_ == 200;
  stopTimer();
  idle_ = true;
  connection_.reset();
  auto d = delegate_.lock();
  if (!d) return;
  if (complete) {
    d->loaderDidCompletedWithData(*this, data_.value_or(platform::Data{}));
  } else {
    d->loaderDidError(*this);
  }
}

void SNSURLLoader::connectionDidFailWithError(platform::URLConnection&, const platform::NetError& error) {
  auto keepAlive = shared_from_this();
  countDown();
  stopTimer();
  idle_ = true;
  // The connection's own cap on the body refused the reply, as failNow does past this loader's.
  bodyRefused_ = error.kind == platform::NetErrorKind::DataLengthExceedsMaximum;
  connection_.reset();
  if (auto d = delegate_.lock()) d->loaderDidError(*this);
}

// An oversize reply: the connection stops and the caller hears a failure.
void SNSURLLoader::failNow() {
  auto keepAlive = shared_from_this();
  if (connection_) connection_->cancel();
  connection_.reset();
  countDown();
  stopTimer();
  // The partial body is dropped, and bodyRefused_ lets the delegate tell this failure from others
  // inside loaderDidError.
  data_.reset();
  idle_ = true;
  bodyRefused_ = true;
  if (auto d = delegate_.lock()) d->loaderDidError(*this);
}

void SNSURLLoader::handleTimeout() {
  auto keepAlive = shared_from_this();
  // close resets the body and the byte counters before the delegate hears of the time-out.
  close();
  if (auto d = delegate_.lock()) d->loaderDidTimeout(*this);
  idle_ = true;
}

void SNSURLLoader::close() {
  countDown();
  if (connection_) connection_->cancel();
  connection_.reset();
  stopTimer();
  data_.reset();
  // statusCode_, finalURL_ and bodyRefused_ are not reset, so they still describe the last
  // exchange after close.
  bytesSended_ = expectedBytesToSend_ = bytesLoaded_ = expectedBytesToLoad_ = 0;
  idle_ = true;
}
