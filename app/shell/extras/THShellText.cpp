#include "app/shell/extras/THShellText.h"

#include "platform/foundation/Text.h"

THShellTextPrefix THShellTextPrefixOfCharacters(std::string_view text, size_t characters) {
  // A character is rarely longer than a few units: the walk looks at a bounded head of the text
  // only, so a long text costs no more than a short one.
  const int64_t headUnits = static_cast<int64_t>(characters) * 16 + 16;
  const std::string head = platform::Text::substring(text, {0, headUnits});
  const int64_t headLength = platform::Text::utf16Length(head);
  int64_t at = 0;
  for (size_t count = 0; count < characters && at < headLength; ++count) {
    at = platform::Text::composedCharacterAt(head, at).end();
  }
  THShellTextPrefix prefix;
  prefix.text = platform::Text::substring(head, {0, at});
  prefix.cut = at < headLength || headLength < platform::Text::utf16Length(text);
  return prefix;
}
