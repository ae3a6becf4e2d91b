/*
 * Builds a libcurl easy handle from a URLRequest and turns curl's header, body and progress
 * callbacks into Events for the sink: one Response per final reply head, Data per body chunk,
 * SentProgress as the upload advances, and Done with the mapped error. Every callback checks the
 * cancel flag and aborts the exchange once it is set, and finished() then reports nothing. The
 * body limit is checked both against an announced length and against bytes actually received. The
 * static helpers work before any transfer exists, to reject requests and to resolve redirects.
 */
#include "platform/net/internal/CurlTransfer.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/NetworkSandbox.h"
#include "platform/foundation/URL.h"

namespace platform {

namespace {

void globalInit() {
  static std::once_flag once;
  // curl_global_init is not thread-safe, so every path that touches curl runs it first, exactly
  // once per process.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // An all-blank string trims to "".
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string schemeOf(const std::string& url) {
  auto pos = url.find("://");
  if (pos == std::string::npos) return {};
  std::string scheme = url.substr(0, pos);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

}  // namespace

NetError CurlTransfer::validate(const URLRequest& request) {
  const auto& url = request.URL();
  if (url.empty()) return NetError::url(NetErrorKind::BadURL);
  std::string scheme = schemeOf(url);
  if (scheme.empty()) return NetError::url(NetErrorKind::BadURL);
  if (scheme != "http" && scheme != "https") return NetError::url(NetErrorKind::UnsupportedURL);
  globalInit();
  CURLU* u = curl_url();
  // Only the parse result matters; the handle is freed at once.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) return NetError::url(NetErrorKind::BadURL);
  // Header names and values must not be able to add lines of their own.
  for (const auto& [name, value] : request.allHTTPHeaderFields()) {
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      return NetError::url(NetErrorKind::BadURL, "invalid header field");
  }
  // A space or line break in the method would split the request line.
  if (request.HTTPMethod().find_first_of(" \r\n") != std::string::npos)
    return NetError::url(NetErrorKind::BadURL, "invalid method");
  // Loopback-only: a name under ".invalid" is not found, without asking the system's resolver.
  if (auto parsed = URL::parse(url); parsed && NetworkSandbox::neverResolves(parsed->host().c_str()))
    return NetError::url(NetErrorKind::CannotFindHost);
  return {};
}

std::string CurlTransfer::resolveURL(const std::string& base, const std::string& location) {
  globalInit();
  CURLU* u = curl_url();
  std::string out;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
      out = text;
      curl_free(text);
    }
  }
  curl_url_cleanup(u);
  return out;
}

NetError CurlTransfer::errorFromCurl(int code, const std::string& detail) {
  // Codes without a specific kind fall through to Other, carrying the given detail or else curl's
  // own error text.
  switch (static_cast<CURLcode>(code)) {
    case CURLE_OK:
      return {};
    case CURLE_URL_MALFORMAT:
      return NetError::url(NetErrorKind::BadURL);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return NetError::url(NetErrorKind::CannotFindHost);
    case CURLE_COULDNT_CONNECT:
      return NetError::url(NetErrorKind::CannotConnectToHost);
    case CURLE_OPERATION_TIMEDOUT:
      return NetError::url(NetErrorKind::TimedOut);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return NetError::url(NetErrorKind::NetworkConnectionLost);
    // Schemes are checked before loading, so this is a reply curl cannot take as HTTP.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return NetError::url(NetErrorKind::BadServerResponse);
    case CURLE_TOO_MANY_REDIRECTS:
      return NetError::url(NetErrorKind::TooManyRedirects);
    // Returning 0 from a data callback or 1 from the progress callback surfaces as these codes; an
    // over-long body also gives a write error, but finished() reports that case first.
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
      return NetError::url(NetErrorKind::Cancelled);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return NetError::url(NetErrorKind::SecureConnectionFailed);
    default:
      break;
  }
  std::string text = detail.empty() ? curl_easy_strerror(static_cast<CURLcode>(code)) : detail;
  return NetError(NetErrorKind::Other, NetError::kURLDomain, -1, text);
}

CurlTransfer::CurlTransfer(const URLRequest& request, Sink sink, bool followRedirects, double idleTimeout)
    : sink_(std::move(sink)), body_(request.HTTPBody()) {
  globalInit();
  CURL* easy = curl_easy_init();
  easy_ = easy;
  curl_easy_setopt(easy, CURLOPT_URL, request.URL().c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // errorBuffer_ is a member, so it outlives the handle that writes into it.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // Progress callbacks must be on for onProgress to report uploads and to notice cancellation.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  if (followRedirects) {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
  }
  if (idleTimeout > 0) {
    // Rounds up to whole seconds: 2.5 gives 3 and 2.0 gives 2, while the connect time-out keeps
    // milliseconds (2500). Staying under 1 byte a second for that long fails as a time-out.
    auto secs = static_cast<long>(idleTimeout + 0.999);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idleTimeout * 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, secs);
  }

  const std::string& method = request.HTTPMethod();
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && body_.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    // The body is sent from our copy, which lives as long as the handle.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    // An empty body is passed as a literal empty string, so curl never gets a pointer into an
    // empty buffer.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.empty() ? "" : reinterpret_cast<const char*>(body_.data()));
    // POSTFIELDS makes curl send POST; for PUT, DELETE or a GET with a body only the method name
    // is replaced.
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // Loopback-only: a named host is reached on loopback at the same port, without a name lookup.
  if (NetworkSandbox::loopbackOnly()) {
    auto url = URL::parse(request.URL());
    if (url && NetworkSandbox::routesToLoopback(url->host().c_str())) {
      // CONNECT_TO takes HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT; the empty port fields match
      // any port and keep the requested one.
      const std::string rule = url->host() + "::" + NetworkSandbox::kLoopbackAddress + ":";
      connectToList_ = curl_slist_append(nullptr, rule.c_str());
      curl_easy_setopt(easy, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(connectToList_));
    }
  }

  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.allHTTPHeaderFields()) {
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    // The case-insensitive map holds each name once, so no field is sent twice.
    list = curl_slist_append(list, line.c_str());
  }
  // No "Expect: 100-continue" round trip.
  list = curl_slist_append(list, "Expect:");
  headerList_ = list;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

CurlTransfer::~CurlTransfer() {
  // The handle is cleaned up before the lists it refers to are freed.
  curl_easy_cleanup(static_cast<CURL*>(easy_));
  curl_slist_free_all(static_cast<curl_slist*>(headerList_));
  curl_slist_free_all(static_cast<curl_slist*>(connectToList_));
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* opaque) {
  auto* self = static_cast<CurlTransfer*>(opaque);
  size_t n = size * count;
  // Returning a count other than n makes curl abort the exchange.
  if (self->cancelled_.load()) return 0;
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new head (after an interim 1xx reply or a followed redirect).
    self->headers_.clear();
    self->status_ = 0;
    self->bodyReceived_ = 0;
    auto sp = line.find(' ');
    // "HTTP/1.1 200 OK" gives 200, read from the text after the first space; a line without a
    // space leaves status 0.
    if (sp != std::string::npos) self->status_ = static_cast<int32_t>(std::strtol(line.c_str() + sp + 1, nullptr, 10));
    return n;
  }
  std::string trimmed = trim(line);
  if (trimmed.empty()) {
    if (self->status_ < 200) return n;  // interim reply: the real head follows
    curl_off_t length = -1;
    // length stays -1 when the reply announces none, which passes the limit check.
    curl_easy_getinfo(static_cast<CURL*>(self->easy_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (self->maxBodyLength_ > 0 && length > 0 && static_cast<uint64_t>(length) > self->maxBodyLength_) {
      self->bodyTooLong_ = true;
      return 0;  // curl ends the exchange: nothing of it is reported but the failure
    }
    char* effective = nullptr;
    curl_easy_getinfo(static_cast<CURL*>(self->easy_), CURLINFO_EFFECTIVE_URL, &effective);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(static_cast<CURL*>(self->easy_), CURLINFO_SIZE_UPLOAD_T, &uploaded);
    // Reported before the Response event so upload progress reaches its final value before the
    // reply head arrives.
    self->reportSent(uploaded);
    Event e(EventType::Response);
    e.response = HTTPURLResponse(effective ? effective : "", self->status_, self->headers_, length);
    self->sink_(std::move(e));
    return n;
  }
  auto colon = trimmed.find(':');
  // A line without a colon is not a field and is skipped.
  if (colon == std::string::npos) return n;
  std::string name = trim(trimmed.substr(0, colon));
  std::string value = trim(trimmed.substr(colon + 1));
  auto it = self->headers_.find(name);
  if (it == self->headers_.end()) {
    self->headers_.emplace(name, value);
  } else {
    // Repeated fields, such as two Set-Cookie lines, join into one value separated by ", ", with
    // names matched without regard to case.
    it->second += ", " + value;
  }
  return n;
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* opaque) {
  auto* self = static_cast<CurlTransfer*>(opaque);
  size_t n = size * count;
  if (self->cancelled_.load()) return 0;
  // Nothing to hand on; 0 equals n here, so curl carries on.
  if (n == 0) return 0;
  // Written as a subtraction so nothing overflows, and bodyReceived_ never passes the limit, so it
  // cannot underflow. With limit 100, 90 received and a 20-byte chunk, 20 > 10 ends the exchange
  // without reporting the chunk.
  if (self->maxBodyLength_ > 0 && n > self->maxBodyLength_ - self->bodyReceived_) {
    self->bodyTooLong_ = true;
    return 0;
  }
  self->bodyReceived_ += n;
  Event e(EventType::Data);
  e.data.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
  self->sink_(std::move(e));
  return n;
}

int CurlTransfer::onProgress(void* opaque, int64_t, int64_t, int64_t, int64_t ulnow) {
  auto* self = static_cast<CurlTransfer*>(opaque);
  if (self->cancelled_.load()) return 1;
  self->reportSent(ulnow);
  return 0;
}

void CurlTransfer::reportSent(int64_t sent) {
  // Only increases are reported, and nothing at all for an empty body.
  if (sent <= sentReported_ || body_.empty()) return;
  // Capped at the body length so sent never exceeds sendTotal.
  sent = std::min<int64_t>(sent, static_cast<int64_t>(body_.size()));
  if (sent <= sentReported_) return;
  sentReported_ = sent;
  Event e(EventType::SentProgress);
  e.sent = sent;
  e.sendTotal = static_cast<int64_t>(body_.size());
  sink_(std::move(e));
}

void CurlTransfer::perform() {
  // Blocks the calling thread for the whole exchange; every callback runs on it.
  CURLcode code = curl_easy_perform(static_cast<CURL*>(easy_));
  finished(code);
}

void CurlTransfer::finished(int curlCode) {
  if (cancelled_.load()) return;
  Event e(EventType::Done);
  // An exceeded body limit reaches curl as a header or write error; the flag makes it report as
  // DataLengthExceedsMaximum instead of Cancelled.
  e.error =
      bodyTooLong_ ? NetError::url(NetErrorKind::DataLengthExceedsMaximum) : errorFromCurl(curlCode, errorBuffer_);
  if (e.error) TWYN_LOG_DEBUG("URL load failed: curl {} {}", curlCode, errorBuffer_);
  sink_(std::move(e));
}

}  // namespace platform
