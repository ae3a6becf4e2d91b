#pragma once
// THEmojiPackage: one emoji package as the emoji store lists it: id, name, description, the
// icon, preview and tab pictures, dates, kind (1 static, else animated), display size of its
// emoji, and where it stands on this device (0 not installed, 1 in the download manager's hands,
// 2 installed). The store grid and the detail screen share one object, so a status set by one is
// seen by the other. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class THEmojiPackage : public platform::ValueObject {
 public:
  enum Status : int32_t { kNotInstalled = 0, kDownloading = 1, kInstalled = 2 };
  static constexpr int32_t kStaticType = 1;
  static constexpr int32_t kDefaultEmojiSide = 140;

  std::string className() const override { return "THEmojiPackage"; }

  std::string identifier;
  float price = 0;
  std::optional<std::string> name;
  std::optional<std::string> packDescription;
  std::optional<std::string> iconUrl;
  std::optional<std::string> previewImageUrl;
  std::optional<std::string> tabButtonImageUrl;
  std::optional<std::string> tabButtonDisableImageUrl;
  std::optional<platform::Date> beginDate, endDate, publishDate;
  int32_t status = kNotInstalled;
  int32_t type = 0;
  int32_t width = kDefaultEmojiSide;
  int32_t height = kDefaultEmojiSide;
};
