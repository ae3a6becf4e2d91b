// Any reply body read as a favourites read reply (new favourites into the couple's store, a first
// page and a later page), as an add reply and as a removal reply, and as one favourite's entry:
// nothing crashes, at most the bounded number of favourites is made per reply, every favourite's
// attachment has a known kind, and the removal names only stored favourites.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/chat/THChatModule.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/favorites/THFavoriteMessageParser.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {
constexpr size_t kFavoriteParserFuzzMaxBytes = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / "fuzz_chat_favorite_parser";
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    THChatModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    return SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_1_2.sqlite");
  }();
  if (!ready || size > kFavoriteParserFuzzMaxBytes) return 0;
  auto json = platform::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  auto db = THFavoriteMessageDataBase::sharedDataBase();

  THFavorMessageServiceResponse first;
  db->deleteAllMessages();
  THFavoriteMessageParser::parseSourceDataToSyncResponse(*json, first);
  if (first.messages.size() > THFavoriteMessageParser::kMaxReplyEntries) __builtin_trap();
  for (const auto& m : first.messages) {
    if (auto a = m->attachment()) {
      if (a->type() < -1 || a->type() > 1) __builtin_trap();
      THImageAttachment picture(*a);
      THSoundAttachment clip(*a);
      (void)picture, (void)clip;
    }
  }
  // A later page against the store the first one filled: nothing it lists twice is added again.
  THFavorMessageServiceResponse later;
  THFavoriteMessageParser::parseSourceDataToSyncResponse(*json, later);
  for (const auto& m : later.messages) {
    if (m->identifier() && THFavoriteMessageParser::messageInArray(first.messages, *m->identifier())) __builtin_trap();
  }

  THFavorMessageServiceResponse added;
  added.messages = {db->newFavoriteMessage()};
  THFavoriteMessageParser::parseSourceDataToAddResponse(*json, added);

  THFavorMessageServiceResponse removed;
  THFavoriteMessageParser::parseSourceDataToRemoveResponse(*json, removed);
  if (removed.messagesNeedDelete) {
    const auto all = db->allFavoriteMessage();
    for (const auto& m : *removed.messagesNeedDelete) {
      if (std::find(all.begin(), all.end(), m) == all.end()) __builtin_trap();
    }
  }
  THFavoriteMessageParser::favoriteMessageWithSourceData(*json);

  db->deleteMessages(db->allFavoriteMessage());
  db->save();
  return 0;
}
