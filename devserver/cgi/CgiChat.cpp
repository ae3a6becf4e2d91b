// The chat CGIs over the couple's message log: "twyn_chat_sendmsg" (POST under "twyn.cgireq.chat":
// a message to the partner, the same "localid" from the same sender kept once, the partner told by
// push 10 with the unread counts), "twyn_chat_getmsg" (cmd "6": the messages from "tsbegin" to
// "tsend", oldest first, at most "num" but never ending inside a second, with "newnextts" where
// the next sync starts; cmd "1": the newest "num" before "ts", oldest first, never starting inside
// a second) and "twyn_whisper_del" (one message by "delid"). Each account's unread count grows
// with the partner's messages and is cleared by its own sync. Scripted refusals of the next sends
// come from the world.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "devserver/cgi/CgiBackend.h"
#include "platform/foundation/Clock.h"

namespace {

using platform::Value;

constexpr const char* kChatCommand = "twyn.cgireq.chat";
constexpr size_t kChatMaxContentBytes = 8 * 1024;
constexpr size_t kChatMaxRichvalBytes = 16 * 1024;
constexpr size_t kChatMaxIdBytes = 128;
constexpr int64_t kChatMaxPage = 50;
constexpr int32_t kChatPushType = 10;

// A whole decimal number of the parameter (seconds, counts), bounded; nothing when missing or not one.
std::optional<int64_t> chatNumber(const CgiRequest& request, const char* name) {
  auto text = request.param(name);
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  size_t at = (*text)[0] == '-' ? 1 : 0;
  if (at == text->size()) return std::nullopt;
  for (size_t i = at; i < text->size(); ++i) {
    if ((*text)[i] < '0' || (*text)[i] > '9') return std::nullopt;
  }
  return std::strtoll(text->c_str(), nullptr, 10);
}

Value chatEntry(const CgiCoupleWorld::Message& m) {
  Value item = Value::emptyDictionary();
  item.set("id", std::to_string(m.id));
  if (!m.localId.empty()) item.set("localid", m.localId);
  item.set("type", m.type);
  item.set("time", m.time);
  item.set("content", m.text);
  item.set("uin", std::to_string(m.from));
  item.set("richval", m.richval);
  return item;
}

bool chatIsOwnCommand(const CgiRequest& request) {
  // Requests made from the server's side carry no network command, or the control channel's.
  return request.command.empty() || request.command == "control" || request.command == kChatCommand;
}

CgiReply chatSend(const CgiRequest& request, CgiCoupleWorld& world) {
  if (!chatIsOwnCommand(request) || request.method != "POST") {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "send is a POST under twyn.cgireq.chat");
  }
  CgiCoupleWorld::User* me = world.user(request.uin);
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!me || !couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  if (auto to = request.param("luin"); to && !to->empty() && *to != std::to_string(me->partner)) {
    return CgiReply::error(CgiBackend::kCodeForbidden, "luin is not your partner");
  }
  const std::string content = request.param("content").value_or("");
  const std::string richval = request.param("richval").value_or("");
  const std::string localId = request.param("localid").value_or("");
  if (content.size() > kChatMaxContentBytes || richval.size() > kChatMaxRichvalBytes ||
      localId.size() > kChatMaxIdBytes) {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "message too large");
  }
  if (content.empty() && richval.empty()) return CgiReply::error(CgiBackend::kCodeBadRequest, "empty message");
  const auto type = chatNumber(request, "type").value_or(1);
  if (type < 0 || type > 1000) return CgiReply::error(CgiBackend::kCodeBadRequest, "bad type");
  if (world.chatRefusalsNext > 0) {
    --world.chatRefusalsNext;
    return CgiReply::error(world.chatRefusalCode, "message refused");
  }
  const CgiCoupleWorld::Message* sent = nullptr;
  if (!localId.empty()) {
    for (const auto& m : couple->messages) {
      if (m.from == request.uin && m.localId == localId) sent = &m;
    }
  }
  if (!sent) {
    CgiCoupleWorld::Message m;
    m.id = world.nextId++;
    m.from = request.uin;
    m.text = content;
    m.time = static_cast<int64_t>(platform::Clock::wallTime());
    m.localId = localId;
    m.type = static_cast<int32_t>(type);
    m.richval = richval;
    couple->messages.push_back(std::move(m));
    if (couple->messages.size() > CgiCoupleWorld::kMaxEntries) couple->messages.erase(couple->messages.begin());
    sent = &couple->messages.back();
    ++couple->exp;
    const int64_t unread = ++couple->unreadMessages[me->partner];
    Value counts = Value::emptyDictionary();
    counts.set("whisper", unread);
    counts.set("share", 0);
    counts.set("game", world.playTogether.unreadTotal(me->partner));
    Value data = Value::emptyDictionary();
    data.set("unread", counts);
    world.outbox.push_back({me->partner, kChatPushType, me->nick + "给你发来一条消息", data});
  }
  Value data = Value::emptyDictionary();
  data.set("id", std::to_string(sent->id));
  data.set("time", sent->time);
  Value detail = Value::emptyDictionary();
  detail.set("basicExp", 0);
  detail.set("loginexp", 0);
  detail.set("opExp", couple->exp);
  detail.set("totalExp", couple->exp);
  Value fields = Value::emptyDictionary();
  fields.set("data", data);
  fields.set("exp", couple->exp);
  fields.set("expDetail", detail);
  return CgiReply::ok(fields);
}

CgiReply chatGet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const std::string cmd = request.param("cmd").value_or("");
  const int64_t num = std::clamp<int64_t>(chatNumber(request, "num").value_or(kChatMaxPage), 1, kChatMaxPage);
  Value list = Value::emptyArray();
  Value fields = Value::emptyDictionary();
  if (cmd == "6") {
    const auto begin = chatNumber(request, "tsbegin");
    const auto end = chatNumber(request, "tsend");
    if (!begin || !end) return CgiReply::error(CgiBackend::kCodeBadRequest, "tsbegin and tsend are seconds");
    std::vector<const CgiCoupleWorld::Message*> window;
    for (const auto& m : couple->messages) {
      if (m.time >= *begin && m.time <= *end) window.push_back(&m);
    }
    std::stable_sort(window.begin(), window.end(), [](const auto* a, const auto* b) { return a->time < b->time; });
    // Times are whole seconds and "tsbegin" is inclusive, so a window never ends inside a second
    // it leaves unfinished: the rest of its last second comes with it (beyond "num"; the log's own
    // bound caps it) and, when later messages wait, the next sync starts at the next second. A
    // window that reaches the last message starts the next sync at that message's second again,
    // so that messages still to come in that second are found.
    size_t taken = std::min(window.size(), static_cast<size_t>(num));
    int64_t next = *end;
    if (taken > 0) {
      const int64_t last = window[taken - 1]->time;
      while (taken < window.size() && window[taken]->time == last) ++taken;
      next = taken < window.size() ? last + 1 : last;
    }
    for (size_t i = 0; i < taken; ++i) list.push(chatEntry(*window[i]));
    couple->unreadMessages[request.uin] = 0;
    fields.set("total", static_cast<int64_t>(window.size()));
    fields.set("newnextts", next);
  } else if (cmd == "1") {
    const auto before = chatNumber(request, "ts");
    if (!before) return CgiReply::error(CgiBackend::kCodeBadRequest, "ts is seconds");
    std::vector<const CgiCoupleWorld::Message*> earlier;
    for (const auto& m : couple->messages) {
      if (m.time < *before) earlier.push_back(&m);
    }
    std::stable_sort(earlier.begin(), earlier.end(), [](const auto* a, const auto* b) { return a->time < b->time; });
    // The newest "num", and the rest of the oldest second they reach into (beyond "num"; the
    // log's own bound caps it): the next page is asked for strictly before that second.
    size_t from = earlier.size() > static_cast<size_t>(num) ? earlier.size() - static_cast<size_t>(num) : 0;
    while (from > 0 && earlier[from - 1]->time == earlier[from]->time) --from;
    for (size_t i = from; i < earlier.size(); ++i) list.push(chatEntry(*earlier[i]));
    fields.set("total", static_cast<int64_t>(earlier.size()));
  } else {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "cmd is 6 or 1");
  }
  fields.set("data", list);
  return CgiReply::ok(fields);
}

CgiReply chatDelete(const CgiRequest& request, CgiCoupleWorld& world) {
  if (!chatIsOwnCommand(request) || request.method != "POST") {
    return CgiReply::error(CgiBackend::kCodeBadRequest, "delete is a POST under twyn.cgireq.chat");
  }
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const auto id = chatNumber(request, "delid");
  if (!id) return CgiReply::error(CgiBackend::kCodeBadRequest, "delid is a message id");
  auto it = std::find_if(couple->messages.begin(), couple->messages.end(),
                         [&](const auto& m) { return static_cast<int64_t>(m.id) == *id; });
  if (it == couple->messages.end()) return CgiReply::error(CgiBackend::kCodeBadRequest, "no such message");
  couple->messages.erase(it);
  Value fields = Value::emptyDictionary();
  fields.set("totalcnt", static_cast<int64_t>(couple->messages.size()));
  return CgiReply::ok(fields);
}

}  // namespace

void addChatHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_chat_sendmsg", chatSend);
  backend.setHandler("twyn_chat_getmsg", chatGet);
  backend.setHandler("twyn_whisper_del", chatDelete);
}
