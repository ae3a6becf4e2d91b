/*
 * Drives one platform URL request at a time. Each send method fills in a request and hands it to
 * start, which drops any running request, escapes the URL, disables caching and sets the
 * 120-second timeout. The object is itself the platform connection's delegate: it records the HTTP
 * status and gathers the body into buf_. On completion or error it releases the connection, then
 * passes the outcome to its own weakly held delegate.
 */
#include "KynSDK/Logger/KynBaseURLConnection.h"

#include <fmt/format.h>

#include "platform/foundation/Log.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

std::shared_ptr<KynBaseURLConnection> KynBaseURLConnection::create(
    std::weak_ptr<KynBaseURLConnectionDelegate> delegate) {
  // make_shared is required because start passes weak_from_this to the platform connection.
  return std::make_shared<KynBaseURLConnection>(std::move(delegate));
}

KynBaseURLConnection::KynBaseURLConnection(std::weak_ptr<KynBaseURLConnectionDelegate> delegate)
    : delegate_(std::move(delegate)) {}

std::string KynBaseURLConnection::escapeURL(const std::string& url) {
  // Letters, digits and these characters stay; every other byte, including each byte of a
  // multibyte UTF-8 character, becomes %XX in uppercase hex, so a space becomes %20.
  static const std::string kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  for (unsigned char c : url) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                kAllowed.find(static_cast<char>(c)) != std::string::npos;
    out += keep ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
  }
  return out;
}

void KynBaseURLConnection::start(platform::URLRequest request) {
  // A running request is cancelled, and its buffer and status are reset, before the new one
  // starts.
  if (connection_) connection_->cancel();
  connection_.reset();
  buf_.clear();
  statusCode_ = 0;
  // requestURL_ keeps the URL as the caller gave it, before escaping.
  requestURL_ = request.URL();
  request.setURL(escapeURL(request.URL()));
  request.setCachePolicy(platform::URLRequest::ReloadIgnoringLocalAndRemoteCacheData);
  request.setTimeoutInterval(kTimeout);
  connection_ = platform::URLConnection::connectionWithRequest(request, weak_from_this());
}

void KynBaseURLConnection::post(const std::string& url, const platform::Data& bodyData) {
  platform::URLRequest request(url);
  request.setHTTPMethod("POST");
  request.setValue("application/x-www-form-urlencoded", "Content-Type");
  // Only the header is set here, so bodyData must already be gzip-compressed.
  request.setValue("gzip", "Content-Encoding");
  request.setValue(std::to_string(bodyData.size()), "Content-Length");
  request.setHTTPBody(bodyData);
  start(std::move(request));
}

void KynBaseURLConnection::get(const std::string& url) {
  start(platform::URLRequest(url));
}

void KynBaseURLConnection::postBody(const std::string& url, const std::string& body) {
  platform::URLRequest request(url);
  request.setHTTPMethod("POST");
  request.setValue(std::to_string(body.size()), "Content-Length");
  request.setHTTPBody(platform::dataFromString(body));
  start(std::move(request));
}

void KynBaseURLConnection::postData(const std::string& url, const platform::Data& data) {
  platform::URLRequest request(url);
  request.setHTTPMethod("POST");
  // The boundary in this header must match the one the caller used to build data.
  request.setValue(fmt::format("multipart/form-data; boundary={}", kMultipartBoundary), "Content-Type");
  request.setHTTPBody(data);
  start(std::move(request));
}

void KynBaseURLConnection::cancel() {
  if (connection_) connection_->cancel();
  connection_.reset();
  buf_.clear();
}

void KynBaseURLConnection::connectionDidReceiveResponse(platform::URLConnection&,
                                                        const platform::HTTPURLResponse& response) {
  statusCode_ = response.statusCode();
  // A new response resets the buffer, so only data after the last response is kept.
  buf_.clear();
  TWYN_LOG_DEBUG("Connection response: {}", statusCode_);
}

void KynBaseURLConnection::connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) {
  platform::append(buf_, data);
}

void KynBaseURLConnection::connectionDidFinishLoading(platform::URLConnection&) {
  // The connection is released before the delegate is told, so isLoading is false inside the
  // callback and the delegate can start another request.
  connection_.reset();
  buf_.clear();
  if (auto delegate = delegate_.lock()) delegate->didConnectionFinished();
}

void KynBaseURLConnection::connectionDidFailWithError(platform::URLConnection&, const platform::NetError& error) {
  connection_.reset();
  buf_.clear();
  TWYN_LOG_INFO("Connection failed: {}", error.description());
  if (auto delegate = delegate_.lock()) delegate->didConnectionFailed(error);
}
