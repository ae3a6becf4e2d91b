#include "Brio/hxp/PUSHAPI.h"

#include <algorithm>

namespace PUSHAPI {

std::vector<STMsg> messagesToDispatch(const std::vector<STMsg>& messages, uint32_t lastPushTime) {
  std::vector<STMsg> kept;
  for (const STMsg& message : messages) {
    if (message.MsgTime > lastPushTime) kept.push_back(message);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const STMsg& a, const STMsg& b) { return a.MsgTime < b.MsgTime; });
  kept.erase(
      std::unique(kept.begin(), kept.end(), [](const STMsg& a, const STMsg& b) { return a.MsgTime == b.MsgTime; }),
      kept.end());
  std::erase_if(kept, [](const STMsg& message) { return message.Data.empty(); });
  return kept;
}

}  // namespace PUSHAPI
