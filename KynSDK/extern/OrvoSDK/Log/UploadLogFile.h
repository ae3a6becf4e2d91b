#pragma once
// Packs a log for the login SDK's log service and posts it there. Serves the error log (one
// day's file, type 1) and the login-process report (its record, type 0).
//
// Log package (big-endian but for the magic number):
//   K (16 random bytes, in clear) | LumoEncrypt_K( uin u32 | appid u32 | N u16 | ST ticket (N) |
//                                   LumoEncrypt_STkey(inner block) )
//   inner block: magic 0x45238967 little-endian | 0 u32 | inner length u32 | uin u32 | appid u32 |
//                creation time u32 | type u8 | 8 zero bytes | log bytes
// Without an ST ticket (or with one longer than 1024 bytes, which is left out) the inner block is
// enciphered under the default log key of OrvoSdkSettings.
//
// Each post runs synchronously on a serial queue of its own ("com.orvo.uploadlog") with its own
// copy of the request; the outcome goes to the log and to the given callbacks, which run on that
// queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "KynSDK/extern/OrvoSDK/Sig/MemSig.h"
#include "platform/foundation/Data.h"
#include "platform/net/URLRequest.h"

class UploadLogFile {
 public:
  static constexpr const char* kPath = "/cgi-bin/orvo_proxy_log";
  static constexpr const char* kQueueLabel = "com.orvo.uploadlog";
  static constexpr uint32_t kMagic = 0x45238967;
  static constexpr size_t kInnerHeadLength = 33;
  static constexpr size_t kMaxSigLength = 1024;
  enum LogType : int32_t { kLoginProcessRecord = 0, kErrorLogFile = 1 };

  // The request of every upload: POST to the log service's host (OrvoSdkSettings), cache policy 4.
  UploadLogFile();

  platform::Data makeLogPkg(int32_t type, platform::ByteView data, uint32_t uin, uint32_t appid,
                            const std::shared_ptr<MemSig>& st, int64_t createTime) const;

  // Returns at once. A status of 200 to 299 calls onSuccess, anything else (no reply is status 0)
  // onFailure; an empty callback stands for a delegate that does not answer that call. The
  // callbacks (and what they hold) are kept alive until the post ends.
  void uploadLogPkg(platform::Data pkg, std::function<void()> onSuccess = {}, std::function<void()> onFailure = {});

  platform::URLRequest urlRequest_() const;
  void setUrlRequest_(platform::URLRequest request);

 private:
  mutable std::mutex mutex_;
  platform::URLRequest urlRequest_value_;
};
