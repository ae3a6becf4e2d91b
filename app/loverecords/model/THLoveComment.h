#pragma once
// THLoveComment: a comment on a love record, with its replies (which go with it when it is
// deleted).

#include <cstdint>
#include <string>

#include "app/loverecords/model/THLoveReply.h"
#include "platform/data/ManagedObject.h"
#include "platform/foundation/Date.h"

class THLoveRecord;

class THLoveComment : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THLoveComment";

  TWYN_ATTRIBUTE(std::string, commentID, setCommentID)
  TWYN_ATTRIBUTE(std::string, contentInfo, setContentInfo)
  TWYN_ATTRIBUTE(platform::Date, date, setDate)
  TWYN_ATTRIBUTE(std::string, uin, setUin)
  TWYN_ATTRIBUTE(std::string, nickName, setNickName)
  TWYN_ATTRIBUTE(std::string, headUrl, setHeadUrl)
  TWYN_ATTRIBUTE(int32_t, ifSync, setIfSync)
  TWYN_ATTRIBUTE(int32_t, priv, setPriv)
  TWYN_ATTRIBUTE(int32_t, replyNum, setReplyNum)
  TWYN_TO_ONE(THLoveRecord, record, setRecord)
  TWYN_TO_MANY(THLoveReply, replys, addReplysObject, removeReplysObject)
};
