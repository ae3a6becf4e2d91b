/*
 * Creates messages through make_shared and fills the thumbnail from a platform image.
 */
#include "share/PYMediaMessage.h"

#include "platform/graphics/Image.h"

std::shared_ptr<PYMediaMessage> PYMediaMessage::message() {
  return std::make_shared<PYMediaMessage>();
}

void PYMediaMessage::setThumbImage(const std::shared_ptr<const platform::Image>& image) {
  if (!image) return;
  // A failed encoding keeps the earlier thumbnail bytes.
  if (auto jpeg = image->jpegData(0.6)) thumbData_ = std::move(*jpeg);
}
