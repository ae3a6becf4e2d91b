#pragma once
// THFavoriteMessageAttachment: the picture or voice of a favourite: the file's address, the whole
// "richval" text it came with (picture size, voice length and clip id are read from it) and its
// kind (0 picture, 1 voice, -1 another kind).

#include <cstdint>
#include <string>

#include "platform/data/ManagedObject.h"

class THFavoriteMessage;

class THFavoriteMessageAttachment : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THFavoriteMessageAttachment";

  TWYN_ATTRIBUTE(std::string, url, setUrl)
  TWYN_ATTRIBUTE(std::string, paramString, setParamString)
  TWYN_ATTRIBUTE(int32_t, attachmentType, setAttachmentType)
  TWYN_TO_ONE(THFavoriteMessage, message, setMessage)

  int32_t type() const { return attachmentType().value_or(-1); }
};
