#pragma once
// ServerListRequest: "kyn.serverlist" under the all-zero key, without a body. Its answer holds the
// optimum addresses and the speed-test addresses, which go to the configuration handler (and from
// there to the address book). A reply without a body is left to the time-out. A failure or a
// time-out leaves the stored lists as they are.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KynSDK/Configuration/IpInfo.h"
#include "KynSDK/RequestMgr/Request.h"

class ServerListRequest : public Request {
 public:
  static std::shared_ptr<ServerListRequest> create();
  // The two lists of an answer's body ("OptimumIP", "Speed4Test"), read as far as it goes.
  static std::map<std::string, IpInfoList> listsFromReply(const std::vector<char>& body);

  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void reportSuccess(const platform::Value& result) override;
  void reportError(const platform::Value& errorDict) override;
  void reportTimeout() override;

  // "OptimumIP" and "Speed4Test" of the last answer.
  const std::map<std::string, IpInfoList>& lists() const { return lists_; }

  ServerListRequest() = default;

 private:
  std::map<std::string, IpInfoList> lists_;
};
