#pragma once
// PushResponse: the acknowledgement of one server push ("kyn.pushrsp"). It carries the push's uid
// and push time and whether the app is in the background, is sent at once (it waits for neither
// tickets nor a session) and ends when its packet is reported sent; it expects no reply.

#include <cstdint>
#include <memory>

#include "KynSDK/RequestMgr/Request.h"
#include "platform/foundation/Data.h"

class PushResponse : public Request {
 public:
  static constexpr const char* kCommand = "kyn.pushrsp";

  // initWithPushInfo:uid:
  static std::shared_ptr<PushResponse> create(uint32_t pushTime, platform::Data uid);

  bool readyForRun() override { return true; }
  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;

  uint32_t pushtime() const { return pushtime_; }
  const platform::Data& uid() const { return uid_; }

  PushResponse() = default;

 private:
  uint32_t pushtime_ = 0;
  platform::Data uid_;
};
