#pragma once
// One HTTP exchange on a libcurl easy handle: configured from a URLRequest, reporting the reply
// head, body chunks, upload progress and the outcome to a sink. Asynchronous transfers run on the
// CurlDriver thread; perform() runs one on the calling thread. Internal to platform/net.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetError.h"
#include "platform/net/URLRequest.h"

namespace platform {

class CurlTransfer {
 public:
  enum class EventType { Response, Data, SentProgress, Done };
  struct Event {
    explicit Event(EventType t) : type(t) {}
    EventType type;
    HTTPURLResponse response;  // Response
    Data data;                 // Data
    int64_t sent = 0;          // SentProgress: bytes of the body sent so far
    int64_t sendTotal = 0;     // SentProgress: the body's length
    NetError error;            // Done: none on success
  };
  using Sink = std::function<void(Event&&)>;

  // Why the request cannot be loaded (bad or unsupported URL); none when it can.
  static NetError validate(const URLRequest& request);
  static NetError errorFromCurl(int curlCode, const std::string& detail);
  // A redirect's Location resolved against the URL it came from; "" when it does not resolve.
  static std::string resolveURL(const std::string& base, const std::string& location);

  // With followRedirects (synchronous loads), curl follows them and only the last head counts;
  // otherwise a redirect reply is reported like any other. With idleTimeout above 0, curl gives up
  // after that many seconds without progress (synchronous loads; asynchronous ones time out on the
  // platform clock instead).
  CurlTransfer(const URLRequest& request, Sink sink, bool followRedirects, double idleTimeout);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // The most reply body bytes taken (each reply head starts the count again); a longer reply, or
  // one whose head announces more, ends the exchange with DataLengthExceedsMaximum before its
  // bytes are handed on. 0: no limit. Set before the exchange starts.
  void setMaxBodyLength(uint64_t bytes) { maxBodyLength_ = bytes; }
  void* easyHandle() const { return easy_; }
  // Stops reporting and makes curl abandon the exchange at its next callback.
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_.load(); }
  // Runs the whole exchange on the calling thread; the Done event is reported too.
  void perform();
  // The multi interface finished the exchange with this result.
  void finished(int curlCode);

 private:
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static int onProgress(void* self, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);
  void reportSent(int64_t sent);

  void* easy_ = nullptr;
  void* headerList_ = nullptr;
  void* connectToList_ = nullptr;  // loopback-only: this load's host sent to loopback
  Sink sink_;
  Data body_;
  std::atomic<bool> cancelled_{false};
  char errorBuffer_[256] = {};
  // Reply head being read.
  int32_t status_ = 0;
  HTTPHeaderFields headers_;
  int64_t sentReported_ = 0;
  uint64_t maxBodyLength_ = 0;
  uint64_t bodyReceived_ = 0;
  bool bodyTooLong_ = false;
};

}  // namespace platform
