/*
 * Reaches the owning message's date and keeps an attachment's in-memory bytes in step with its
 * decoded form.
 */
#include "app/chat/model/THMessageAttachment.h"

#include "app/chat/model/THMessage.h"
#include "app/chat/parser/THPictureBounds.h"
#include "platform/graphics/Image.h"

std::optional<platform::Date> THMessageAttachment::date() const {
  auto owner = message();
  return owner ? owner->date() : std::nullopt;
}

void THMessageAttachment::setData(std::optional<platform::Data> data) {
  data_ = std::move(data);
  if (!parsedAttachment) return;
  if (parsedAttachment->acceptsImage()) {
    // A decoded form that takes pictures gets the bytes decoded as a picture, or null once the
    // bytes are cleared; it never also gets the raw bytes.
    parsedAttachment->setImage(data_ ? THPictureBounds::imageWithData(*data_) : nullptr);
  } else if (parsedAttachment->acceptsData()) {
    parsedAttachment->setData(data_);
  }
}

void THMessageAttachment::releaseData() {
  data_.reset();
  parsedAttachment.reset();
}
