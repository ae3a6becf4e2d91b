// The chat CGIs: send a message ("msg") to the partner, and read the couple's messages after
// "lastid".

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/Clock.h"

namespace {

using platform::Value;

CgiReply sendMessage(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  auto text = request.param("msg");
  if (!text || text->empty()) return CgiReply::error(CgiBackend::kCodeBadRequest, "empty message");
  CgiCoupleWorld::Message m{world.nextId++, request.uin, *text, static_cast<int64_t>(platform::Clock::wallTime())};
  couple->messages.push_back(m);
  if (couple->messages.size() > CgiCoupleWorld::kMaxEntries) couple->messages.erase(couple->messages.begin());
  Value fields = Value::emptyDictionary();
  fields.set("msgid", static_cast<int64_t>(m.id));
  fields.set("time", m.time);
  return CgiReply::ok(fields);
}

CgiReply getMessages(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  uint64_t after = 0;
  if (auto last = request.param("lastid")) after = std::strtoull(last->c_str(), nullptr, 10);
  Value list = Value::emptyArray();
  for (const auto& m : couple->messages) {
    if (m.id <= after) continue;
    Value item = Value::emptyDictionary();
    item.set("msgid", static_cast<int64_t>(m.id));
    item.set("from", std::to_string(m.from));
    item.set("msg", m.text);
    item.set("time", m.time);
    list.push(item);
  }
  Value fields = Value::emptyDictionary();
  fields.set("list", list);
  return CgiReply::ok(fields);
}

}  // namespace

void addChatHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_chat_sendmsg", sendMessage);
  backend.setHandler("twyn_chat_getmsg", getMessages);
}
