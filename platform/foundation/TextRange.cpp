/*
 * Forwards each TextRange static shorthand to the Text function of the same name, so both give the
 * same answers for the same text and range.
 */
#include "platform/foundation/TextRange.h"

#include "platform/foundation/Text.h"

namespace platform {

int64_t TextRange::utf16Length(std::string_view text) { return Text::utf16Length(text); }
size_t TextRange::utf8Offset(std::string_view text, int64_t utf16Index) { return Text::utf8Offset(text, utf16Index); }
std::string TextRange::substring(std::string_view text, TextRange range) { return Text::substring(text, range); }
std::string TextRange::replacing(std::string_view text, TextRange range, std::string_view replacement) {
  return Text::replacing(text, range, replacement);
}
TextRange TextRange::lastComposedCharacter(std::string_view text) { return Text::lastComposedCharacter(text); }

}  // namespace platform
