#pragma once
// THPlayTogetherInfoData: one entry of the play-together list in the couple's store, as the last
// list reply gave it. Types: 0 a native game, 1 an online web app, 2 an offline web app (a zip
// package), 3 an external app.

#include <cstdint>
#include <string>

#include "platform/data/ManagedObject.h"

class THPlayTogetherInfoData : public platform::ManagedObject {
 public:
  static constexpr const char* kEntityName = "THPlayTogetherInfoData";
  enum Type : int64_t { kNative = 0, kOnlineWeb = 1, kOfflineWeb = 2, kExternal = 3 };

  TWYN_ATTRIBUTE(int64_t, index, setIndex)
  TWYN_ATTRIBUTE(int64_t, type, setType)
  TWYN_ATTRIBUTE(std::string, playID, setPlayID)
  TWYN_ATTRIBUTE(std::string, name, setName)
  TWYN_ATTRIBUTE(std::string, iconUrl, setIconUrl)
  TWYN_ATTRIBUTE(std::string, updateInfo, setUpdateInfo)
  TWYN_ATTRIBUTE(int64_t, unreadNum, setUnreadNum)
  TWYN_ATTRIBUTE(std::string, localUpdateTs, setLocalUpdateTs)
  TWYN_ATTRIBUTE(std::string, launchUrl, setLaunchUrl)
  TWYN_ATTRIBUTE(std::string, param, setParam)
};
