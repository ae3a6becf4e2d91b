#pragma once
// A CGI request as the app sends it (a THWA_Req_t record around the HTTP text) and the JSON
// answer read back out of the reply record: for the CGI backend's tests.

#include <cstdint>
#include <string>

#include "SNSLib/Request/THWA_Req_t.h"
#include "SNSLib/Request/THWA_Rsp_t.h"
#include "devserver/kyn/KynDevServer.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Json.h"

namespace cgitest {

inline KynDevRequest cgiRequest(const std::string& text, uint64_t uin, const std::string& command = "twyn.cgireq") {
  auto req = THWA_Req_t::object();
  req->cCmd = 1;
  req->sReqbuf.assign(text.begin(), text.end());
  req->sReqbuf.push_back(0);
  KynDevRequest r;
  r.body = *req->toData();
  r.accountUin = uin;
  r.upstream.ServiceCmd = command;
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
