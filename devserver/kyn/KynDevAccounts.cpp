/*
 * Keeps the server's ST and B2 tickets in maps keyed by the ticket bytes, each with its session
 * key and account, plus the last B2 ticket issued to each account. Every method takes the one
 * mutex, so the maps stay consistent across threads.
 */
#include "devserver/kyn/KynDevAccounts.h"

#include <string>

#include "platform/foundation/Random.h"

void KynDevAccounts::addST(platform::Data st, platform::Data key, uint64_t uin) {
  std::lock_guard lock(mutex_);
  st_[std::move(st)] = Ticket{std::move(key), uin};
}

void KynDevAccounts::addB2(platform::Data b2, platform::Data key, uint64_t uin) {
  std::lock_guard lock(mutex_);
  // Copied before the move below, which hands b2 over to become the map key.
  latestB2_[uin] = b2;
  b2_[std::move(b2)] = Ticket{std::move(key), uin};
}

std::pair<platform::Data, platform::Data> KynDevAccounts::issueB2(uint64_t uin) {
  platform::Data ticket = platform::secureRandomBytes(32);
  platform::Data key = platform::secureRandomBytes(16);
  addB2(ticket, key, uin);
  return {ticket, key};
}

void KynDevAccounts::revokeB2(uint64_t uin) {
  std::lock_guard lock(mutex_);
  for (auto it = b2_.begin(); it != b2_.end();) {
    // erase answers the element after the removed one, so no entry is skipped.
    it = it->second.uin == uin ? b2_.erase(it) : std::next(it);
  }
  latestB2_.erase(uin);
}

std::optional<KynDevAccounts::Ticket> KynDevAccounts::st(const platform::Data& ticket) const {
  std::lock_guard lock(mutex_);
  auto it = st_.find(ticket);
  if (it == st_.end()) return std::nullopt;
  return it->second;
}

std::optional<KynDevAccounts::Ticket> KynDevAccounts::b2(const platform::Data& ticket) const {
  std::lock_guard lock(mutex_);
  auto it = b2_.find(ticket);
  if (it == b2_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::pair<platform::Data, KynDevAccounts::Ticket>> KynDevAccounts::latestB2(uint64_t uin) const {
  std::lock_guard lock(mutex_);
  auto latest = latestB2_.find(uin);
  if (latest == latestB2_.end()) return std::nullopt;
  // The ticket is looked up again in b2_, so one that is no longer there yields none.
  auto it = b2_.find(latest->second);
  if (it == b2_.end()) return std::nullopt;
  return std::make_pair(it->first, it->second);
}

std::string KynDevAccounts::uidOf(uint64_t uin) {
  return "uid" + std::to_string(uin);
}
