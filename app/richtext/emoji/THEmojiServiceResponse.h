#pragma once
// THEmojiServiceResponse: the emoji store service's answer: code and message, the listed packages
// (list requests) or the archive URL of an obtained package (obtain requests); its sourceData is
// the whole reply, the install configuration of an obtained package.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/richtext/emoji/THEmojiCollectionData.h"
#include "app/richtext/emoji/THEmojiPackage.h"

class THEmojiServiceResponse : public THBaseServiceResponse {
 public:
  std::optional<std::vector<std::shared_ptr<THEmojiPackage>>> emojiPackages;
  std::optional<std::string> downloadUrl;
  std::shared_ptr<THEmojiCollectionData> collectionData;  // never filled
};
