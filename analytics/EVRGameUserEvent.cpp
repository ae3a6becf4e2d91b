/*
 * Writes "gid", "wod" and "lev", each only when its value is set.
 */
#include "analytics/EVRGameUserEvent.h"

void EVRGameUserEvent::encode(platform::Value& json) {
  if (uid_) json.set("gid", *uid_);
  if (world_) json.set("wod", *world_);
  if (level_) json.set("lev", *level_);
}
