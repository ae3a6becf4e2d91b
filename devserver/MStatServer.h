#pragma once
// The analytics SDK's statistics service: accepts batches posted to "/mstat/report", deciphers
// them (RC4 under the service key), inflates the "rc4,gzip" form (4-byte big-endian length, then
// one gzip stream), parses the JSON array of events and keeps every batch for tests. Replies carry
// the online configuration it was given (report strategy, hibernation, app properties), enciphered
// with "Content-Encoding: rc4".
//
// Answers 200 for a batch it could read, 400 otherwise. Tests can make it answer another status,
// hold replies back, or (through TcpServer) drop, reset or refuse connections.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devserver/HttpServer.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class MStatServer : public HttpServer {
 public:
  static constexpr const char* kPath = "/mstat/report";
  // The key the SDK uses unless its settings say otherwise.
  static constexpr const char* kDefaultKey = "9be48a20f17cd6e5b3a0c9d2e4176f8b";
  static constexpr size_t kMaxInflated = 64u << 20;

  struct Batch {
    std::string contentEncoding;
    platform::Data framed;  // the body deciphered, still framed
    bool compressed = false;
    uint32_t declaredLength = 0;  // of the compressed form
    std::string text;             // the JSON array text
    std::vector<platform::Value> events;
  };

  explicit MStatServer(std::string name = "mstat", std::string host = "127.0.0.1", uint16_t port = 0);
  ~MStatServer() override;

  void setKey(const std::string& key);
  // Readable batches get this status from now on (200 by default); only 200 keeps the batch.
  void setReplyStatus(int status);
  // The online configuration answered with every accepted batch (none: an empty reply).
  void setSdkConfig(const platform::Value& content, uint32_t version);
  void setAppConfig(const platform::Value& content, uint32_t version);
  // Answers this exact reply body instead (tests of odd replies), with this Content-Encoding
  // ("" for none). The body goes out enciphered when the encoding mentions rc4.
  void setRawReply(platform::Data body, std::string contentEncoding);
  void clearReply();
  // While held, posts wait unanswered until released (or the server stops).
  void holdReplies(bool hold);

  std::vector<Batch> batches() const;
  // The events of every accepted batch, in order.
  std::vector<platform::Value> events() const;
  size_t postCount() const;
  size_t rejectedCount() const;
  bool waitForBatches(size_t count, std::chrono::milliseconds limit) const;
  bool waitForPosts(size_t count, std::chrono::milliseconds limit) const;

  // Reads one post; none (with the reason) when it is not a batch of this service.
  std::optional<Batch> decode(const HttpRequest& request, std::string* error = nullptr) const;
  // RC4 over the buffer under the key (both directions).
  static void cipher(platform::Data& data, const std::string& key);

 private:
  HttpResponse handle(const HttpRequest& request);
  platform::Data replyBody() const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string key_ = kDefaultKey;
  int replyStatus_ = 200;
  platform::Value config_;  // "cfg" object, null when none
  std::optional<std::pair<platform::Data, std::string>> rawReply_;
  bool hold_ = false;
  bool stopping_ = false;
  std::vector<Batch> batches_;
  size_t posts_ = 0;
  size_t rejected_ = 0;
};
