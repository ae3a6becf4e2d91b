#pragma once
// What a devserver HTTP route answers, including the ways it can misbehave on purpose.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Data.h"

struct HttpResponse {
  int status = 200;
  std::string reason;  // standard text for the status when empty
  std::vector<std::pair<std::string, std::string>> headers;
  platform::Data body;

  // Wait before answering (on the server's thread).
  std::chrono::milliseconds delay{0};
  // Never answer; the connection stays open until the peer closes it.
  bool drop = false;
  // No Content-Length: the body ends when the server closes the connection.
  bool omitContentLength = false;
  // Declare this Content-Length instead of the body's.
  std::optional<size_t> declaredLength;
  // Close after this many body bytes (with RST when resetOnClose, else FIN).
  std::optional<size_t> closeAfterBodyBytes;
  bool resetOnClose = false;
  // Send the body in pieces of this size, pausing between them (0: at once).
  size_t chunkSize = 0;
  std::chrono::milliseconds chunkPause{0};

  static HttpResponse text(int status, const std::string& body,
                           const std::string& contentType = "text/plain; charset=utf-8");
  static HttpResponse bytes(int status, platform::Data body,
                            const std::string& contentType = "application/octet-stream");
  HttpResponse& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }

  static std::string reasonFor(int status);
};
