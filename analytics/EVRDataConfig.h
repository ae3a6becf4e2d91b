#pragma once
// EVRDataConfig: one online configuration from the server (type 1 SDK, type 2 app), its content as
// JSON text, the server's digest text (kept, never checked) and its version.

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

class EVRDataConfig {
 public:
  uint32_t type() const { return type_; }
  void setType(uint32_t v) { type_ = v; }
  const std::string& content() const { return content_; }
  void setContent(std::string v) { content_ = std::move(v); }
  const std::string& md5() const { return md5_; }
  void setMd5(std::string v) { md5_ = std::move(v); }
  uint32_t version() const { return version_; }
  void setVersion(uint32_t v) { version_ = v; }

  // Reads "c" (an object), "v" (a number) and "m" (a text); false when one is missing or of
  // another kind.
  bool decode(const platform::Value& dictionary);
  // Writes "v" = version into the dictionary (nothing when it is not a dictionary).
  void encodeWithNoContent(platform::Value* dictionary) const;

 private:
  uint32_t type_ = 0;
  std::string content_;
  std::string md5_;
  uint32_t version_ = 0;
};
