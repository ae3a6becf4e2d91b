#pragma once
// The long-connection server's ticket book: the ST tickets its clients log in with (registered
// by whoever issued them: the login server or a test) and the B2 tickets it issues on "kyn.login",
// each with its session key and the account it belongs to. Shared by every port of a server and
// safe from any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/foundation/Data.h"

class KynDevAccounts {
 public:
  struct Ticket {
    platform::Data key;  // 16 bytes
    uint64_t uin = 0;
  };

  void addST(platform::Data st, platform::Data key, uint64_t uin);
  void addB2(platform::Data b2, platform::Data key, uint64_t uin);
  // A fresh B2 ticket (32 random bytes) and key (16 random bytes) for the account, remembered.
  std::pair<platform::Data, platform::Data> issueB2(uint64_t uin);
  // Forgets every B2 ticket of the account (its clients must log in again).
  void revokeB2(uint64_t uin);

  std::optional<Ticket> st(const platform::Data& ticket) const;
  std::optional<Ticket> b2(const platform::Data& ticket) const;
  // The B2 ticket issued last to the account.
  std::optional<std::pair<platform::Data, Ticket>> latestB2(uint64_t uin) const;
  // The text uid the server gives an account.
  static std::string uidOf(uint64_t uin);

 private:
  mutable std::mutex mutex_;
  std::map<platform::Data, Ticket> st_;
  std::map<platform::Data, Ticket> b2_;
  std::map<uint64_t, platform::Data> latestB2_;
};
