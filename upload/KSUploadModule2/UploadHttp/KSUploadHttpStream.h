#pragma once
// The upload SDK's raw HTTP stream: the network service's RawHttpStream (one POST over a socket
// pair, reply head within 10,240 bytes, Content-Length body), with its lines going to the upload
// SDK's log and reply bodies capped at the upload bound.

#include <memory>
#include <string>

#include "KynSDK/Connection/RawHttpStream.h"

class KSUploadHttpStream : public RawHttpStream {
 public:
  // A reply may announce at most this many body bytes.
  static constexpr int64_t kMaxReplyBody = 2048000;

  KSUploadHttpStream(std::string addr, int32_t port, std::weak_ptr<KynHttpStreamDelegate> delegate);

 protected:
  void log(int32_t level, const char* file, const char* function, int32_t line,
           const std::string& message) const override;
  bool isLogged(int32_t level) const override;
};
