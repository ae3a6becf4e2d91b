#pragma once
// AnaEncryptUtil: the SDK's ciphers by type number, DES-CBC with PKCS#7 padding and MD5, through
// OpenSSL's libcrypto. Single DES lives in OpenSSL's legacy provider, which is loaded into a
// library context of the SDK's own so that the rest of the process keeps OpenSSL's defaults.

#include <memory>
#include <optional>
#include <string>

#include "crashreport/util/AnaEncrypt.h"
#include "platform/foundation/Data.h"

class AnaEncryptUtil {
 public:
  static constexpr int kDES = 1;

  // The one DES cipher of the process for type 1; nothing (with the log line) for other types.
  static std::shared_ptr<AnaEncrypt> getEncrypt(int type);

  // DES-CBC with PKCS#7 padding. The first 8 bytes of the key's UTF-8 form are both the key and
  // the initialisation vector; a key shorter than 8 bytes is refused. Nothing on failure (logged
  // "error encrypt" / "error decrpt").
  static std::optional<platform::Data> enCryptDES(platform::ByteView data, const std::string& key);
  static std::optional<platform::Data> deCryptDES(platform::ByteView data, const std::string& key);

  // The MD5 digest of the text's bytes as 32 upper-case hex digits.
  static std::string MD5(const std::string& text);
};
