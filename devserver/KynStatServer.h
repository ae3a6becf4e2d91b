#pragma once
// The network service's statistics endpoint: accepts the forms posted to "/w.cgi" (a zlib stream
// of "appid=...&key=...&1_1=...&count=N"), inflates and parses them and keeps every post for
// tests. Answers 200 by default; tests can choose another status or (through TcpServer) drop,
// reset or refuse connections.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devserver/HttpServer.h"
#include "platform/foundation/Data.h"

class KynStatServer : public HttpServer {
 public:
  static constexpr const char* kPath = "/w.cgi";
  static constexpr size_t kMaxInflated = 16u << 20;

  struct Post {
    std::string contentType;
    std::string contentEncoding;
    platform::Data body;  // as received (compressed)
    std::string form;     // inflated
    // Form fields, values percent-decoded.
    std::map<std::string, std::string> fields;
    // The records' fields by record number (1-based) and field number (1..14).
    std::string field(int record, int number) const;
    int count() const;
  };

  explicit KynStatServer(std::string name = "kynstat", std::string host = "127.0.0.1", uint16_t port = 0);
  ~KynStatServer() override;

  void setReplyStatus(int status);
  // Told of each accepted post (on the connection's thread), e.g. to log it.
  void setPostObserver(std::function<void(const Post&)> observer);
  std::vector<Post> posts() const;
  size_t rejectedCount() const;
  bool waitForPosts(size_t count, std::chrono::milliseconds limit) const;

  // Inflates and parses one body; none (with the reason) when it is not a statistics form.
  static std::optional<Post> decode(const platform::Data& body, std::string* error = nullptr);
  // The form's fields, values percent-decoded (none for a malformed escape).
  static std::optional<std::map<std::string, std::string>> parseForm(const std::string& form);

 private:
  HttpResponse handle(const HttpRequest& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int replyStatus_ = 200;
  std::function<void(const Post&)> observer_;
  std::vector<Post> posts_;
  size_t rejected_ = 0;
};
