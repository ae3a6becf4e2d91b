/*
 * Decodes one configuration from a reply entry and writes back only its version.
 */
#include "analytics/EVRDataConfig.h"

#include "analytics/EVRLog.h"
#include "platform/foundation/Json.h"

namespace {

// Names a value's kind for log lines; booleans are reported as "number".
std::string kindName(const platform::Value& v) {
  switch (v.type()) {
    case platform::Value::Type::Null:
      return "null";
    case platform::Value::Type::Bool:
    case platform::Value::Type::Number:
      return "number";
    case platform::Value::Type::String:
      return "string";
    case platform::Value::Type::Array:
      return "array";
    case platform::Value::Type::Dictionary:
      return "dictionary";
    default:
      return "object";
  }
}

}  // namespace

bool EVRDataConfig::decode(const platform::Value& dictionary) {
  if (!dictionary.isDictionary()) return false;
  const platform::Value* c = dictionary.find("c");
  const platform::Value* v = dictionary.find("v");
  const platform::Value* m = dictionary.find("m");
  // All three keys must be present before any kind is checked.
  if (!c || !v || !m) return false;
  if (!c->isDictionary()) {
    EVR_LOG_ERROR("Not NSDictionary for decoded config content:{}", kindName(*c));
    return false;
  }
  if (!v->isNumber()) {
    EVR_LOG_ERROR("Not NSDictionary for decoded config version:{}", kindName(*v));
    return false;
  }
  if (!m->isString()) {
    EVR_LOG_ERROR("Not NSDictionary for decoded config md5:{}", kindName(*m));
    return false;
  }
  // The content object is turned back into JSON text. Members change only after every check and
  // this write succeed, so a failed decode leaves the object as it was.
  auto text = platform::Json::write(*c);
  if (!text) return false;
  md5_ = m->string();
  content_ = *text;
  // Cut to 32 bits modulo 2^32, e.g. 4294967297 becomes 1.
  version_ = static_cast<uint32_t>(v->int64Value());
  return true;
}

// Only the version goes out; content and digest stay local.
void EVRDataConfig::encodeWithNoContent(platform::Value* dictionary) const {
  if (!dictionary || !dictionary->isDictionary()) return;
  dictionary->set("v", version_);
}
