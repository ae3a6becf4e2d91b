#pragma once
// THRecordImageInfoData: one picture of a love record: the uploaded picture's base URL (viewers
// append "200" or "800"), the local file while it is not uploaded, its pixel size, its place in
// the record, its kind (1 photo, 2 big emoji; emojiType 2 an animated emoji), the shared album's
// ids of the uploaded photo, and whether the server has deleted it (then shown as a placeholder).

#include <cstdint>
#include <string>

#include "platform/data/ManagedObject.h"

class THLoveRecord;

class THRecordImageInfoData : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THRecordImageInfoData";
  static constexpr int32_t kImageTypePhoto = 1;
  static constexpr int32_t kImageTypeEmoji = 2;
  static constexpr int32_t kEmojiTypeStill = 1;
  static constexpr int32_t kEmojiTypeGif = 2;

  TWYN_ATTRIBUTE(std::string, imageUrl, setImageUrl)
  TWYN_ATTRIBUTE(std::string, imageLocalUrl, setImageLocalUrl)
  TWYN_ATTRIBUTE(int32_t, imageWidth, setImageWidth)
  TWYN_ATTRIBUTE(int32_t, imageHeight, setImageHeight)
  TWYN_ATTRIBUTE(int64_t, imageIndex, setImageIndex)
  TWYN_ATTRIBUTE(int32_t, imageType, setImageType)
  TWYN_ATTRIBUTE(int32_t, emojiType, setEmojiType)
  TWYN_ATTRIBUTE(std::string, albumID, setAlbumID)
  TWYN_ATTRIBUTE(std::string, imageID, setImageID)
  TWYN_ATTRIBUTE(int32_t, isInvalid, setIsInvalid)
  TWYN_TO_ONE(THLoveRecord, loveRecord, setLoveRecord)
};
