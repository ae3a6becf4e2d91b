#pragma once
// What the keyboard offers a text input: its layout, its return key, and how it corrects.

#include <cstdint>

namespace platform {

enum class KeyboardType : int32_t {
  Default = 0,
  ASCIICapable = 1,
  NumbersAndPunctuation = 2,
  URL = 3,
  NumberPad = 4,
  PhonePad = 5,
  NamePhonePad = 6,
  EmailAddress = 7,
  DecimalPad = 8,
};

enum class ReturnKeyType : int32_t {
  Default = 0,
  Go = 1,
  Google = 2,
  Join = 3,
  Next = 4,
  Route = 5,
  Search = 6,
  Send = 7,
  Yahoo = 8,
  Done = 9,
  EmergencyCall = 10,
};

enum class TextAutocapitalizationType : int32_t { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class TextAutocorrectionType : int32_t { Default = 0, No = 1, Yes = 2 };

}  // namespace platform
