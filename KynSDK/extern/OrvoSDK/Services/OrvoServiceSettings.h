#pragma once
// Settings of the account services that deployments may change:
//   - the registration key: the 16-byte key that enciphers the account request of a
//     registration that holds no SMS code (e-mail registration); the server must know the same;
//   - the QR-code login host: login QR codes are accepted only when their text starts with
//     "http://" and this host.

#include <string>

class OrvoServiceSettings {
 public:
  static constexpr const char* kDefaultRegisterKey = "3c1f08ba6e92d4a7";
  static constexpr const char* kDefaultQRCodeLoginHost = "qrlogin.orvo.invalid";

  static std::string registerKey();
  // Ignored unless it has exactly 16 bytes.
  static void setRegisterKey(const std::string& key);

  static std::string qrCodeLoginHost();
  static void setQRCodeLoginHost(const std::string& host);

  static void resetForTesting();
};
