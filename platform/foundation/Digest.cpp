/*
 * Computes MD5, SHA-1 and SHA-256 digests with OpenSSL's one-shot EVP_Digest. The Data and hex
 * forms all go through the buffer-writing compute, which reports failure as false and a
 * zero-filled buffer.
 */
#include "platform/foundation/Digest.h"

#include <openssl/evp.h>

#include <cstring>

namespace platform {

namespace {

const EVP_MD* mdOf(Digest::Algorithm algorithm) {
  switch (algorithm) {
    case Digest::Algorithm::kMD5: return EVP_md5();
    case Digest::Algorithm::kSHA1: return EVP_sha1();
    case Digest::Algorithm::kSHA256: return EVP_sha256();
  }
  return EVP_md5();
}

}  // namespace

size_t Digest::size(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::kMD5: return 16;
    case Algorithm::kSHA1: return 20;
    case Algorithm::kSHA256: return 32;
  }
  return 16;
}

bool Digest::compute(Algorithm algorithm, ByteView bytes, uint8_t* out) {
  // An empty view may carry a null pointer, so the address of a one-byte constant is passed
  // instead; the length stays zero.
  static const uint8_t kEmpty = 0;
  unsigned int length = 0;
  const EVP_MD* md = mdOf(algorithm);
  if (md && EVP_Digest(bytes.empty() ? &kEmpty : bytes.data(), bytes.size(), out, &length, md, nullptr) == 1 &&
      length == size(algorithm)) {
    return true;
  }
  std::memset(out, 0, size(algorithm));
  return false;
}

Data Digest::compute(Algorithm algorithm, ByteView bytes) {
  Data out(size(algorithm));
  // On failure the result is an empty Data, not a zero-filled one of digest size.
  if (!compute(algorithm, bytes, out.data())) out.clear();
  return out;
}

Data Digest::md5(std::string_view text) {
  return compute(Algorithm::kMD5, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string Digest::md5Hex(std::string_view text) { return hexString(md5(text)); }

}  // namespace platform
