/*
 * Adds the account number from EVRConfig to the encoded event, when set.
 */
#include "analytics/EVRAdditionEvent.h"

#include "analytics/EVRConfig.h"

void EVRAdditionEvent::encode(platform::Value& json) {
  if (auto lumo = EVRConfig::getInstance().lumo()) json.set("lumo", *lumo);
}
