// The pairing CGIs: invite an account, accept, reject or cancel an invitation, part, and list the
// pending inviters and the friends that can be invited. The other account is "fuin" (older
// callers name it as "opuin").

#include "devserver/cgi/CgiBackend.h"

namespace {

using platform::Value;

std::optional<uint64_t> pairUinParam(const CgiRequest& request, const char* name) {
  auto text = request.param(name);
  if (!text || text->empty() || text->size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// The other account of a pairing request.
std::optional<uint64_t> pairOther(const CgiRequest& request) {
  if (auto fuin = pairUinParam(request, "fuin")) return fuin;
  auto opuin = pairUinParam(request, "opuin");
  if (opuin && *opuin != request.uin) return opuin;
  return std::nullopt;
}

CgiReply invite(const CgiRequest& request, CgiCoupleWorld& world) {
  auto other = pairOther(request);
  CgiCoupleWorld::User* me = world.user(request.uin);
  CgiCoupleWorld::User* them = other ? world.user(*other) : nullptr;
  if (!me || !them || *other == request.uin) return CgiReply::error(CgiBackend::kCodeBadRequest, "no such account");
  if (me->state == CgiCoupleWorld::kPaired || them->state == CgiCoupleWorld::kPaired) {
    return CgiReply::error(CgiBackend::kCodeForbidden, "already paired");
  }
  me->state = CgiCoupleWorld::kInviteSent;
  them->invitedBy = request.uin;
  Value fields = Value::emptyDictionary();
  fields.set("pairuin", std::to_string(them->uin));
  fields.set("pairnick", them->nick);
  fields.set("type", "0");
  return CgiReply::ok(fields);
}

CgiReply accept(const CgiRequest& request, CgiCoupleWorld& world) {
  auto other = pairOther(request);
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me || !other || me->invitedBy != *other) return CgiReply::error(CgiBackend::kCodeForbidden, "no invitation");
  world.pair(request.uin, *other);
  return CgiReply::ok();
}

// "subcmd": 0 (or none) part, 1 reject the invitation of "fuin", 2 cancel one's own invitation.
CgiReply byebye(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  const std::string subcmd = request.param("subcmd").value_or("0");
  if (subcmd == "1") {
    auto other = pairOther(request);
    if (!other || me->invitedBy != *other) return CgiReply::error(CgiBackend::kCodeForbidden, "no invitation");
    me->invitedBy = 0;
    if (CgiCoupleWorld::User* inviter = world.user(*other); inviter && inviter->state == CgiCoupleWorld::kInviteSent) {
      inviter->state = CgiCoupleWorld::kInviteRejected;
    }
    return CgiReply::ok();
  }
  if (subcmd == "2") {
    if (me->state != CgiCoupleWorld::kInviteSent) return CgiReply::error(CgiBackend::kCodeForbidden, "no invitation");
    me->state = CgiCoupleWorld::kFree;
    for (auto& [uin, user] : world.users) {
      if (user.invitedBy == request.uin) user.invitedBy = 0;
    }
    return CgiReply::ok();
  }
  if (subcmd != "0") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad subcmd");
  if (me->state != CgiCoupleWorld::kPaired) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  world.unpair(request.uin);
  return CgiReply::ok();
}

CgiReply inviters(const CgiRequest& request, CgiCoupleWorld& world) {
  const CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  Value list = Value::emptyArray();
  if (const CgiCoupleWorld::User* inviter = me->invitedBy ? world.user(me->invitedBy) : nullptr) {
    Value entry = Value::emptyDictionary();
    entry.set("uin", std::to_string(inviter->uin));
    entry.set("nick", inviter->nick);
    entry.set("plat", "1");
    list.push(entry);
  }
  Value fields = Value::emptyDictionary();
  fields.set("inviters", list);
  return CgiReply::ok(fields);
}

// Every other account of the world is a friend.
CgiReply friends(const CgiRequest& request, CgiCoupleWorld& world) {
  Value list = Value::emptyArray();
  for (const auto& [uin, user] : world.users) {
    if (uin == request.uin) continue;
    Value entry = Value::emptyDictionary();
    entry.set("uin", std::to_string(uin));
    entry.set("nick", user.nick);
    list.push(entry);
  }
  Value fields = Value::emptyDictionary();
  fields.set("friends", list);
  return CgiReply::ok(fields);
}

}  // namespace

void addPairHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_pair_invite", invite);
  backend.setHandler("twyn_pair_accept", accept);
  backend.setHandler("twyn_pair_byebye", byebye);
  backend.setHandler("twyn_get_inviters_list", inviters);
  backend.setHandler("twyn_lumofriends_list", friends);
}
