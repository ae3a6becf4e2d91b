#pragma once
// Random UUID texts.

#include <string>

class SNSUUID {
 public:
  // A new random (version 4) UUID: 36 characters, 32 upper-case hex digits grouped 8-4-4-4-12.
  static std::string UUID();
};
