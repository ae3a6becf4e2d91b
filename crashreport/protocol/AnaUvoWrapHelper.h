#pragma once
// AnaUvoWrapHelper: turns a request into the bytes of its envelope (body, then gzip, then DES,
// then common::RequestPackage under the attribute name, then the length-prefixed packet), and
// the bytes of a reply back into a response. Failures fill the error out-parameter; no exception
// leaves these operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "crashreport/protocol/NSRequestPackage.h"
#include "crashreport/protocol/NSResponsePackage.h"
#include "crashreport/protocol/ResponsePackage.h"
#include "crashreport/util/AnalyticsError.h"
#include "platform/foundation/Data.h"

class AnaUvoWrapHelper {
 public:
  // A missing name fails with code 8. A non-empty body is always compressed and enciphered: a
  // type of -1 becomes gzip (2) and DES (1) under the default request key.
  std::optional<platform::Data> createReqData(const NSRequestPackage& request, const std::optional<std::string>& reqKey,
                                              const std::optional<std::string>& reqServant,
                                              const std::optional<std::string>& reqFunc, int32_t zipAlg, int32_t encAlg,
                                              const std::optional<std::string>& encKey, AnaErrorOut error);

  // Decodes the envelope into the package and deciphers and inflates its body as tags 4 and 5
  // say (-1: step left out), under the given key or the default reply key. 0, or -1 on failure.
  int32_t createRespPkg(common::ResponsePackage& package, platform::ByteView data,
                        const std::optional<std::string>& rspKey, const std::optional<std::string>& encPubKey,
                        AnaErrorOut error);

  // The unwrap followed by the response object. Callers judge success by the error alone.
  std::shared_ptr<NSResponsePackage> createRspData(platform::ByteView data, const std::optional<std::string>& rspKey,
                                                   const std::optional<std::string>& encPubKey, AnaErrorOut error);

  // The request id the next envelope carries (one counter per process, from 0).
  static int32_t nextRequestId();
  static void resetRequestCounterForTesting();
};
