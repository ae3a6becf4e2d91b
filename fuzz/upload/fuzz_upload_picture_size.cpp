// The upload devserver's picture size reader: any bytes as an uploaded picture.
#include <cstddef>
#include <cstdint>

#include "devserver/upload/UploadDevServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto picture = UploadDevServer::pictureSize(platform::ByteView(data, size));
  if (picture && (picture->first <= 0 || picture->second <= 0)) return 1;
  return 0;
}
