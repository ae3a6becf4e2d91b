#pragma once
// THImageAttachment: a picture attachment decoded: the full-size and thumbnail addresses (the
// attachment's address followed by "800" and "200"), the pictures when the resource cache holds
// them, and the size the richval tells. The addresses are only keys of the resource cache here:
// nothing is downloaded and no local file is read.

#include <memory>
#include <optional>
#include <string>

#include "app/chat/model/THMessageAttachment.h"

class THFavoriteMessageAttachment;

namespace platform {
class Image;
}

class THImageAttachment : public THParsedAttachment {
 public:
  static constexpr const char* kFullSizeSuffix = "800";
  static constexpr const char* kThumbnailSuffix = "200";

  THImageAttachment() = default;
  // Decodes the attachment's url and paramString.
  explicit THImageAttachment(const THMessageAttachment& attachment);
  // A favourite's attachment, decoded the same way.
  explicit THImageAttachment(const THFavoriteMessageAttachment& attachment);
  THImageAttachment(const std::optional<std::string>& url, const std::optional<std::string>& paramString);

  std::optional<std::string> url;
  std::optional<std::string> thumbUrl;
  std::shared_ptr<platform::Image> image;
  std::shared_ptr<platform::Image> thumbImage;
  struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
  };
  Size size;

  bool acceptsImage() const override { return true; }
  void setImage(std::shared_ptr<platform::Image> picture) override { image = std::move(picture); }
};
