/*
 * Builds the text of an HTTP/1.1 request from the protocol's URL parts and parameters, appends the
 * client parameters taken from a process-wide provider, and wraps the text in a THWA_Req_t for
 * sending. The provider sits behind a mutex. clientInfo copies it out under the lock and calls it
 * after the lock is released. rawDataString builds the request again and parses it back, so it
 * shows the bytes that rawData produces.
 */
#include "SNSLib/Request/OrvoTransRequestProtocol.h"

#include <mutex>

#include "SNSLib/Foundation/SLStringUtil.h"
#include "SNSLib/Request/THWA_Req_t.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gProviderMutex;
// A function-local static, so the provider exists at first use whatever the order of static
// initialisation.
std::function<OrvoTransRequestProtocol::ClientInfo()>& provider() {
  static std::function<OrvoTransRequestProtocol::ClientInfo()> p;
  return p;
}
}  // namespace

void OrvoTransRequestProtocol::setClientInfoProvider(std::function<ClientInfo()> p) {
  std::lock_guard lock(gProviderMutex);
  provider() = std::move(p);
}

OrvoTransRequestProtocol::ClientInfo OrvoTransRequestProtocol::clientInfo() {
  std::function<ClientInfo()> p;
  {
    std::lock_guard lock(gProviderMutex);
    p = provider();
  }
  // Without a provider the default is used: an empty application version and device identifier,
  // and the platform's system version.
  if (p) return p();
  return ClientInfo{"", platform::Device::systemVersion(), ""};
}

std::optional<std::string> OrvoTransRequestProtocol::requestText() const {
  if (!url()) return std::nullopt;
  const ClientInfo info = clientInfo();
  const std::string fixed = "ver=" + SLStringUtil::encodeURIComponent(info.appVersion) +
                            "&osver=" + SLStringUtil::encodeURIComponent(info.osVersion) +
                            "&deviceid=" + SLStringUtil::encodeURIComponent(info.deviceIdentifier) + "&src=2&os=ios";
  // paramString() comes first, joined by "&", so "a=1" gives "a=1&ver=...&src=2&os=ios", and an
  // empty paramString leaves the text starting with "&".
  const std::string params = paramString() + "&" + fixed;
  // Only the exact string "POST" puts the parameters in a body after the blank line, ending in
  // CRLF. Any other method puts them in the query after "?" with no body.
  if (method() == "POST") {
    return "POST " + path() + " HTTP/1.1\r\nHost:" + host() + "\r\n\r\n" + params + "\r\n";
  }
  return "GET " + path() + "?" + params + " HTTP/1.1\r\nHost:" + host() + "\r\n\r\n";
}

std::optional<platform::Data> OrvoTransRequestProtocol::rawData() {
  auto text = requestText();
  if (!text) return std::nullopt;
  // The text carries the user's own data (chat text, partner data): its size only.
  TWYN_LOG_DEBUG("REQUEST WITH DATA: {} bytes to {}", text->size(), path().substr(0, path().find('?')));
  auto req = THWA_Req_t::object();
  req->cVersion = 0;
  req->cCmd = 1;
  req->sReqbuf.assign(text->begin(), text->end());
  // The NUL terminator is stored in the buffer, so the text that rawDataString reads back ends
  // with it.
  req->sReqbuf.push_back(0);
  return req->toData();
}

std::optional<std::string> OrvoTransRequestProtocol::rawDataString() {
  auto data = rawData();
  if (!data) return std::nullopt;
  auto req = THWA_Req_t::objectFromData(*data);
  if (!req) return std::nullopt;
  return std::string(req->sReqbuf.begin(), req->sReqbuf.end());
}
