/*
 * Adds "ei" always, "ar" only for an array, "kv" only for a dictionary, and "du" only when
 * nonzero.
 */
#include "analytics/EVRCustomEvent.h"

void EVRCustomEvent::encode(platform::Value& json) {
  json.set("ei", eventID_);
  if (args_.isArray()) json.set("ar", args_);
  if (kvs_.isDictionary()) json.set("kv", kvs_);
  if (duration_ != 0) json.set("du", duration_);
}
