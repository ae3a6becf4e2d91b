/*
 * Implements RC4 with two backends. A process-wide OpenSSL library context with the legacy and
 * default providers is set up at most once. When it yields an RC4 cipher, each instance gets its
 * own cipher context keyed with the given key. Otherwise the instance runs key scheduling into s_
 * and generates the key stream itself. It keeps i_ and j_ between calls, so successive process
 * calls continue one stream.
 */
#include "analytics/EVRRC4.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <mutex>

namespace {

// RC4 lives in OpenSSL's legacy provider; it is loaded into a library context of our own so the
// rest of the process keeps OpenSSL's default set of algorithms.
struct OpenSSLRC4 {
  OSSL_LIB_CTX* context = nullptr;
  EVP_CIPHER* cipher = nullptr;
};

const OpenSSLRC4& openSSLRC4() {
  static OpenSSLRC4 rc4;
  static std::once_flag once;
  // Any failure leaves both pointers null, which openSSLAvailable reports as false for the rest of
  // the process; the setup is not tried again.
  std::call_once(once, [] {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (!context) return;
    if (!OSSL_PROVIDER_load(context, "legacy") || !OSSL_PROVIDER_load(context, "default")) {
      OSSL_LIB_CTX_free(context);
      return;
    }
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(context, "RC4", nullptr);
    if (!cipher) {
      OSSL_LIB_CTX_free(context);
      return;
    }
    rc4.context = context;
    rc4.cipher = cipher;
  });
  return rc4;
}

}  // namespace

struct EVRRC4::OpenSSLState {
  EVP_CIPHER_CTX* ctx = nullptr;
  ~OpenSSLState() { EVP_CIPHER_CTX_free(ctx); }
};

bool EVRRC4::openSSLAvailable() {
  return openSSLRC4().cipher != nullptr;
}

EVRRC4::EVRRC4(platform::ByteView key, Backend backend) : backend_(backend) {
  static const uint8_t kZero = 0;
  if (key.empty()) key = platform::ByteView(&kZero, 1);
  if (key.size() > 256) key = key.first(256);

  if (backend_ != Backend::BuiltIn && openSSLAvailable()) {
    auto state = std::make_unique<OpenSSLState>();
    state->ctx = EVP_CIPHER_CTX_new();
    // The cipher is bound first and the key length is set before the key is given, so a key of any
    // length from 1 to 256 bytes is used as it stands.
    bool ok = state->ctx && EVP_EncryptInit_ex2(state->ctx, openSSLRC4().cipher, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_key_length(state->ctx, static_cast<int>(key.size())) == 1 &&
              EVP_EncryptInit_ex2(state->ctx, nullptr, key.data(), nullptr, nullptr) == 1;
    if (ok) {
      ssl_ = std::move(state);
      backend_ = Backend::OpenSSL;
      return;
    }
  }
  backend_ = Backend::BuiltIn;
  for (int n = 0; n < 256; ++n) s_[n] = static_cast<uint8_t>(n);
  uint8_t j = 0;
  for (size_t n = 0; n < 256; ++n) {
    j = static_cast<uint8_t>(j + s_[n] + key[n % key.size()]);
    std::swap(s_[n], s_[j]);
  }
}

EVRRC4::~EVRRC4() = default;

void EVRRC4::process(uint8_t* data, size_t length) {
  if (length == 0) return;
  if (ssl_) {
    while (length > 0) {
      // EVP_EncryptUpdate takes an int length, so large buffers go through in chunks of at most
      // INT_MAX/2 bytes.
      int chunk = static_cast<int>(std::min<size_t>(length, INT_MAX / 2));
      int out = 0;
      EVP_EncryptUpdate(ssl_->ctx, data, &out, data, chunk);
      data += chunk;
      length -= static_cast<size_t>(chunk);
    }
    return;
  }
  for (size_t n = 0; n < length; ++n) {
    i_ = static_cast<uint8_t>(i_ + 1);
    j_ = static_cast<uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    data[n] ^= s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
  }
}
