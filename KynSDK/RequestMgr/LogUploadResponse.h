#pragma once
// LogUploadResponse: the answer to the server's log-upload push ("kyn.logupload" with the time in
// seconds since 1970 and 0). It ends once the packet is sent; a reply is ignored.

#include <memory>

#include "KynSDK/RequestMgr/Request.h"

class LogUploadResponse : public Request {
 public:
  static std::shared_ptr<LogUploadResponse> create(int32_t time);

  int32_t time() const { return time_; }

  void buildBusiData() override;
  bool onReceivedData(const std::shared_ptr<KynData>& data) override;

  LogUploadResponse() = default;

 private:
  int32_t time_ = 0;
};
