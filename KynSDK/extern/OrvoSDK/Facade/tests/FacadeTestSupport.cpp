/*
 * Test support that reads a login process report's data back into JSON: it checks a 00 01 header
 * and a big-endian length, then inflates the zlib stream that follows.
 */
#include "KynSDK/extern/OrvoSDK/Facade/tests/FacadeTestSupport.h"

#include <zlib.h>

namespace facadetest {

std::optional<platform::Value> reportBody(const platform::Data& data) {
  if (data.size() < 4 || data[0] != 0 || data[1] != 1) return std::nullopt;
  const size_t length = size_t{data[2]} << 8 | data[3];
  if (data.size() != 4 + length) return std::nullopt;
  // The inflated body is allowed up to 1 MiB; a larger one makes uncompress fail, and the result
  // is nullopt.
  platform::Data plain(1 << 20);
  uLongf plainLength = static_cast<uLongf>(plain.size());
  if (uncompress(plain.data(), &plainLength, data.data() + 4, static_cast<uLong>(length)) != Z_OK) return std::nullopt;
  plain.resize(plainLength);
  return platform::Json::parse(platform::ByteView(plain));
}

}  // namespace facadetest
