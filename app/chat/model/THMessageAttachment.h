#pragma once
// THMessageAttachment: a message's picture, voice clip or big emoji: where its bytes are found
// (`url`), its kind (0 picture, 1 voice, 2 big emoji, -1 a kind this client does not know) and
// its "richval" text as sent or received. The bytes in memory, the composer's extras and the
// decoded form are kept on the object only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/data/ManagedObject.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class THMessage;

namespace platform {
class Image;
}

enum THMessageAttachmentKind : int32_t {
  kTHAttachmentNone = -1,
  kTHAttachmentPicture = 0,
  kTHAttachmentVoice = 1,
  kTHAttachmentBigEmoji = 2,
};

// The decoded form of an attachment (a picture, a voice clip, a big emoji). Setting an
// attachment's bytes feeds it a picture when it takes one, else the bytes when it takes them.
class THParsedAttachment {
 public:
  virtual ~THParsedAttachment() = default;
  virtual bool acceptsImage() const { return false; }
  virtual void setImage(std::shared_ptr<platform::Image> image) { (void)image; }
  virtual bool acceptsData() const { return false; }
  virtual void setData(std::optional<platform::Data> data) { (void)data; }
};

class THMessageAttachment : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THMessageAttachment";

  TWYN_ATTRIBUTE(std::string, url, setUrl)
  TWYN_ATTRIBUTE(int32_t, attachmentType, setAttachmentType)
  TWYN_ATTRIBUTE(std::string, paramString, setParamString)
  TWYN_TO_ONE(THMessage, message, setMessage)

  int32_t type() const { return attachmentType().value_or(kTHAttachmentNone); }
  void setType(int32_t v) { setAttachmentType(v); }
  // The owning message's date; nothing without a message.
  std::optional<platform::Date> date() const;

  // Kept in memory only.
  const std::optional<platform::Data>& data() const { return data_; }
  // Stores the bytes and feeds the decoded form (a picture decoded from them, or the bytes).
  void setData(std::optional<platform::Data> data);
  int32_t index = 0;
  platform::Value extInfo;
  std::shared_ptr<THParsedAttachment> parsedAttachment;
  // Drops the bytes and the decoded form.
  void releaseData();

 private:
  std::optional<platform::Data> data_;
};
