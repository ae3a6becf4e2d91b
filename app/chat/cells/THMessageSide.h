#pragma once
// Whose message a row is. Every part of a message row that depends on the sender (the side of
// the bubble, its colour, the portrait, the voice picture, a poke's layout) asks here, so they can
// never disagree: a message is the user's own when its sender is the logged-in account.

#include <optional>
#include <string>

class THMessage;

class THMessageSide {
 public:
  // True when the sender's uin equals the logged-in account's; false without either.
  static bool isOwnUin(const std::optional<std::string>& senderUin);
  static bool isOwnMessage(const THMessage& message);
  // The logged-in user's sex from the home info's owner (1 male, any other value female); 0
  // when the home info is not known.
  static int32_t ownerSex();
  static bool ownerIsMale() { return ownerSex() == 1; }
};
