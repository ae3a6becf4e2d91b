#pragma once
// KynLoginKeys: the tickets and session keys of the current account, as the packet layer reads
// them from the login bridge: the B2 ticket and key (and the previous B2 key, kept to read replies
// that still use it), the ST ticket and key, and the A2 ticket. The login bridge installs where
// they come from; without a provider every value is absent.

#include <functional>
#include <optional>

#include "platform/foundation/Data.h"

class KynLoginKeys {
 public:
  using Provider = std::function<KynLoginKeys()>;

  std::optional<platform::Data> b2;
  std::optional<platform::Data> b2Key;
  std::optional<platform::Data> oldB2Key;
  std::optional<platform::Data> st;
  std::optional<platform::Data> stKey;
  std::optional<platform::Data> a2;

  // The values now (asks the provider each time). Thread-safe.
  static KynLoginKeys current();
  // nullptr removes the provider.
  static void setProvider(Provider provider);
};
