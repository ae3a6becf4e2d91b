#include "Brio/hxp/PUSHAPI.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace PUSHAPI {

std::vector<STMsg> messagesToDispatch(const std::vector<STMsg>& messages, uint32_t lastPushTime) {
  std::vector<STMsg> kept;
  for (const STMsg& message : messages) {
    if (message.MsgTime > lastPushTime && !message.Data.empty()) kept.push_back(message);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const STMsg& a, const STMsg& b) { return a.MsgTime < b.MsgTime; });
  // MsgTime is whole seconds and a message carries no id, so two genuine messages of one second
  // (a chat message and a love-record push) have the same time: both are handed on. Only a message
  // whose bytes equal one already kept in its second is dropped; handing it on again would change
  // nothing for its receiver.
  std::vector<bool> repeat(kept.size(), false);
  std::unordered_set<std::string_view> second;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0 && kept[i].MsgTime != kept[i - 1].MsgTime) second.clear();
    repeat[i] = !second.emplace(kept[i].Data.data(), kept[i].Data.size()).second;
  }
  std::vector<STMsg> dispatched;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (!repeat[i]) dispatched.push_back(std::move(kept[i]));
  }
  return dispatched;
}

}  // namespace PUSHAPI
