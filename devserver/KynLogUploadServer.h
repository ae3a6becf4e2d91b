#pragma once
// The log-upload endpoint of the network service: the server a log-upload order names, and the
// backup report server. Each upload is one POST to "/" whose body is a long-connection packet
// ("kyn.forceReportLog"); the server keeps every upload and answers with what its responder makes
// of it (a reply packet whose service code tells success). The long-connection packet codec
// supplies the real responder; tests may install their own.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devserver/HttpServer.h"
#include "platform/foundation/Data.h"

class KynLogUploadServer : public HttpServer {
 public:
  struct Upload {
    std::string host;         // the Host header
    std::string contentType;  // "application/octet-stream"
    platform::Data packet;
  };
  // Answers the reply body for one upload; none answers 400 without a body.
  using Responder = std::function<std::optional<platform::Data>(const platform::Data& packet)>;

  explicit KynLogUploadServer(std::string name = "kynlog", std::string host = "127.0.0.1", uint16_t port = 0);
  ~KynLogUploadServer() override;

  void setResponder(Responder responder);
  // Every upload gets this status instead of an answer (for example 503).
  void setFailureStatus(std::optional<int> status);
  std::vector<Upload> uploads() const;
  bool waitForUploads(size_t count, std::chrono::milliseconds limit) const;

 private:
  HttpResponse handle(const HttpRequest& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Responder responder_;
  std::optional<int> failureStatus_;
  std::vector<Upload> uploads_;
};
