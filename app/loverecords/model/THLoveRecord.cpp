#include "app/loverecords/model/THLoveRecord.h"

int32_t THLoveRecord::getRecordType() const {
  const bool hasText = !contentInfo().value_or("").empty();
  if (!hasText) return kKindPictures;
  return contentImages().empty() ? kKindText : kKindTextAndPictures;
}
