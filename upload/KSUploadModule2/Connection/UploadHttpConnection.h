#pragma once
// The HTTP kind of upload connection: one POST to "/api" per buffer given to send(), carried by the
// SDK's own HTTP stream (KSUploadHttpStream, as the segmented video path's KSUploadHttp): no
// redirect is ever followed, only the connect is timed (the reply wait is the request's data
// timer), and the whole reply body is handed up at once. "Connected" is reported inside
// Connect(); nothing is opened there.

#include <memory>
#include <string>

#include "platform/net/NetError.h"
#include "upload/KSUploadModule2/Connection/UploadConnectionV2.h"

class KSUploadHttpStream;
class RawHttpStream;

class UploadHttpConnection : public UploadConnectionV2 {
 public:

  static std::shared_ptr<UploadHttpConnection> create(std::string hostName);
  ~UploadHttpConnection() override;

  void Connect(const std::string& host, int32_t port, double timeOutSeconds) override;
  void DisConnect() override;
  int send(const platform::Data& data) override;

  const std::string& hostName() const { return hostName_; }

 private:
  class Bridge;
  explicit UploadHttpConnection(std::string hostName);
  void didConnect(RawHttpStream& stream);
  void didReceiveResponse(int32_t status);
  void didReceiveData(const platform::Data& data);
  void didFinish();
  void didFail(const platform::NetError& error);
  void didSendBody(int64_t total, int64_t expected);

  std::string hostName_;
  double connectTime_ = 0;
  platform::Data respData_;
  std::shared_ptr<Bridge> bridge_;
  std::shared_ptr<KSUploadHttpStream> stream_;
};

