#pragma once
// THHomeInfo: the app's picture of the current couple, built from the main page: the user and the
// partner, the couple's key (the two uins joined by "_", "(null)" for a missing one), the home
// picture, the unread counters, the festival and visibility flags and the server's remote-control
// flags. Kept in memory only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/home/THUserInfo.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class THHomeInfo : public platform::ValueObject {
 public:
  std::string className() const override { return "THHomeInfo"; }

  std::shared_ptr<THUserInfo> userInfo;
  std::shared_ptr<THUserInfo> pairInfo;
  std::optional<std::string> houseKey;
  std::optional<std::string> photoUrl;
  bool festivalRemindEnable = false;
  bool appauthflag = false;
  int32_t unreadSharedFeedsNum = 0;
  int32_t unreadMessageNum = 0;
  int32_t unreadGameMsgNum = 0;
  int32_t controlFlags = 0;
  std::optional<std::string> controlParam;
  // The couple's love score (kept by the house services), not filled from the main page.
  std::shared_ptr<platform::ValueObject> score;
  // Kept for the anniversary screens; not filled from the main page.
  platform::Value anniversaries;
  std::optional<platform::Date> loveDate;

  std::string description() const;
};
