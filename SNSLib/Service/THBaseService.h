#pragma once
// THBaseService: the base of the app's feature services: the CGI URL scheme, the server-time
// correction every fresh answer makes, and the plain reply of an answer.

#include <memory>
#include <string>

#include "SNSLib/Service/THBaseServiceResponse.h"

class SNSResponseProtocol;

class THBaseService {
 public:
  // The host of the app's CGI server (the long connection carries the requests; the host names
  // the CGI gateway in the request text).
  static constexpr const char* kCgiHost = "cgi.twynhome.com";

  virtual ~THBaseService() = default;

  // "http://<host>/v2/cgi-bin/<name>".
  static std::string cgiPathWithCgiName(const std::string& cgiName);
  // Sets the server-time offset from the answer's numeric "ts" (seconds since 1970); answers read
  // from the cache and answers without a non-zero "ts" leave it as it is.
  static void correctServerTimeWithResponseProtocal(SNSResponseProtocol& response);

  std::shared_ptr<THBaseServiceResponse> responseWithResponseProtocol(SNSResponseProtocol& response) const;
};
