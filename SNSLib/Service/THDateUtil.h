#pragma once
// THDateUtil: the server-time offset (seconds, process-wide, from the "ts" of every fresh answer)
// and the server's idea of now.

#include "platform/foundation/Date.h"

class THDateUtil {
 public:
  static void setTimeintervalOffset(double seconds);
  static double timeintervalOffset();
  // Now plus the offset.
  static platform::Date serverDate();
  static double serverTimestamp();
  static void resetForTesting();
};
