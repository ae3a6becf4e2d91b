#pragma once
// The cell tests' couple: 10001 (the user, of the sex given) paired with 10002, the chat store,
// and makers of message rows of every kind.

#include <memory>
#include <optional>
#include <string>

#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/tests/ChatTestSupport.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/ui/TableView.h"

namespace celltest {

inline void setUpCouple(int32_t ownerSex) {
  // The chat's pictures come from the source tree's bundle wherever the tests run.
  platform::GraphicsSettings::setBundleDirectory(TWYN_RESOURCES_DIR);
  chattest::installChatStore();
  chattest::logInCouple();
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  home->userInfo->setSex(ownerSex);
  home->pairInfo->setSex(ownerSex == 1 ? 2 : 1);
}

inline std::shared_ptr<THMessage> message(int32_t type, const std::string& uin, int32_t state = 2,
                                          std::optional<int32_t> attachmentType = std::nullopt,
                                          const std::string& content = "hi", const std::string& url = "",
                                          const std::string& richval = "") {
  auto m = THMessageDataBase::sharedDataBase()->newMessage();
  m->setDate(platform::Date(1700000000));
  m->setType(type);
  m->setState(state);
  m->setUin(uin);
  m->setContent(content);
  if (attachmentType) {
    auto a = THMessageDataBase::sharedDataBase()->newAttachment();
    a->setType(*attachmentType);
    if (!url.empty()) a->setUrl(url);
    if (!richval.empty()) a->setParamString(richval);
    m->setAttachment(a);
  }
  return m;
}

}  // namespace celltest
