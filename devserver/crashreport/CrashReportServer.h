#pragma once
// The crash-report SDK's service: accepts envelopes posted to "/analytics/upload", reads the
// packet and its "detail" request, deciphers (DES under the request key) and inflates the body,
// and dispatches by command: 110 user info, 200 common strategy (answered with reply 300), 202
// crash strategy (reply 302), 204 mixed strategies, 206 crash records, 207 mixed data. Replies
// are envelopes too, their bodies gzip-compressed and enciphered under the reply key. Every
// request is kept for tests to read back.
//
// Tests can set the strategies answered, the result code, redirect posts elsewhere, make posts
// fail with an HTTP error page, go unanswered, or answer raw bytes; TcpServer's faults also apply.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crashreport/protocol/CommonStrategy.h"
#include "crashreport/protocol/CrashStrategy.h"
#include "crashreport/protocol/ExceptionUpload.h"
#include "crashreport/protocol/RequestPackage.h"
#include "crashreport/protocol/UserInfoPackage.h"
#include "devserver/HttpServer.h"
#include "platform/foundation/Data.h"

class CrashReportServer : public HttpServer {
 public:
  static constexpr const char* kPath = "/analytics/upload";
  static constexpr size_t kMaxInflated = 64u << 20;

  struct Request {
    int32_t requestId = 0;
    std::string servant;
    std::string function;
    common::RequestPackage package;                     // as sent; its sBuffer still sealed
    platform::Data body;                                // the command body, deciphered and inflated (empty: none)
    std::optional<userinfo::UserInfoPackage> userInfo;  // command 110
    std::map<int32_t, std::vector<char>> mixed;         // command 207: the body's map
    exceptionupload::ExceptionUploadPackage crashes;    // command 206: the records
  };

  explicit CrashReportServer(std::string name = "crashreport", std::string host = "127.0.0.1", uint16_t port = 0);
  ~CrashReportServer() override;

  // "http://host:port/analytics/upload".
  std::string uploadURL() const;

  void setRequestKey(const std::string& key);
  void setReplyKey(const std::string& key);
  // The strategy answered to command 200 (by default: module 3 on, this server's address, the
  // default keys, gzip and DES, a 6-hour period).
  void setCommonStrategy(const strategy::CommonStrategy& strategy);
  strategy::CommonStrategy commonStrategy() const;
  // The crash strategy answered to command 202; with onUpload also carried by replies to 206.
  void setCrashStrategy(std::optional<strategy::CrashStrategy> strategy, bool onUpload = false);
  // The result code of every reply (0 by default), or of one command's replies.
  void setResult(int8_t result);
  void setResultForCommand(int32_t cmd, int8_t result);
  void setGateway(const std::string& gateway);
  void setServerTime(int64_t milliseconds);
  // Posts are answered with this redirect (status 307 keeps the method) until cleared.
  void setRedirect(std::optional<std::string> location, int status = 307);
  // The next count posts get this HTTP status with an HTML page as body.
  void failNextPosts(size_t count, int status = 500);
  // The next count posts are read but never answered.
  void dropNextPosts(size_t count);
  // This exact body answers every post (tests of odd replies) until cleared.
  void setRawReply(std::optional<platform::Data> body);

  std::vector<Request> requests() const;
  std::vector<Request> requestsWithCommand(int32_t cmd) const;
  size_t postCount() const;
  size_t rejectedCount() const;
  bool waitForRequests(size_t count, std::chrono::milliseconds limit) const;
  bool waitForCommand(int32_t cmd, size_t count, std::chrono::milliseconds limit) const;
  bool waitForPosts(size_t count, std::chrono::milliseconds limit) const;

  // Reads one envelope; none (with the reason) when it is not one of this service.
  std::optional<Request> decode(platform::ByteView body, std::string* error = nullptr) const;
  // A reply envelope whose body (may be empty) is compressed and enciphered under the key.
  static platform::Data encodeReply(int32_t requestId, int8_t result, int32_t cmd, const platform::Data& body,
                                    const std::string& replyKey, const std::string& gateway, int64_t serverTime);

  // The service's own DES-CBC (PKCS#7 padding; key and IV the first 8 bytes of the key) and gzip.
  static std::optional<platform::Data> des(platform::ByteView data, const std::string& key, bool encrypt);
  static std::optional<platform::Data> gzip(platform::ByteView data);
  static std::optional<platform::Data> gunzip(platform::ByteView data);

 private:
  HttpResponse handle(const HttpRequest& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string requestKey_;
  std::string replyKey_;
  strategy::CommonStrategy common_;
  bool commonSet_ = false;
  std::optional<strategy::CrashStrategy> crash_;
  bool crashOnUpload_ = false;
  int8_t result_ = 0;
  std::map<int32_t, int8_t> commandResults_;
  std::string gateway_ = "10.0.0.1";
  int64_t serverTime_ = 0;
  std::optional<std::string> redirect_;
  int redirectStatus_ = 307;
  size_t failNext_ = 0;
  int failStatus_ = 500;
  size_t dropNext_ = 0;
  std::optional<platform::Data> rawReply_;
  std::vector<Request> requests_;
  size_t posts_ = 0;
  size_t rejected_ = 0;
};
