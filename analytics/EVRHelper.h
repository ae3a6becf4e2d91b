#pragma once
// EVRHelper: what the rest of the analytics SDK draws on: the upload cipher, gzip, the MAC-address
// text, the Wi-Fi test, the environment (collected once, when the helper is made) and the
// reporting user with its user-type rules.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/EVREnv.h"
#include "analytics/EVRUser.h"
#include "platform/foundation/Data.h"

class EVRHelper {
 public:
  static constexpr const char* kSdkVersion = "1.2.1";

  static std::shared_ptr<EVRHelper> getInstance();
  static void resetForTesting();

  // Enciphers or deciphers the buffer in place under the configured key (EVRConfig::rc4Key).
  static void ChiperRC4(platform::Data& buffer);
  // 0 on success, -1 on failure (empty input, no output place, a failing compressor).
  static int GZip(platform::ByteView input, platform::Data* output);
  static int GUnzip(platform::ByteView input, platform::Data* output);
  // The hardware address of "en0" ("%02X:..."), or the text of what failed.
  static std::string getMacAddress();
  // Whether "en0" has an IPv4 address and is not a loopback interface.
  static bool isWiFiAvailable();

  // "WIFI", "CellNetwork" or none, as the network reachability watcher reports it now.
  static std::optional<std::string> networkTypeText();
  // Compares dotted version texts part by part as numbers (a missing part counts 0): <0, 0, >0.
  static int compareVersion(std::string_view a, std::string_view b);
  // The text's length in UTF-16 code units.
  static size_t utf16Length(std::string_view utf8);
  // Whole seconds since 1970 of the platform clock.
  static uint32_t now();

  const EVREnv& getEnv() const { return env_; }
  // A copy of the current user after applying the user-type rules (storing a changed one); none
  // when the store has none.
  std::shared_ptr<EVRUser> getUser();

  EVRHelper();

 private:
  static EVREnv collectEnv();
  // Logs a failure text (once until it changes) and answers it.
  static std::string macFailure(const std::string& failure);
  EVREnv env_;
  std::mutex userMutex_;
  std::shared_ptr<EVRUser> user_;
};
