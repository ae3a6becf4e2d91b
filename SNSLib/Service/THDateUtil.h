#pragma once
// THDateUtil: the server-time offset (seconds, process-wide, from the "ts" of every fresh answer)
// and the server's idea of now.

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

class THDateUtil {
 public:
  static void setTimeintervalOffset(double seconds);
  static double timeintervalOffset();
  // Now plus the offset.
  static platform::Date serverDate();
  static double serverTimestamp();

  // The date the running build first ran for the current couple, as the login screen stores it
  // under installTimeKey(house key); none when nothing is stored. Without a couple (no reader, or
  // the reader answers none) the house key reads "(null)", as the login screen writes it then.
  static std::optional<platform::Date> currentVersionInstallDate();
  // "__install_time_<CFBundleVersion>_<house key>".
  static std::string installTimeKey(const std::string& houseKey);
  // Who knows the current couple's house key (the app shell's data center installs itself).
  using HouseKeyReader = std::function<std::optional<std::string>()>;
  static void setHouseKeyReader(HouseKeyReader reader);
  static void resetForTesting();
};
