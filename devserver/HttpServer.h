#pragma once
// The devserver's HTTP/1.1 server: routes by method and path to handlers that get the parsed
// request and answer a response (which can delay, drop, or close mid-body). Unknown paths answer
// 404, known paths with another method 405. Connections are kept alive between requests unless a
// side asks to close. The latest requests are kept for tests (bounded by count and bytes).

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/HttpRequest.h"
#include "devserver/HttpResponse.h"
#include "devserver/TcpServer.h"

class HttpServer : public TcpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  static constexpr size_t kMaxHeadBytes = 64 * 1024;
  static constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;
  // The kept requests: at most this many, and their bodies at most this many bytes together
  // (beyond the newest request, which is always kept).
  static constexpr size_t kMaxKeptRequests = 1000;
  static constexpr size_t kMaxKeptRequestBodyBytes = 16 * 1024 * 1024;

  explicit HttpServer(std::string name = "http", std::string host = "127.0.0.1", uint16_t port = 0);
  ~HttpServer() override;

  // Method "*" matches any method. A later route for the same method and path replaces the earlier.
  void route(const std::string& method, const std::string& path, Handler handler);
  // Answers requests whose path no route names (any method); without one they get 404.
  void setFallback(Handler handler);
  std::vector<HttpRequest> requests() const;
  // "http://host:port" of the running server.
  std::string baseURL() const;

 protected:
  void serve(DevConnection& connection) override;

 private:
  // Answers false when the connection must close.
  bool handleOne(DevConnection& connection);
  void keep(const HttpRequest& request);
  HttpResponse dispatch(const HttpRequest& request);
  bool send(DevConnection& connection, const HttpRequest& request, const HttpResponse& response);

  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, Handler>> routes_;  // path -> method -> handler
  Handler fallback_;
  std::deque<HttpRequest> requests_;
  size_t keptBodyBytes_ = 0;
};
