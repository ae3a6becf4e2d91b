/*
 * Decides whose a message is by comparing its sender uin with the logged-in account's uin, and
 * reads the owner's sex from the data center.
 */
#include "app/chat/cells/THMessageSide.h"

#include "app/chat/model/THMessage.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"

bool THMessageSide::isOwnUin(const std::optional<std::string>& senderUin) {
  // An absent or empty sender never counts as own.
  if (!senderUin || senderUin->empty()) return false;
  const auto me = THAccount::uin();
  return me && *me == *senderUin;
}

bool THMessageSide::isOwnMessage(const THMessage& message) { return isOwnUin(message.uin()); }

int32_t THMessageSide::ownerSex() {
  auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
  return owner ? owner->sex() : 0;
}
