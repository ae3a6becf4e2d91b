// "twyn_get_pokeinfo": both partners' poke totals from the couple's message log. A poke is a
// message of kind 4 whose text starts with its number of shakes ("n|greeting|picture"); each
// account's entry counts its pokes ("count"), their shakes ("waves") and the most in one ("max").
// The caller's entry carries its "uin" as a number, the partner's as text (the app reads both).

#include <algorithm>
#include <cstdlib>

#include "devserver/cgi/CgiBackend.h"

namespace {

using platform::Value;

constexpr int32_t kPokeMessageType = 4;

// The shakes of a poke: the whole number before the first "|" (0 when there is none).
int64_t pokeShakes(const std::string& text) {
  const std::string head = text.substr(0, std::min(text.find('|'), size_t{9}));
  if (head.empty()) return 0;
  for (char c : head) {
    if (c < '0' || c > '9') return 0;
  }
  return std::strtoll(head.c_str(), nullptr, 10);
}

Value pokeEntry(const CgiCoupleWorld::Couple& couple, uint64_t uin, bool asNumber) {
  int64_t count = 0, waves = 0, most = 0;
  for (const auto& m : couple.messages) {
    if (m.from != uin || m.type != kPokeMessageType) continue;
    const int64_t shakes = pokeShakes(m.text);
    ++count;
    waves += shakes;
    most = std::max(most, shakes);
  }
  Value entry = Value::emptyDictionary();
  if (asNumber) {
    entry.set("uin", static_cast<int64_t>(uin));
  } else {
    entry.set("uin", std::to_string(uin));
  }
  entry.set("count", count);
  entry.set("waves", waves);
  entry.set("max", most);
  return entry;
}

CgiReply pokeInfo(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin);
  if (!me || !couple) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  Value list = Value::emptyArray();
  list.push(pokeEntry(*couple, request.uin, true));
  list.push(pokeEntry(*couple, me->partner, false));
  Value fields = Value::emptyDictionary();
  fields.set("poke", list);
  return CgiReply::ok(fields);
}

}  // namespace

void addPokeHandlers(CgiBackend& backend) { backend.setHandler("twyn_get_pokeinfo", pokeInfo); }
