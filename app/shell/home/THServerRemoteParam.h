#pragma once
// THServerRemoteParam: the parameter of a remote-control order, read from its JSON text
// ({"date": <seconds since 1970>, "url": <text>}, both optional).
//
// The text comes from the server (a main-page answer or a push): texts longer than kMaxParamBytes
// give no parameter, and a url longer than kMaxUrlBytes is dropped.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

class THServerRemoteParam {
 public:
  static constexpr size_t kMaxParamBytes = 16 * 1024;
  static constexpr size_t kMaxUrlBytes = 2048;

  std::optional<std::string> url;
  std::optional<platform::Date> date;
  std::string sourceParam;

  // Nil for an absent text, a text that is not JSON, or JSON that is not an object.
  static std::shared_ptr<THServerRemoteParam> paramWithString(const std::optional<std::string>& text);
};
