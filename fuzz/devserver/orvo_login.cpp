// Bytes a client writes to the login server's TCP port before closing its side. The first byte
// chooses the input:
//  0: the bytes as they come (frames cut, deciphered and answered, or the connection closed);
//  1: the bytes are the plain body of one login, ping or transfer command (the next byte chooses),
//     enciphered under a key the frame carries, so that the server's readers of the body are
//     reached at once.
// The server never fails.

#include <cstddef>
#include <cstdint>

#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"
#include "devserver/orvo/OrvoLoginServer.h"
#include "fuzz/FuzzSetup.h"
#include "fuzz/devserver/FuzzConnection.h"

namespace {

class FuzzOrvoLoginServer : public OrvoLoginServer {
 public:
  using OrvoLoginServer::serve;
};

void put16(platform::Data& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put32(platform::Data& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v >> 16));
  put16(out, static_cast<uint16_t>(v));
}

// 0x02, length, the head, the key, the enciphered body, 0x03.
std::optional<platform::Data> frame(uint16_t command, platform::ByteView body) {
  const platform::Data key(16, 0x5a);
  auto cipher = lumoEncryptData(body, key);
  if (!cipher || cipher->size() > 0xffff - 45) return std::nullopt;
  platform::Data out;
  out.push_back(0x02);
  put16(out, static_cast<uint16_t>(45 + cipher->size()));
  put16(out, 0x0001);  // version
  put16(out, command);
  put16(out, 1);  // sequence
  put32(out, OrvoLoginServer::kTestUin);
  out.push_back(0x02);  // extension version
  out.push_back(0x00);  // command version
  out.push_back(0x00);  // retries
  put32(out, 2);        // client type
  put32(out, 0);        // public number
  put32(out, 1);        // instance
  out.insert(out.end(), key.begin(), key.end());
  out.insert(out.end(), cipher->begin(), cipher->end());
  out.push_back(0x03);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzSilenceLogs();
  (void)ready;
  if (size < 2) return 0;
  platform::Data input;
  if (data[0] % 2 == 0) {
    input.assign(data + 1, data + size);
  } else {
    const uint16_t commands[] = {OrvoLoginServer::kCmdLogin, OrvoLoginServer::kCmdPing, OrvoLoginServer::kCmdTran};
    auto built = frame(commands[data[1] % 3], platform::ByteView(data + 2, size - 2));
    if (!built) return 0;
    input = std::move(*built);
  }
  // A server of its own for each input, so that what it keeps is freed with it.
  FuzzOrvoLoginServer server;
  serveFuzzConnection(input.data(), input.size(), [&server](DevConnection& connection) { server.serve(connection); });
  return 0;
}
