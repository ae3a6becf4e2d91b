// The pairing CGIs: invite an account, accept, reject or cancel an invitation, part, list the
// pending inviters and the friends that can be invited, and the switch that says whether a user
// takes invitations. The other account is "fuin" (older callers name it as "opuin"). The other
// account hears of an acceptance (push 20), a refusal (22) and a parting (21) over its long
// connection, with {"uin", "nick"} of the one who acted as the push's data.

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

// An invitee number that names no account, or is no number at all.
constexpr int32_t kPairBadInviteeCode = -1002;
constexpr int32_t kPairPushAccepted = 20;
constexpr int32_t kPairPushDissolved = 21;
constexpr int32_t kPairPushRefused = 22;

void pairNotify(CgiCoupleWorld& world, uint64_t to, int32_t type, const CgiCoupleWorld::User& actor,
                const std::string& what) {
  Value data = Value::emptyDictionary();
  data.set("uin", std::to_string(actor.uin));
  data.set("nick", actor.nick);
  world.outbox.push_back(CgiCoupleWorld::OutgoingPush{to, type, actor.nick + what, data});
}

// A pair was made: every other invitation to or from the two ends, each inviter told it was
// refused (push 22, from the one it invited).
void pairEndOtherInvitations(CgiCoupleWorld& world, uint64_t a, uint64_t b,
                             const std::vector<uint64_t>& invitersOfA, const std::vector<uint64_t>& invitersOfB) {
  for (const auto& [pairedUin, inviters] : {std::pair{a, &invitersOfA}, std::pair{b, &invitersOfB}}) {
    const CgiCoupleWorld::User* paired = world.user(pairedUin);
    for (uint64_t inviter : *inviters) {
      if (inviter == a || inviter == b || !paired) continue;
      CgiCoupleWorld::User* other = world.user(inviter);
      if (!other || other->state != CgiCoupleWorld::kInviteSent) continue;
      other->state = CgiCoupleWorld::kInviteRejected;
      pairNotify(world, inviter, kPairPushRefused, *paired, "拒绝了你的情侣邀请");
    }
  }
  // Invitations the two had sent elsewhere are withdrawn.
  for (auto& [uin, user] : world.users) {
    user.invitedBy.remove(a);
    user.invitedBy.remove(b);
  }
}

// `accepter` takes the invitation of `inviter`: the pair is made, the inviter told (push 20), then
// every other invitation of the two ends.
void pairMake(CgiCoupleWorld& world, uint64_t accepter, uint64_t inviter) {
  const std::vector<uint64_t> invitersOfA =
      world.user(accepter) ? world.user(accepter)->invitedBy.uins : std::vector<uint64_t>{};
  const std::vector<uint64_t> invitersOfB =
      world.user(inviter) ? world.user(inviter)->invitedBy.uins : std::vector<uint64_t>{};
  world.pair(accepter, inviter);
  if (const CgiCoupleWorld::User* me = world.user(accepter)) {
    pairNotify(world, inviter, kPairPushAccepted, *me, "接受了你的情侣邀请");
  }
  pairEndOtherInvitations(world, accepter, inviter, invitersOfA, invitersOfB);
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
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  if (!them || *other == request.uin) return CgiReply::error(kPairBadInviteeCode, "no such account");
  if (me->state == CgiCoupleWorld::kPaired || them->state == CgiCoupleWorld::kPaired) {
    return CgiReply::error(CgiBackend::kCodeForbidden, "already paired");
  }
  if (world.closedToInvites.count(them->uin)) return CgiReply::error(CgiBackend::kCodeForbidden, "takes no invitations");
  Value fields = Value::emptyDictionary();
  fields.set("pairuin", std::to_string(them->uin));
  fields.set("pairnick", them->nick);
  if (me->invitedBy.has(them->uin) && them->state == CgiCoupleWorld::kInviteSent) {
    // They invited us first: the invitation answers theirs, and the pair is made now (type 1).
    pairMake(world, request.uin, them->uin);
    fields.set("type", "1");
    return CgiReply::ok(fields);
  }
  // One invitation out at a time: a new one replaces the earlier. An account may hold several
  // invitations from different inviters.
  for (auto& [uin, user] : world.users) user.invitedBy.remove(request.uin);
  me->state = CgiCoupleWorld::kInviteSent;
  them->invitedBy.add(request.uin);
  fields.set("type", "0");
  return CgiReply::ok(fields);
}

CgiReply accept(const CgiRequest& request, CgiCoupleWorld& world) {
  auto other = pairOther(request);
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me || !other || !me->invitedBy.has(*other)) return CgiReply::error(CgiBackend::kCodeForbidden, "no invitation");
  CgiCoupleWorld::User* inviter = world.user(*other);
  if (!inviter || inviter->state == CgiCoupleWorld::kPaired) {
    return CgiReply::error(CgiBackend::kCodeForbidden, "already paired");
  }
  pairMake(world, request.uin, *other);
  return CgiReply::ok();
}

// "subcmd": 0 (or none) part, 1 reject the invitation of "fuin", 2 cancel one's own invitation.
CgiReply byebye(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  const std::string subcmd = request.param("subcmd").value_or("0");
  if (subcmd == "1") {
    auto other = pairOther(request);
    if (!other || !me->invitedBy.has(*other)) return CgiReply::error(CgiBackend::kCodeForbidden, "no invitation");
    me->invitedBy.remove(*other);
    if (CgiCoupleWorld::User* inviter = world.user(*other); inviter && inviter->state == CgiCoupleWorld::kInviteSent) {
      inviter->state = CgiCoupleWorld::kInviteRejected;
    }
    pairNotify(world, *other, kPairPushRefused, *me, "拒绝了你的情侣邀请");
    return CgiReply::ok();
  }
  if (subcmd == "2") {
    if (me->state != CgiCoupleWorld::kInviteSent) return CgiReply::error(CgiBackend::kCodeForbidden, "no invitation");
    me->state = CgiCoupleWorld::kFree;
    for (auto& [uin, user] : world.users) user.invitedBy.remove(request.uin);
    return CgiReply::ok();
  }
  if (subcmd != "0") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad subcmd");
  if (me->state != CgiCoupleWorld::kPaired) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  const uint64_t partner = me->partner;
  world.unpair(request.uin);
  if (partner) pairNotify(world, partner, kPairPushDissolved, *me, "解除了和你的情侣关系");
  return CgiReply::ok();
}

CgiReply inviters(const CgiRequest& request, CgiCoupleWorld& world) {
  const CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  Value list = Value::emptyArray();
  for (uint64_t uin : me->invitedBy.uins) {
    const CgiCoupleWorld::User* inviter = world.user(uin);
    if (!inviter) continue;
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

// Every other account of the world is a friend, in the group "我的好友" ("item": "fuin", "nick",
// "group"; "friends": "uin", "nick").
CgiReply friends(const CgiRequest& request, CgiCoupleWorld& world) {
  Value list = Value::emptyArray();
  Value items = Value::emptyArray();
  for (const auto& [uin, user] : world.users) {
    if (uin == request.uin) continue;
    Value entry = Value::emptyDictionary();
    entry.set("uin", std::to_string(uin));
    entry.set("nick", user.nick);
    list.push(entry);
    Value item = Value::emptyDictionary();
    item.set("fuin", static_cast<int64_t>(uin));
    item.set("nick", user.nick);
    item.set("group", "我的好友");
    items.push(item);
  }
  Value fields = Value::emptyDictionary();
  fields.set("friends", list);
  fields.set("item", items);
  return CgiReply::ok(fields);
}

// "status" "1" takes invitations, "0" refuses them.
CgiReply inviteSet(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  const auto status = request.param("status");
  if (status != "0" && status != "1") return CgiReply::error(CgiBackend::kCodeBadRequest, "bad status");
  if (*status == "1") {
    world.closedToInvites.erase(me->uin);
  } else {
    world.closedToInvites.insert(me->uin);
  }
  return CgiReply::ok();
}

}  // namespace

void addPairHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_pair_invite", invite);
  backend.setHandler("twyn_pair_accept", accept);
  backend.setHandler("twyn_pair_byebye", byebye);
  backend.setHandler("twyn_get_inviters_list", inviters);
  backend.setHandler("twyn_lumofriends_list", friends);
  backend.setHandler("twyn_user_invite_set", inviteSet);
}
