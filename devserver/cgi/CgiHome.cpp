// The home CGIs: the main page (who the partner is, the pairing state, the home picture, unread
// counters, the couple's anniversaries).

#include "devserver/cgi/CgiBackend.h"
#include "devserver/cgi/CgiMemorialDay.h"

namespace {

using platform::Value;

// Builds the main page for the caller; an account the world does not know answers
// kCodeNotLoggedIn. The partner parts ("profile", "loverhead") and the couple parts ("photowall",
// "memoralday") are added only when they resolve, so an unpaired account gets just "user", "head",
// the flags and "unread".
CgiReply mainPage(const CgiRequest& request, CgiCoupleWorld& world) {
  const CgiCoupleWorld::User* me = world.user(request.uin);
  if (!me) return CgiReply::error(CgiBackend::kCodeNotLoggedIn, "unknown account");
  Value page = Value::emptyDictionary();
  Value user = Value::emptyDictionary();
  // 0 while the account sits in closedToInvites, the set the invitation switch fills; 1 otherwise.
  user.set("available", world.closedToInvites.count(me->uin) ? 0 : 1);
  user.set("nick", me->nick);
  user.set("twvp", 0);
  user.set("status", me->state);
  user.set("sex", me->sex);
  page.set("user", user);
  Value head = Value::emptyDictionary();
  Value myHead = Value::emptyDictionary();
  myHead.set("url", me->headUrl);
  head.set("myhead", myHead);
  page.set("festivalremind", 1);
  page.set("appauthflag", me->appAuthFlag);
  page.set("controlflags", me->controlFlags);
  if (me->controlParam) page.set("controlparam", *me->controlParam);
  // Share and whisper start at 0 and are overwritten below from the couple's per-account counters,
  // so an account with no couple reads 0 for both.
  Value unread = Value::emptyDictionary();
  unread.set("share", 0);
  unread.set("whisper", 0);
  unread.set("game", world.playTogether.unreadTotal(request.uin));
  // A partner uin that names no account counts as no partner: neither "profile" nor "loverhead" is
  // sent.
  if (const CgiCoupleWorld::User* partner = me->partner ? world.user(me->partner) : nullptr) {
    Value profile = Value::emptyDictionary();
    profile.set("pairnick", partner->nick);
    profile.set("pairsex", partner->sex);
    profile.set("pairtwvp", 0);
    profile.set("pairuin", std::to_string(partner->uin));
    page.set("profile", profile);
    Value loverHead = Value::emptyDictionary();
    loverHead.set("url", partner->headUrl);
    head.set("loverhead", loverHead);
  }
  // Stored only after the partner block, which may add "loverhead" to it.
  page.set("head", head);
  if (CgiCoupleWorld::Couple* couple = world.coupleOf(request.uin)) {
    Value wall = Value::emptyDictionary();
    wall.set("url", couple->homePicture);
    page.set("photowall", wall);
    Value days = Value::emptyArray();
    for (const auto& d : couple->memorialDays) {
      Value day = Value::emptyDictionary();
      day.set("id", static_cast<int64_t>(d.id));
      day.set("name", d.name);
      day.set("date", d.date);
      days.push(day);
    }
    // The anniversary list as the list CGI answers it, beside the short "list".
    Value memorial = memorialDayListFields(*couple);
    // The short "list" keeps the stored order of the anniversaries, while the "memos" beside it
    // come nearest first.
    memorial.set("list", days);
    page.set("memoralday", memorial);
    auto unreadMessages = couple->unreadMessages.find(request.uin);
    unread.set("whisper", unreadMessages == couple->unreadMessages.end() ? int64_t{0} : unreadMessages->second);
    auto unreadShares = couple->unreadShares.find(request.uin);
    unread.set("share", unreadShares == couple->unreadShares.end() ? int64_t{0} : unreadShares->second);
  }
  page.set("unread", unread);
  return CgiReply::ok(page);
}

}  // namespace

void addHomeHandlers(CgiBackend& backend) {
  backend.setHandler("twyn_app_mainpage", mainPage);
}
