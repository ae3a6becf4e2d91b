/*
 * Implements the DES-CBC cipher and the MD5 helper on OpenSSL and hands out the shared
 * DESAnaEncryptUtil that wraps them. desCipher fetches the cipher once per process and caches the
 * result, even a null one, so a failed provider load is not retried. runDES does one whole-buffer
 * encrypt or decrypt with a fresh cipher context per call, so calls share only the fetched cipher.
 */
#include "crashreport/util/AnaEncryptUtil.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cctype>
#include <mutex>

#include "crashreport/util/DESAnaEncryptUtil.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {

// The SDK's own library context with the legacy provider (single DES) and the default one.
EVP_CIPHER* desCipher() {
  // Initialised once in a thread-safe static; every later call returns the same pointer or null.
  static EVP_CIPHER* cipher = [] {
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (!context) return static_cast<EVP_CIPHER*>(nullptr);
    if (!OSSL_PROVIDER_load(context, "legacy") || !OSSL_PROVIDER_load(context, "default")) {
      TWYN_LOG_ERROR("ERROR: cannot load the cipher providers for DES");
      return static_cast<EVP_CIPHER*>(nullptr);
    }
    EVP_CIPHER* found = EVP_CIPHER_fetch(context, "DES-CBC", nullptr);
    if (!found) TWYN_LOG_ERROR("ERROR: DES-CBC is not available");
    return found;
  }();
  return cipher;
}

std::optional<platform::Data> runDES(platform::ByteView data, const std::string& key, bool encrypt) {
  if (key.size() < 8) return std::nullopt;
  EVP_CIPHER* cipher = desCipher();
  if (!cipher) return std::nullopt;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (!context) return std::nullopt;
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  std::optional<platform::Data> result;
  // The key pointer also serves as the IV, so OpenSSL reads the first 8 key bytes for each; the
  // length check above guarantees they exist.
  if (EVP_CipherInit_ex2(context, cipher, keyBytes, keyBytes, encrypt ? 1 : 0, nullptr) == 1) {
    // Input plus one block, rounded down to whole blocks.
    platform::Data out((data.size() + 8) / 8 * 8 + 8);
    int written = 0;
    int last = 0;
    // Example: 13 input bytes give a 24-byte buffer while padding yields 16. The size limit keeps
    // the int cast of the length valid. A decrypt with a wrong key or damaged padding fails in the
    // final step and yields nothing.
    if (data.size() <= static_cast<size_t>(INT32_MAX - 16) &&
        EVP_CipherUpdate(context, out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
        EVP_CipherFinal_ex(context, out.data() + written, &last) == 1) {
      out.resize(static_cast<size_t>(written + last));
      result = std::move(out);
    }
  }
  // Freed on every path once created, whether or not the cipher steps succeeded.
  EVP_CIPHER_CTX_free(context);
  return result;
}

}  // namespace

std::shared_ptr<AnaEncrypt> AnaEncryptUtil::getEncrypt(int type) {
  static std::mutex mutex;
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<std::shared_ptr<AnaEncrypt>> desHolder;
  std::shared_ptr<AnaEncrypt>& des = *desHolder;
  // Taken before the type check so the lazy creation below happens at most once; every type-1 call
  // returns the same instance.
  std::lock_guard lock(mutex);
  if (type != kDES) {
    TWYN_LOG_ERROR("ERROR: unsupported enc type");
    return nullptr;
  }
  if (!des) des = std::make_shared<DESAnaEncryptUtil>();
  return des;
}

std::optional<platform::Data> AnaEncryptUtil::enCryptDES(platform::ByteView data, const std::string& key) {
  auto result = runDES(data, key, true);
  if (!result) TWYN_LOG_ERROR("error encrypt");
  return result;
}

std::optional<platform::Data> AnaEncryptUtil::deCryptDES(platform::ByteView data, const std::string& key) {
  auto result = runDES(data, key, false);
  if (!result) TWYN_LOG_ERROR("error decrpt");
  return result;
}

std::string AnaEncryptUtil::MD5(const std::string& text) {
  std::string hex = platform::hexString(platform::Digest::md5(text));
  // The unsigned char cast keeps toupper defined for bytes above 127.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}
