/*
 * Implements cipher type 1 by forwarding encrypt and decrypt straight to AnaEncryptUtil's DES-CBC
 * routines, so both share its key rules and failure logging.
 */
#include "crashreport/util/DESAnaEncryptUtil.h"

#include "crashreport/util/AnaEncryptUtil.h"

std::optional<platform::Data> DESAnaEncryptUtil::encrypt(platform::ByteView data, const std::string& key) {
  return AnaEncryptUtil::enCryptDES(data, key);
}

std::optional<platform::Data> DESAnaEncryptUtil::decrypt(platform::ByteView data, const std::string& key) {
  return AnaEncryptUtil::deCryptDES(data, key);
}
