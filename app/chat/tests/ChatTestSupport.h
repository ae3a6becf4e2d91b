#pragma once
// The chat tests' store: the couple's store file of 10001 and 10002 with the chat's entities, and
// small makers of stored messages and reply entries.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "app/chat/THChatModule.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/Value.h"

namespace chattest {

inline void installChatStore() {
  SNSCoreData::resetForTesting();
  THChatModule::install();
  SNSCoreData::setDataModelName(SNSCoreData::kAppModelName);
  ASSERT_TRUE(SNSCoreData::sharedCoreData()->setSQLiteFileName("Twynhome_10001_10002.sqlite"));
  ASSERT_NE(SNSCoreData::sharedCoreData()->context(), nullptr);
}

// 10001 logged in, paired with 10002, with the couple's house key.
inline void logInCouple() {
  THAccount::setSource({[] { return true; }, [] { return std::optional<std::string>("10001"); }});
  auto home = std::make_shared<THHomeInfo>();
  home->userInfo = std::make_shared<THUserInfo>();
  home->userInfo->setUin("10001");
  home->pairInfo = std::make_shared<THUserInfo>();
  home->pairInfo->setUin("10002");
  home->houseKey = "10001_10002";
  THDataCenter::defaultDataCenter()->saveDataModel(home, THDataCenter::kHomeDataModelKey);
}

// A stored message at `seconds` since 1970.
inline std::shared_ptr<THMessage> storedMessage(double seconds, const std::string& id = "",
                                                const std::string& clientId = "", int32_t state = 2) {
  auto m = THMessageDataBase::sharedDataBase()->newMessage();
  m->setDate(platform::Date(seconds));
  m->setType(kTHMessageTypeNormal);
  m->setState(state);
  m->setContent("m" + std::to_string(static_cast<int64_t>(seconds)));
  if (!id.empty()) m->setIdentifier(id);
  m->setClientIdentifier(clientId);
  return m;
}

// One reply entry as the server writes it.
inline platform::Value entry(const std::string& id, double time, const std::string& content,
                             std::optional<std::string> localid = std::nullopt, std::string richval = "",
                             int32_t type = 1, const std::string& uin = "10002") {
  platform::Value e = platform::Value::emptyDictionary();
  e.set("id", id);
  e.set("time", time);
  e.set("content", content);
  e.set("type", type);
  e.set("uin", uin);
  if (localid) e.set("localid", *localid);
  e.set("richval", richval);
  return e;
}

}  // namespace chattest
