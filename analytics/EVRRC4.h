#pragma once
// EVRRC4: the RC4 stream cipher (key scheduling, then the key stream XORed over the data from its
// first byte). It runs through OpenSSL when OpenSSL's providers offer RC4 (the legacy provider),
// otherwise through the small implementation here; both give the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Data.h"

class EVRRC4 {
 public:
  enum class Backend { Automatic, OpenSSL, BuiltIn };

  // A cipher at the start of the key stream of the key (1 to 256 bytes; a longer key uses its
  // first 256 bytes, an empty key gives the stream of the single byte 0).
  explicit EVRRC4(platform::ByteView key, Backend backend = Backend::Automatic);
  ~EVRRC4();
  EVRRC4(const EVRRC4&) = delete;
  EVRRC4& operator=(const EVRRC4&) = delete;

  // XORs the next key-stream bytes over the buffer (enciphers and deciphers alike).
  void process(uint8_t* data, size_t length);
  void process(platform::Data& data) { process(data.data(), data.size()); }

  // The backend in use (OpenSSL only when it could be set up).
  Backend backend() const { return backend_; }
  // Whether OpenSSL offers RC4 in this process.
  static bool openSSLAvailable();

 private:
  struct OpenSSLState;
  Backend backend_;
  std::unique_ptr<OpenSSLState> ssl_;
  std::array<uint8_t, 256> s_{};
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};
