#pragma once
// GetTestIPRequest: the speed test's fetch of its test addresses ("kyn.gettestip", no cipher,
// 60-second time-out). The reply's business buffer goes to the caller as it came (the speed test
// reads it), on the request thread; the server codes of the reply are not looked at. A reply
// without a buffer, a failure and a time-out all answer "no list", so the caller always hears once.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "KynSDK/RequestMgr/Request.h"

class GetTestIPRequest : public Request {
 public:
  using Reply = std::function<void(const std::optional<std::vector<char>>& body)>;

  // body: the packed KynCmdGetTestSpeedIpListReq.
  static std::shared_ptr<GetTestIPRequest> create(platform::Data body, Reply onReply);

  bool onReceivedData(const std::shared_ptr<KynData>& data) override;
  void onRequestTimeout() override;

  GetTestIPRequest() = default;

 protected:
  void didFail(int32_t code) override;

 private:
  void answer(const std::optional<std::vector<char>>& body);
  Reply onReply_;
};
