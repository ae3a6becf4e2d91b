/*
 * Implements the text-run helpers. run wraps text in a string component with a font-and-colour
 * format, and makeTextView puts runs into a clear SNSTextView. length, prefix and dropLast measure
 * and cut text in UTF-16 units through platform::Text. textOf reads the string components back.
 */
#include "app/anniversary/views/THAnniversaryTextRuns.h"

#include "platform/foundation/Text.h"
#include "platform/graphics/Font.h"

namespace THAnniversaryTextRuns {

std::shared_ptr<SNSStringComponent> run(const std::string& text, const std::string& fontName, double size,
                                        platform::Color color) {
  auto format = std::make_shared<SNSTextFormat>(platform::Font::named(fontName, size), color, 0);
  return std::make_shared<SNSStringComponent>(text, std::move(format));
}

std::shared_ptr<SNSTextView> makeTextView(const platform::Rect& frame,
                                      const std::vector<std::shared_ptr<SNSTextViewComponent>>& runs) {
  auto view = std::make_shared<SNSTextView>(frame);
  view->setBackgroundColor(platform::Color::clear());
  view->setTextViewComponents(runs);
  return view;
}

int64_t length(const std::string& text) { return platform::Text::utf16Length(text); }

std::string prefix(const std::string& text, int64_t n) {
  const int64_t total = platform::Text::utf16Length(text);
  // The whole-text check comes first, so an n at or past the end returns the text unchanged even
  // when it is empty.
  if (n >= total) return text;
  if (n <= 0) return "";
  int64_t end = n;
  // If n falls inside a composed character, that character's range starts before n, and the cut
  // moves back to its start. Example: an emoji in units 4–5 with n = 5 gives an end of 4.
  const platform::TextRange at = platform::Text::composedCharacterAt(text, n);
  if (at.location < n) end = at.location;
  return platform::Text::substring(text, platform::TextRange{0, end});
}

// If n is the whole length or more, the count is 0 or negative, and prefix returns "".
std::string dropLast(const std::string& text, int64_t n) { return prefix(text, length(text) - n); }

std::string textOf(const std::shared_ptr<SNSTextView>& view) {
  std::string out;
  if (!view) return out;
  for (const auto& c : view->components()) {
    // Components that are not string runs add nothing to the joined text.
    if (auto s = std::dynamic_pointer_cast<SNSStringComponent>(c)) out += s->text();
  }
  return out;
}

}  // namespace THAnniversaryTextRuns
