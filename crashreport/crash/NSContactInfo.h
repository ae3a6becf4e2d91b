/*
 * Six optional contact texts, each starting as "unknown", so a record that never sets them still
 * puts that word into the wire model.
 */
#pragma once
// NSContactInfo: the contact facts of a crash record.

#include <optional>
#include <string>

#include "crashreport/protocol/ContactInfo.h"
#include "platform/foundation/Data.h"

class NSContactInfo {
 public:
  void createUVOModel(exceptionupload::ContactInfo& model) const;
  void initWithUVOModel(const exceptionupload::ContactInfo& model);
  platform::Data encode() const;
  bool decode(platform::ByteView bytes);

  std::optional<std::string> all = std::string("unknown");
  std::optional<std::string> tel = std::string("unknown");
  std::optional<std::string> xua = std::string("unknown");
  std::optional<std::string> email = std::string("unknown");
  std::optional<std::string> comment = std::string("unknown");
  std::optional<std::string> other = std::string("unknown");
};
