#pragma once
// THFavoriteMessage: one favourite of the couple as the couple's store keeps it: the server's id
// (`identifier`, the key against the server's list; `clientIdentifier` equals it for favourites
// read from the server), the chat kind of the favoured message, its text, its writer, when it was
// written and favoured, the local state (1: removed here and waiting for the server to confirm)
// and the optional picture or voice. The plain members live on the object in memory only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/ManagedObject.h"
#include "platform/foundation/Date.h"

class THFavoriteMessageAttachment;
class SNSTextViewComponent;

class THFavoriteMessage : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THFavoriteMessage";
  // Removed by the user and waiting for the server's confirmation.
  static constexpr int32_t kStateRemoved = 1;

  TWYN_ATTRIBUTE(std::string, identifier, setIdentifier)
  TWYN_ATTRIBUTE(std::string, clientIdentifier, setClientIdentifier)
  TWYN_ATTRIBUTE(int64_t, messageType, setMessageType)
  TWYN_ATTRIBUTE(std::string, content, setContent)
  TWYN_ATTRIBUTE(std::string, uin, setUin)
  TWYN_ATTRIBUTE(platform::Date, date, setDate)
  TWYN_ATTRIBUTE(platform::Date, favorDate, setFavorDate)
  TWYN_ATTRIBUTE(uint32_t, messageState, setMessageState)
  TWYN_TO_ONE(THFavoriteMessageAttachment, attachment, setAttachment)

  int32_t type() const { return static_cast<int32_t>(messageType().value_or(0)); }
  void setType(int32_t v) { setMessageType(v); }
  int32_t state() const { return static_cast<int32_t>(messageState().value_or(0)); }
  void setState(int32_t v) { setMessageState(static_cast<uint32_t>(v)); }
  // -1 without an attachment, else the attachment's kind.
  int32_t attachmentType() const;
  bool isRemoved() const { return state() == kStateRemoved; }

  // Kept in memory only.
  struct ContentSize {
    float width = 0, height = 0;
    bool operator==(const ContentSize&) const = default;
  };
  bool needDelete = false;
  bool isPlaying = false;
  std::vector<std::shared_ptr<SNSTextViewComponent>> textViewComponents;
  bool hasTextViewComponents = false;
  ContentSize contentSize;
};
