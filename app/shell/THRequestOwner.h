#pragma once
// THRequestOwner: whose a request is: the signed-in account, the couple's house key and the object
// store open when it was made. An answer acts (stores, caches, announces) only while all three are
// still the same, so one that comes after a logout, another account's sign-in, a change of couple
// or a switch of the store writes into nothing of the new owner's. Main thread only.

#include <string>

struct THRequestOwner {
  std::string account;
  std::string houseKey;
  std::string store;

  // The owner of a request made now.
  static THRequestOwner current();
  bool isCurrent() const { return *this == current(); }
  bool operator==(const THRequestOwner&) const = default;
};
