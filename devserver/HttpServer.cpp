/*
 * Parses HTTP/1.x requests from a DevConnection one at a time and answers them. serve repeats
 * handleOne, which reads the head, parses the request line and headers, reads a chunked or
 * Content-Length body, keeps the request in a bounded history, dispatches it to a route or the
 * fallback, and writes the response through send, including its deliberate delays, pacing, cuts
 * and resets. handleOne answers whether the connection may carry another request. Routes, the
 * fallback and the history share mutex_; handlers run without it.
 */
#include "devserver/HttpServer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/foundation/Log.h"

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only spaces and tabs are trimmed; an all-blank string becomes empty.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Form-style decoding: '+' becomes a space and "%XX" a byte from two hex digits. Example:
// "a%20b+c" gives "a b c"; a truncated or non-hex escape such as "%4" at the end gives absent.
std::optional<std::string> percentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int v = 0;
      auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
      if (r.ec != std::errc() || r.ptr != s.data() + i + 3) return std::nullopt;
      out += static_cast<char>(v);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<size_t> parseSize(const std::string& text, int base) {
  std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  size_t v = 0;
  // The whole trimmed text must parse: a sign, trailing text or a value too large for size_t
  // answers absent.
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> HttpRequest::header(const std::string& name) const {
  // Stored names are lower-cased, so the lookup lower-cases too.
  auto it = headers.find(lower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// Pairs split on '&', the key ends at the first '=', both are decoded, and the first matching pair
// wins. Example: in "a=1&b&c=x%20y", "b" gives an empty string and "c" gives "x y"; a value that
// fails to decode gives absent.
std::optional<std::string> HttpRequest::queryValue(const std::string& key) const {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(pos, end - pos);
    size_t eq = pair.find('=');
    auto k = percentDecode(pair.substr(0, eq));
    if (k && *k == key) return eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    pos = end + 1;
  }
  return std::nullopt;
}

HttpResponse HttpResponse::text(int status, const std::string& body, const std::string& contentType) {
  HttpResponse r;
  r.status = status;
  r.body = platform::dataFromString(body);
  r.headers.emplace_back("Content-Type", contentType);
  return r;
}

HttpResponse HttpResponse::bytes(int status, platform::Data body, const std::string& contentType) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", contentType);
  return r;
}

std::string HttpResponse::reasonFor(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

HttpServer::HttpServer(std::string name, std::string host, uint16_t port)
    : TcpServer(std::move(name), std::move(host), port) {}

HttpServer::~HttpServer() {
  // stop joins the server's threads, so no connection is still in handleOne when this object's
  // members are destroyed.
  stop();
}

void HttpServer::route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Keyed by exact path, then method; a later route for the same pair replaces the earlier one,
  // and dispatch takes method "*" as any method.
  routes_[path][method] = std::move(handler);
}

void HttpServer::setFallback(Handler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

void HttpServer::keep(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  // A long-running server keeps the latest requests only, bounded by count and by body bytes;
  // the newest request is always kept.
  requests_.push_back(request);
  keptBodyBytes_ += request.body.size();
  // The size() > 1 condition keeps the newest request even when its body alone exceeds the byte
  // limit.
  while (requests_.size() > 1 && (requests_.size() > kMaxKeptRequests || keptBodyBytes_ > kMaxKeptRequestBodyBytes)) {
    keptBodyBytes_ -= requests_.front().body.size();
    requests_.pop_front();
  }
}

std::string HttpServer::baseURL() const {
  return fmt::format("http://{}:{}", host(), port());
}

void HttpServer::serve(DevConnection& connection) {
  // Ends when the connection closes or handleOne says it may not be reused.
  while (connection.isOpen() && handleOne(connection)) {
  }
}

// The handler is copied out under the lock and called without it, so a handler may itself call
// route or requests. An unknown path goes to the fallback or gets 404; a known path without a
// matching or "*" method gets 405; a thrown exception is logged and becomes 500.
HttpResponse HttpServer::dispatch(const HttpRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    auto path = routes_.find(request.path);
    if (path == routes_.end()) {
      if (!fallback_) return HttpResponse::text(404, "not found\n");
      handler = fallback_;
    } else {
      auto it = path->second.find(request.method);
      if (it == path->second.end()) it = path->second.find("*");
      if (it == path->second.end()) return HttpResponse::text(405, "method not allowed\n");
      handler = it->second;
    }
  }
  try {
    return handler(request);
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("devserver {}: handler for {} failed: {}", name(), request.path, e.what());
    return HttpResponse::text(500, "internal error\n");
  }
}

bool HttpServer::handleOne(DevConnection& connection) {
  static const std::string kEnd = "\r\n\r\n";
  // The head, blank line included, must arrive within kMaxHeadBytes; otherwise the connection ends
  // without an answer.
  auto headBytes = connection.readUntil(platform::ByteView(reinterpret_cast<const uint8_t*>(kEnd.data()), kEnd.size()),
                                        kMaxHeadBytes);
  if (!headBytes) return false;
  std::string head = platform::stringFromData(*headBytes);
  HttpRequest request;
  request.peerPort = connection.peerPort();
  // Sends an error answer and returns false, so the connection is not reused after a malformed
  // request.
  auto bad = [&](int status, const char* text) {
    HttpResponse r = HttpResponse::text(status, text);
    send(connection, request, r);
    return false;
  };

  size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  size_t sp1 = requestLine.find(' ');
  // First and last space, so a target holding spaces stays whole; a line with one space gives sp1
  // == sp2 and 400. Example: "GET /a?b=1 HTTP/1.1" gives path "/a" and query "b=1".
  size_t sp2 = requestLine.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return bad(400, "bad request line\n");
  request.method = requestLine.substr(0, sp1);
  request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  request.version = requestLine.substr(sp2 + 1);
  if (request.version.rfind("HTTP/1.", 0) != 0 || request.target.empty()) return bad(400, "bad request line\n");
  size_t q = request.target.find('?');
  request.path = request.target.substr(0, q);
  if (q != std::string::npos) request.query = request.target.substr(q + 1);

  size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    // The blank line before the body ends the loop.
    if (end == std::string::npos || end == pos) break;
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return bad(400, "bad header line\n");
    std::string name = lower(trim(line.substr(0, colon)));
    std::string value = trim(line.substr(colon + 1));
    auto [it, inserted] = request.headers.emplace(name, value);
    if (!inserted) it->second += ", " + value;
  }

  auto te = request.header("transfer-encoding");
  // Chunked framing wins over Content-Length when both are sent.
  if (te && lower(*te).find("chunked") != std::string::npos) {
    static const std::string kCRLF = "\r\n";
    platform::ByteView crlf(reinterpret_cast<const uint8_t*>(kCRLF.data()), kCRLF.size());
    for (;;) {
      auto sizeLine = connection.readUntil(crlf, 1024);
      if (!sizeLine) return false;
      std::string text = platform::stringFromData(*sizeLine);
      // Chunk extensions after ';' and the line end are dropped before the hex size is parsed.
      text = text.substr(0, text.find_first_of(";\r"));
      auto size = parseSize(text, 16);
      if (!size) return bad(400, "bad chunk size\n");
      // Compared without adding, so that a huge declared size cannot wrap past the bound.
      if (*size > kMaxBodyBytes - request.body.size()) return bad(413, "body too large\n");
      if (*size == 0) {
        // Trailer fields up to the blank line.
        for (;;) {
          auto trailer = connection.readUntil(crlf, 8192);
          if (!trailer) return false;
          // Two bytes means a bare CRLF: the blank line ending the trailers.
          if (trailer->size() == 2) break;
        }
        break;
      }
      // The data and its CRLF are read together and the last two bytes dropped without being
      // checked.
      auto chunk = connection.readExactly(*size + 2);
      if (!chunk) return false;
      request.body.insert(request.body.end(), chunk->begin(), chunk->end() - 2);
    }
  } else if (auto cl = request.header("content-length")) {
    auto length = parseSize(*cl, 10);
    if (!length) return bad(400, "bad content length\n");
    // Refused before anything is read, so an oversized body is never buffered.
    if (*length > kMaxBodyBytes) return bad(413, "body too large\n");
    if (*length > 0) {
      auto body = connection.readExactly(*length);
      if (!body) return false;
      request.body = std::move(*body);
    }
  }

  // Kept before dispatch, so the history holds the request even when its handler throws.
  keep(request);
  HttpResponse response = dispatch(request);
  // HTTP/1.1 defaults to keep-alive and HTTP/1.0 to close; when the header holds both words,
  // keep-alive wins because it is tested last.
  bool keepAlive = request.version != "HTTP/1.0";
  if (auto c = request.header("connection")) {
    std::string v = lower(*c);
    if (v.find("close") != std::string::npos) keepAlive = false;
    if (v.find("keep-alive") != std::string::npos) keepAlive = true;
  }
  bool open = send(connection, request, response);
  return open && keepAlive;
}

bool HttpServer::send(DevConnection& connection, const HttpRequest& request, const HttpResponse& response) {
  // A dropped request gets no answer: input is discarded until the peer closes or the server
  // stops.
  if (response.drop) {
    connection.drain();
    return false;
  }
  if (response.delay.count() > 0 && !connection.sleepFor(response.delay)) return false;
  // Without a length, or with a planned cut, the peer is told the connection closes after this
  // answer.
  bool closes = response.omitContentLength || response.closeAfterBodyBytes.has_value();
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", response.status,
                                 response.reason.empty() ? HttpResponse::reasonFor(response.status) : response.reason);
  bool hasLength = false;
  for (const auto& [name, value] : response.headers) {
    if (lower(name) == "content-length") hasLength = true;
    head += fmt::format("{}: {}\r\n", name, value);
  }
  // The handler's own Content-Length is kept; otherwise declaredLength can state a length that
  // differs from the body actually sent.
  if (!response.omitContentLength && !hasLength)
    head += fmt::format("Content-Length: {}\r\n", response.declaredLength.value_or(response.body.size()));
  if (closes) head += "Connection: close\r\n";
  head += "\r\n";
  if (!connection.write(head)) return false;

  // HEAD gets the head only, still with the body's Content-Length.
  if (request.method != "HEAD") {
    size_t total = response.body.size();
    if (response.closeAfterBodyBytes) total = std::min(total, *response.closeAfterBodyBytes);
    // Example: a 10-byte body with chunkSize 4 is written as 4, 4, 2, pausing after the first two
    // writes only; the max with 1 keeps the step nonzero for an empty body.
    size_t piece = response.chunkSize > 0 ? response.chunkSize : std::max<size_t>(total, 1);
    for (size_t off = 0; off < total; off += piece) {
      size_t n = std::min(piece, total - off);
      if (!connection.write(platform::ByteView(response.body.data() + off, n))) return false;
      if (response.chunkPause.count() > 0 && off + n < total && !connection.sleepFor(response.chunkPause)) return false;
    }
  }
  // Answers false after closing, so serve stops using this connection.
  if (response.closeAfterBodyBytes) {
    if (response.resetOnClose) {
      connection.closeWithReset();
    } else {
      connection.closeGracefully();
    }
    return false;
  }
  if (response.omitContentLength) {
    connection.closeGracefully();
    return false;
  }
  return true;
}
