#pragma once
// A CGI request as the app sends it (a THWA_Req_t record around the HTTP text) and the JSON
// answer read back out of the reply record: for the CGI backend's tests.

#include <cstdint>
#include <optional>
#include <string>

#include "SNSLib/Request/THWA_Req_t.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "devserver/cgi/CgiBackend.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Json.h"

namespace cgitest {

// Under `command`, or by default under the command the app sends that CGI under.
inline KynDevRequest cgiRequest(const std::string& text, uint64_t uin,
                                const std::optional<std::string>& command = std::nullopt) {
  auto req = THWA_Req_t::object();
  req->cCmd = 1;
  req->sReqbuf.assign(text.begin(), text.end());
  req->sReqbuf.push_back(0);
  KynDevRequest r;
  r.body = *req->toData();
  r.accountUin = uin;
  if (command) {
    r.upstream.ServiceCmd = *command;
  } else {
    // "GET /v2/cgi-bin/<cgi>?... HTTP/1.1"
    const std::string prefix = "/v2/cgi-bin/";
    const size_t at = text.find(prefix);
    const size_t end = at == std::string::npos ? at : text.find_first_of("? ", at + prefix.size());
    const std::string cgi = at == std::string::npos ? "" : text.substr(at + prefix.size(), end - at - prefix.size());
    r.upstream.ServiceCmd = CgiBackend::networkCommandOf(cgi).value_or("twyn.cgireq");
  }
  return r;
}

// The reply's JSON, or null when the reply is not a reply record or its body is not JSON.
inline platform::Value cgiAnswer(const KynDevReply& reply) {
  auto rsp = THWA_Rsp_t::objectFromData(reply.body);
  if (!rsp) return platform::Value();
  platform::Data body =
      rsp->cZip ? platform::Compression::inflate(rsp->sRspbuf).value_or(platform::Data{}) : rsp->sRspbuf;
  return platform::Json::parse(platform::stringFromData(body)).value_or(platform::Value());
}

}  // namespace cgitest
