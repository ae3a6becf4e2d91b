#pragma once
// KynHttpStream: the raw HTTP stream of the long connection (one POST exchange per stream, used
// by KynHttpRequest and the address speed test). The exchange itself is RawHttpStream's; this
// class writes its lines to the network service's shared logger.

#include <memory>
#include <string>

#include "KynSDK/Connection/RawHttpStream.h"

class KynHttpStream : public RawHttpStream {
 public:
  static std::shared_ptr<KynHttpStream> create();
  // initWithAddr:port:delegate:
  static std::shared_ptr<KynHttpStream> create(std::string addr, int32_t port,
                                               std::weak_ptr<KynHttpStreamDelegate> delegate);

  KynHttpStream() = default;
  KynHttpStream(std::string addr, int32_t port, std::weak_ptr<KynHttpStreamDelegate> delegate)
      : RawHttpStream(std::move(addr), port, std::move(delegate)) {}

 protected:
  void log(int32_t level, const char* file, const char* function, int32_t line,
           const std::string& message) const override;
  bool isLogged(int32_t level) const override;
};
