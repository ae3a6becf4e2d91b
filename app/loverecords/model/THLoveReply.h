#pragma once
// THLoveReply: a reply to a comment on a love record.

#include <cstdint>
#include <string>

#include "platform/data/ManagedObject.h"
#include "platform/foundation/Date.h"

class THLoveComment;

class THLoveReply : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THLoveReply";

  TWYN_ATTRIBUTE(std::string, replyID, setReplyID)
  TWYN_ATTRIBUTE(std::string, contentInfo, setContentInfo)
  TWYN_ATTRIBUTE(platform::Date, date, setDate)
  TWYN_ATTRIBUTE(std::string, uin, setUin)
  TWYN_ATTRIBUTE(std::string, nickName, setNickName)
  TWYN_ATTRIBUTE(std::string, headUrl, setHeadUrl)
  TWYN_ATTRIBUTE(int32_t, ifSync, setIfSync)
  TWYN_TO_ONE(THLoveComment, comment, setComment)
};
