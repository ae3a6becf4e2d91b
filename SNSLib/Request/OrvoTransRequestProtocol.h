#pragma once
// OrvoTransRequestProtocol: a CGI request rendered as HTTP/1.1 request text with the fixed client
// parameters, wrapped in THWA_Req_t. The request dispatcher's default request protocol.

#include <functional>
#include <string>

#include "SNSLib/Request/SNSRequestProtocol.h"

class OrvoTransRequestProtocol : public SNSRequestProtocol {
 public:
  // The fixed client parameters every request carries ("ver", "osver", "deviceid").
  struct ClientInfo {
    std::string appVersion;
    std::string osVersion;
    std::string deviceIdentifier;
  };
  // Where the values come from (the device-info utilities at start-up); by default the platform's
  // system version and an empty application version and identifier.
  static void setClientInfoProvider(std::function<ClientInfo()> provider);
  static ClientInfo clientInfo();

  // The request text, the parameters after "&" followed by the client parameters; absent
  // without a URL.
  std::optional<std::string> requestText() const;

  // The serialised THWA_Req_t (cVersion 0, cCmd 1, the text's UTF-8 bytes and a NUL).
  std::optional<platform::Data> rawData() override;
  // The request text read back from rawData() (trailing NUL included).
  std::optional<std::string> rawDataString() override;
};
