#pragma once
// platform::Notification: what NotificationCenter delivers: a name, the object that posted it or
// that it is about (any Value: a ValueObject for identity, or a number, text, array...) and the
// user info dictionary.

#include <string>

#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
  std::string name;
  Value object;
  Value userInfo;
};

}  // namespace platform
