// The pairing CGIs: invite an account ("opuin"), accept the invitation of "opuin", part.

#include "devserver/cgi/CgiBackend.h"

namespace {

std::optional<uint64_t> uinParam(const CgiRequest& request, const char* name) {
  auto text = request.param(name);
  if (!text || text->empty() || text->size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

CgiReply invite(const CgiRequest& request, CgiCoupleWorld& world) {
  auto other = uinParam(request, "opuin");
  CgiCoupleWorld::User* me = world.user(request.uin);
  CgiCoupleWorld::User* them = other ? world.user(*other) : nullptr;
  if (!me || !them || *other == request.uin) return CgiReply::error(CgiBackend::kCodeBadRequest, "no such account");
  if (me->state == CgiCoupleWorld::kPaired || them->state == CgiCoupleWorld::kPaired) {
    return CgiReply::error(CgiBackend::kCodeForbidden, "already paired");
  }
  me->state = CgiCoupleWorld::kInviteSent;
  them->invitedBy = request.uin;
  return CgiReply::ok();
}

CgiReply accept(const CgiRequest& request, CgiCoupleWorld& world) {
  auto other = uinParam(request, "opuin");
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me || !other || me->invitedBy != *other) return CgiReply::error(CgiBackend::kCodeForbidden, "no invitation");
  world.pair(request.uin, *other);
  return CgiReply::ok();
}

CgiReply byebye(const CgiRequest& request, CgiCoupleWorld& world) {
  CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me || me->state != CgiCoupleWorld::kPaired) return CgiReply::error(CgiBackend::kCodeForbidden, "not paired");
  world.unpair(request.uin);
  return CgiReply::ok();
}

}  // namespace

void addPairHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_pair_invite", invite);
  backend.setHandler("twyn_pair_accept", accept);
  backend.setHandler("twyn_pair_byebye", byebye);
}
