#pragma once
// THMessage: one chat message of the couple as stored in the couple's store: the server's send
// time, the kind (1 normal: text, picture or voice, told apart by the attachment; 2 interact or
// system; 4 poke; 5 quick reply; 7 big emoji), the server's and the client's ids, the state (1
// sending, 2 sent or received, 3 failed), the played flag of a voice message, the text in wire
// form, the sender and the optional attachment. The plain members are kept on the object in
// memory only (the store hands back this same object for the row while someone holds it).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/ManagedObject.h"
#include "platform/foundation/Date.h"

class THMessageAttachment;
class SNSTextViewComponent;

enum THMessageKind : int32_t {
  kTHMessageTypeNormal = 1,
  kTHMessageTypeInteract = 2,
  kTHMessageTypePoke = 4,
  kTHMessageTypeQuickReply = 5,
  kTHMessageTypeBigEmoji = 7,
};

enum THMessageStateKind : int32_t {
  kTHMessageStateSending = 1,
  kTHMessageStateSent = 2,
  kTHMessageStateFailed = 3,
};

class THMessage : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THMessage";

  TWYN_ATTRIBUTE(platform::Date, date, setDate)
  TWYN_ATTRIBUTE(uint32_t, messageType, setMessageType)
  TWYN_ATTRIBUTE(std::string, identifier, setIdentifier)
  TWYN_ATTRIBUTE(std::string, clientIdentifier, setClientIdentifier)
  TWYN_ATTRIBUTE(uint32_t, stateType, setStateType)
  TWYN_ATTRIBUTE(bool, hasReadFlag, setHasReadFlag)
  TWYN_ATTRIBUTE(std::string, content, setContent)
  TWYN_ATTRIBUTE(std::string, uin, setUin)
  TWYN_TO_ONE(THMessageAttachment, attachment, setAttachment)

  // The kind and the state as ints, written as unsigned numbers; 0 when unset.
  int32_t type() const { return static_cast<int32_t>(messageType().value_or(0)); }
  void setType(int32_t v) { setMessageType(static_cast<uint32_t>(v)); }
  int32_t state() const { return static_cast<int32_t>(stateType().value_or(0)); }
  void setState(int32_t v) { setStateType(static_cast<uint32_t>(v)); }
  // -1 without an attachment, else the attachment's type.
  int32_t attachmentType() const;

  // Kept in memory only.
  struct ContentSize {
    float width = 0, height = 0;
    bool operator==(const ContentSize&) const = default;
  };
  ContentSize contentSize;
  std::vector<std::shared_ptr<SNSTextViewComponent>> textViewComponents;
  bool isOwnerMessage = false;
  bool isPlaying = false;
};
