#pragma once
// EVRDispatcher: sends event texts to the analytics server, one HTTP POST per batch, one at a time
// on its serial queue "HttpDispatcher". A body of 256 bytes or more is compressed (gzip behind a
// 4-byte big-endian length); every body is enciphered with RC4. The online configuration of a
// reply goes to EVRDataConfigHolder.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/EVREvent.h"
#include "platform/foundation/Data.h"

namespace platform {
class DispatchQueue;
}

class EVRDispatcher : public std::enable_shared_from_this<EVRDispatcher> {
 public:
  static constexpr size_t kCompressFrom = 256;
  static constexpr double kTimeoutSeconds = 10;

  using Callback = std::function<void(bool success)>;

  static std::shared_ptr<EVRDispatcher> getInstance();
  static void resetForTesting();

  // Sends one event alone; a non-error event longer than maxReportEventLength is dropped and
  // reported as sent.
  void sendEvent(const EVREventPtr& event, Callback callback);
  // Sends one batch on the dispatcher's queue; nothing happens for an empty batch.
  void send(std::vector<std::string> texts, Callback callback);
  // One request with the body (runs on the caller's thread, blocking); the reply, deciphered, in
  // `response` (none when empty).
  bool nsRequest(const platform::Data& body, std::optional<platform::Data>* response);
  void close() {}

  // The body as it goes on the wire, with the Content-Encoding it goes with; none when
  // compression fails.
  static std::optional<platform::Data> frameBody(const platform::Data& text, std::string* contentEncoding);

  std::shared_ptr<platform::DispatchQueue> getTaskQueue() const { return queue_; }

  EVRDispatcher();

 private:
  std::shared_ptr<platform::DispatchQueue> queue_;
};
