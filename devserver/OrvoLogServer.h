#pragma once
// The login SDK's log service: accepts log packages posted to "/cgi-bin/orvo_proxy_log",
// deciphers both layers (the inner one under the session key of the ST ticket sent along, which
// the login service registers here, or under the default log key without a ticket), checks the
// inner head and inflates an error-log file's batches, so tests can read the lines back.
//
// Answers 200 for a package it could read, 400 otherwise; tests can make it answer another status.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devserver/HttpServer.h"
#include "platform/foundation/Data.h"

class OrvoLogServer : public HttpServer {
 public:
  static constexpr const char* kPath = "/cgi-bin/orvo_proxy_log";

  struct Upload {
    uint32_t uin = 0;
    uint32_t appid = 0;
    platform::Data st;  // the ST ticket sent along (empty without one)
    uint32_t innerLength = 0;
    uint32_t createTime = 0;
    uint8_t type = 0;    // 1 error-log file, 0 login-process record
    platform::Data log;  // the log bytes as sent
    // An error-log file's batches, inflated, and their lines (without line breaks).
    std::vector<std::string> batches;
    std::vector<std::string> lines;
  };

  // The default log key is the login SDK's setting.
  explicit OrvoLogServer(std::string name = "orvolog", std::string host = "127.0.0.1", uint16_t port = 0);
  ~OrvoLogServer() override;

  // The session key (its first 16 bytes count) of an ST ticket issued to a client.
  void addTicketKey(const platform::Data& st, const platform::Data& sessionKey);
  void setDefaultKey(const platform::Data& key);
  // Answers this status to every readable package from now on (200 by default).
  void setReplyStatus(int status);

  std::vector<Upload> uploads() const;
  size_t rejectedCount() const;
  // Waits until `count` packages have been accepted, at most `limit` of real time.
  bool waitForUploads(size_t count, std::chrono::milliseconds limit) const;
  // Waits until `count` posts have been answered, accepted or rejected.
  bool waitForPosts(size_t count, std::chrono::milliseconds limit) const;

  // Reads one package; none (with the reason) when it is not a package of this service.
  std::optional<Upload> decode(platform::ByteView body, std::string* error = nullptr) const;

 private:
  HttpResponse handle(const HttpRequest& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<platform::Data, platform::Data> ticketKeys_;
  platform::Data defaultKey_;
  int replyStatus_ = 200;
  std::vector<Upload> uploads_;
  size_t rejected_ = 0;
};
