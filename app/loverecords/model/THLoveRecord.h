#pragma once
// THLoveRecord: one entry of the couple's timeline: the server's id (none until the server took
// the record) and the composing client's id, the text, the time, the author, visibility (1 public,
// 0 private), the composed kind (0 diary, 1 photos), the comment count and the sync flags, with
// its comments and pictures (both go with the record when it is deleted).

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/loverecords/model/THLoveComment.h"
#include "app/loverecords/model/THRecordImageInfoData.h"
#include "platform/data/ManagedObject.h"
#include "platform/foundation/Date.h"

class THLoveRecord : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THLoveRecord";
  // getRecordType()
  static constexpr int32_t kKindText = 0;
  static constexpr int32_t kKindPictures = 1;
  static constexpr int32_t kKindTextAndPictures = 2;

  TWYN_ATTRIBUTE(std::string, recordID, setRecordID)
  TWYN_ATTRIBUTE(std::string, localId, setLocalId)
  TWYN_ATTRIBUTE(std::string, contentInfo, setContentInfo)
  TWYN_ATTRIBUTE(platform::Date, date, setDate)
  TWYN_ATTRIBUTE(std::string, uin, setUin)
  TWYN_ATTRIBUTE(std::string, nickName, setNickName)
  TWYN_ATTRIBUTE(std::string, headUrl, setHeadUrl)
  TWYN_ATTRIBUTE(int32_t, priv, setPriv)
  TWYN_ATTRIBUTE(int32_t, type, setType)
  TWYN_ATTRIBUTE(int64_t, commentNum, setCommentNum)
  TWYN_ATTRIBUTE(int32_t, ifSync, setIfSync)
  TWYN_ATTRIBUTE(int32_t, ifUploadFailed, setIfUploadFailed)
  TWYN_ATTRIBUTE(int32_t, ifLocalRecord, setIfLocalRecord)
  TWYN_TO_MANY(THLoveComment, comments, addCommentsObject, removeCommentsObject)
  TWYN_TO_MANY(THRecordImageInfoData, contentImages, addContentImagesObject, removeContentImagesObject)

  // 2 text and at least one picture, 1 no text (pictures only), 0 text only.
  int32_t getRecordType() const;

  // The record cell's laid-out text, kept with the record between layouts (never stored); reset
  // to empty to have the next layout build it again.
  std::any despTextViewComponents;
  std::any textViewComponents;
};
