/*
 * Builds the standard world and provides the account lookup and pairing steps that the handlers
 * share. user finds an account by uin. pair and unpair set the state and partner of both sides.
 * coupleOf keys a couple's shared record by the pair's smaller and larger uin, so either partner
 * reaches the same record. Here 10001 and 10002 are paired before coupleOf is called, because
 * coupleOf returns nullptr for an unpaired user.
 */
#include "devserver/cgi/CgiCoupleWorld.h"

#include <algorithm>

CgiCoupleWorld CgiCoupleWorld::standard() {
  CgiCoupleWorld world;
  world.users[10001] = User{10001, "阿远", 1, kFree, 0, 0, "http://127.0.0.1/head/10001.png", ""};
  world.users[10002] = User{10002, "小葵", 2, kFree, 0, 0, "http://127.0.0.1/head/10002.png", ""};
  world.pair(10001, 10002);
  // Two accounts without a partner, who can invite each other.
  world.users[10003] = User{10003, "阿林", 1, kFree, 0, 0, "http://127.0.0.1/head/10003.png", ""};
  world.users[10004] = User{10004, "小雨", 2, kFree, 0, 0, "http://127.0.0.1/head/10004.png", ""};
  // This call also creates the couple's record, which starts empty.
  Couple* couple = world.coupleOf(10001);
  couple->homePicture = "http://127.0.0.1/home/10001_10002.jpg";
  MemorialDay loveDay;
  loveDay.id = world.nextId++;  // id 1: the love day
  loveDay.name = "在一起";
  loveDay.date = "2024-02-14";
  loveDay.type = 1;
  couple->memorialDays.push_back(loveDay);
  return world;
}

CgiCoupleWorld::User* CgiCoupleWorld::user(uint64_t uin) {
  auto it = users.find(uin);
  return it == users.end() ? nullptr : &it->second;
}

CgiCoupleWorld::Couple* CgiCoupleWorld::coupleOf(uint64_t uin) {
  User* u = user(uin);
  if (!u || u->state != kPaired || !u->partner) return nullptr;
  // Ordering the key makes 10002 asking with partner 10001 and 10001 asking with partner 10002
  // both reach {10001, 10002}; operator[] default-constructs the record the first time.
  auto key = std::minmax(uin, u->partner);
  return &couples[{key.first, key.second}];
}

void CgiCoupleWorld::pair(uint64_t a, uint64_t b) {
  User* ua = user(a);
  User* ub = user(b);
  if (!ua || !ub) return;
  ua->state = ub->state = kPaired;
  ua->partner = b;
  ub->partner = a;
  // Pairing clears any pending invitations on both sides.
  ua->invitedBy = ub->invitedBy = 0;
}

void CgiCoupleWorld::unpair(uint64_t a) {
  User* ua = user(a);
  if (!ua) return;
  // A partner of 0, or one with no account, matches no user, so only the caller is reset.
  if (User* ub = user(ua->partner)) {
    ub->state = kFree;
    ub->partner = 0;
  }
  ua->state = kFree;
  ua->partner = 0;
}
