// Any reply body read as a get-message reply (new messages into the couple's store), as a send
// reply and as a delete reply, and any text read as the richval of a picture, a voice clip and a
// big emoji: nothing crashes, at most the bounded number of messages is made per reply, and every
// made message has its id, its date and its client id.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/chat/THChatModule.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THEmojiAttachment.h"
#include "app/chat/parser/THImageAttachment.h"
#include "app/chat/parser/THMessageListParser.h"
#include "app/chat/parser/THMessageParser.h"
#include "app/chat/parser/THSoundAttachment.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {
constexpr size_t kMessageParserFuzzMaxBytes = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    auto root = std::filesystem::temp_directory_path() / "fuzz_chat_message_parser";
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root.string());
    platform::setLogLevel(platform::LogLevel::Error);
    THChatModule::install();
    SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
    return SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_1_2.sqlite");
  }();
  if (!ready || size > kMessageParserFuzzMaxBytes) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The text as an attachment's richval.
  THImageAttachment picture(std::string("http://img.example/p"), text);
  THSoundAttachment clip(std::string("voice"), text);
  THEmojiAttachment emoji(std::string("http://emoji.example/e"), text);
  (void)picture, (void)clip, (void)emoji;

  auto json = platform::Json::parse(std::string_view(text));
  if (!json) return 0;
  auto db = THMessageDataBase::sharedDataBase();
  THMessageServiceResponse read;
  THMessageParser::parseSourceDataToReadMessageResponse(*json, read);
  if (read.messages.size() > THMessageParser::kMaxReplyMessages) __builtin_trap();
  for (const auto& m : read.messages) {
    if (!m->identifier() || !m->date() || !m->clientIdentifier()) __builtin_trap();
    if (auto a = m->attachment()) {
      THImageAttachment p(*a);
      THSoundAttachment s(*a);
      THEmojiAttachment e(*a);
    }
  }
  THMessageListParser::messageListWithMessages(read.messages);

  THMessageServiceResponse send;
  send.messages = {db->newMessage()};
  THMessageParser::parseSourceDataToSendResponse(*json, send);
  THMessageServiceResponse del;
  THMessageParser::parseSourceDataToDeleteResponse(*json, del);

  if (auto all = db->allMessages()) {
    for (const auto& m : *all) db->deleteMessage(m);
  }
  db->save();
  return 0;
}
