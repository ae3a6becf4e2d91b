/*
 * Turns a plain text into the rich text view's component list, and cuts a text down to a line
 * budget. Each detector runs its patterns over the whole text, drops empty or out-of-range
 * matches, and turns each remaining match into a result: a range plus the component that stands
 * for it. The parser gathers the results of all detectors in detector order, then sweeps the text
 * once, emitting plain string runs between results and, at each position, the first-listed result
 * that covers it. The provider builds a new detector list from option bits on every call.
 * summaryWithContentText stands apart and measures display units line by line.
 */
#include "app/richtext/SNSTextViewComponentsProvider.h"

#include <algorithm>
#include <set>

#include "app/richtext/SNSEmojiUtil.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

using platform::Regex;
using platform::RegexMatch;
using platform::Text;
using platform::TextCursor;
using platform::TextRange;

namespace {

// The patterns are fixed: each is compiled once for the process.
std::shared_ptr<Regex> compiled(const char* pattern, uint32_t options) {
  auto regex = Regex::create(pattern, options);
  return regex;
}

// Function-local statics: each pattern is built on its first call and then shared by every
// detector.
const std::shared_ptr<Regex>& lumoTag() {
  static auto r = compiled(SNSTextViewComponentPatterns::kLumoTag, Regex::kNone);
  return r;
}
const std::shared_ptr<Regex>& lumoCode() {
  static auto r = compiled(SNSTextViewComponentPatterns::kLumoCode, Regex::kNone);
  return r;
}
const std::shared_ptr<Regex>& urlPattern() {
  static auto r = compiled(SNSTextViewComponentPatterns::kURL, Regex::kCaseInsensitive);
  return r;
}
const std::shared_ptr<Regex>& emailPattern() {
  static auto r = compiled(SNSTextViewComponentPatterns::kEmail, Regex::kCaseInsensitive);
  return r;
}
const std::shared_ptr<Regex>& phonePattern() {
  static auto r = compiled(SNSTextViewComponentPatterns::kPhone, Regex::kCaseInsensitive);
  return r;
}
const std::shared_ptr<Regex>& imagePattern() {
  static auto r = compiled(SNSTextViewComponentPatterns::kImage, Regex::kCaseInsensitive);
  return r;
}

// Each occurrence is erased and the search restarts from the front, so a piece formed by an erase
// is removed too: removing "ab" from "aabb" gives "ab" and then "".
std::string removingAll(std::string s, std::string_view piece) {
  for (size_t at; (at = s.find(piece)) != std::string::npos;) s.erase(at, piece.size());
  return s;
}

// The same UTF-16 round trip the string component's constructor does, so the parser's ranges index
// the very text they are applied to.
std::string validUtf8(const std::string& text) { return Text::substring(text, {0, Text::utf16Length(text)}); }

}  // namespace

// ---- detectors

std::vector<RegexMatch> SNSTextViewComponentDetector::checkResultsWithString(const std::string& text) {
  // Matches are appended pattern after pattern, not sorted by position; a null regex is skipped.
  std::vector<RegexMatch> out;
  for (const auto& regex : regExps) {
    if (!regex) continue;
    auto matches = regex->matches(text);
    out.insert(out.end(), matches.begin(), matches.end());
  }
  return out;
}

std::vector<SNSTextViewComponentDetectResult> SNSTextViewComponentDetector::detectedResultsWithString(
    const std::string& text) {
  std::vector<SNSTextViewComponentDetectResult> out;
  // The cursor lives for this pass only, so pieceOf can reuse it for the matches below. It is
  // reset before returning, so a later pieceOf falls back to Text::substring.
  cursor_.emplace(text);
  const int64_t length = cursor_->utf16Length();
  for (const auto& match : checkResultsWithString(text)) {
    // A match past the text or of length 0 makes no result; an empty range would cover no position
    // in the parser.
    if (!match.range().fitsIn(length) || match.range().length == 0) continue;
    if (auto result = detectedResultWithRegExpCheckResult(match, text)) out.push_back(std::move(*result));
  }
  cursor_.reset();
  return out;
}

std::string SNSTextViewComponentDetector::pieceOf(const std::string& text, TextRange range) {
  // The cursor is used only when text is the very buffer it walks (same data pointer and size),
  // not merely an equal string.
  if (cursor_ && cursor_->text().data() == text.data() && cursor_->text().size() == text.size())
    return cursor_->substring(range);
  return Text::substring(text, range);
}

std::optional<SNSTextViewComponentDetectResult> SNSTextViewComponentDetector::detectedResultWithRegExpCheckResult(
    const RegexMatch& match, const std::string& text) {
  // The base detector keeps the matched text as a plain string component in its own format.
  return SNSTextViewComponentDetectResult{match.range(),
                                          std::make_shared<SNSStringComponent>(pieceOf(text, match.range()), textFormat)};
}

SNSLumoEmojiComponentDetector::SNSLumoEmojiComponentDetector(std::shared_ptr<SNSTextFormat> format)
    : SNSTextViewComponentDetector({lumoTag(), lumoCode()}, std::move(format)) {}

// Only matches that name a known Lumo emoji or a Unicode emoji tag are kept, so other bracketed
// text stays plain. A local cursor is used here, not cursor_.
std::vector<RegexMatch> SNSLumoEmojiComponentDetector::checkResultsWithString(const std::string& text) {
  std::vector<RegexMatch> kept;
  TextCursor cursor(text);
  for (auto& match : SNSTextViewComponentDetector::checkResultsWithString(text)) {
    std::string piece = cursor.substring(match.range());
    if (SNSLumoEmojiUtil::hasEmojiWithName(piece) || SNSEmojiUtil::textWithTagName(piece))
      kept.push_back(std::move(match));
  }
  return kept;
}

std::optional<SNSTextViewComponentDetectResult> SNSLumoEmojiComponentDetector::detectedResultWithRegExpCheckResult(
    const RegexMatch& match, const std::string& text) {
  std::string piece = pieceOf(text, match.range());
  // A Lumo name becomes a 24 × 24 picture component. A tag becomes its emoji text in the default
  // format, not the detector's. Anything else gives no result.
  if (SNSLumoEmojiUtil::hasEmojiWithName(piece))
    return SNSTextViewComponentDetectResult{match.range(), std::make_shared<SNSLumoEmojiComponent>(piece)};
  if (auto emoji = SNSEmojiUtil::textWithTagName(piece))
    return SNSTextViewComponentDetectResult{
        match.range(), std::make_shared<SNSStringComponent>(*emoji, SNSTextFormat::defaultTextFormat())};
  return std::nullopt;
}

SNSLinkComponentDetector::SNSLinkComponentDetector(std::shared_ptr<Regex> regExp,
                                                   std::shared_ptr<SNSTextFormat> format, std::string linkPrefix)
    : SNSTextViewComponentDetector({std::move(regExp)}, std::move(format)), linkPrefix_(std::move(linkPrefix)) {}

std::optional<SNSTextViewComponentDetectResult> SNSLinkComponentDetector::detectedResultWithRegExpCheckResult(
    const RegexMatch& match, const std::string& text) {
  std::string piece = pieceOf(text, match.range());
  // The visible text and the link target both come from the match, and only the target gets the
  // prefix: "12345" from the phone detector links to "tel:12345".
  return SNSTextViewComponentDetectResult{match.range(),
                                          std::make_shared<SNSLinkComponent>(piece, textFormat, linkPrefix_ + piece)};
}

// URLs link to themselves, with an empty prefix.
SNSURLComponentDetector::SNSURLComponentDetector(std::shared_ptr<SNSTextFormat> format)
    : SNSLinkComponentDetector(urlPattern(), std::move(format), "") {}
// Links of e-mail addresses begin with "mail:", which callers recognise.
SNSEmailComponentDetector::SNSEmailComponentDetector(std::shared_ptr<SNSTextFormat> format)
    : SNSLinkComponentDetector(emailPattern(), std::move(format), "mail:") {}
SNSPhoneNumberComponentDetector::SNSPhoneNumberComponentDetector(std::shared_ptr<SNSTextFormat> format)
    : SNSLinkComponentDetector(phonePattern(), std::move(format), "tel:") {}

SNSImageComponentDetector::SNSImageComponentDetector(std::shared_ptr<SNSTextFormat> format)
    : SNSTextViewComponentDetector({imagePattern()}, std::move(format)) {}

std::optional<SNSTextViewComponentDetectResult> SNSImageComponentDetector::detectedResultWithRegExpCheckResult(
    const RegexMatch& match, const std::string& text) {
  // Both marker tags are stripped wherever they appear: "[img]a.png[/img]" gives the name "a.png".
  std::string name = removingAll(removingAll(pieceOf(text, match.range()), "[img]"), "[/img]");
  // withImageName finds only bundle pictures: a name holding a path gives a component without picture.
  return SNSTextViewComponentDetectResult{match.range(), SNSImageComponent::withImageName(name)};
}

// ---- parser

std::shared_ptr<SNSTextViewComponentParser> SNSTextViewComponentParser::parserWithDetectors(
    std::vector<std::shared_ptr<SNSTextViewComponentDetector>> detectors, std::shared_ptr<SNSTextFormat> format) {
  auto parser = std::make_shared<SNSTextViewComponentParser>();
  parser->textFormat = std::move(format);
  for (auto& d : detectors) parser->addDetector(std::move(d));
  return parser;
}

// Linear search for the first result, in list order, whose half-open range holds location; null if
// none does.
const SNSTextViewComponentDetectResult* SNSTextViewComponentParser::detectedResultWithResult(
    const std::vector<SNSTextViewComponentDetectResult>& results, int64_t location) {
  for (const auto& r : results)
    if (r.range.location <= location && location < r.range.end()) return &r;
  return nullptr;
}

std::vector<std::shared_ptr<SNSTextViewComponent>> SNSTextViewComponentParser::componentsWithText(
    const std::string& input) {
  // The detectors and the sweep all use the re-validated text, so every range they produce indexes
  // the same string.
  const std::string text = validUtf8(input);
  std::vector<SNSTextViewComponentDetectResult> results;
  for (const auto& detector : detectors) {
    if (!detector) continue;
    auto found = detector->detectedResultsWithString(text);
    results.insert(results.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  std::vector<std::shared_ptr<SNSTextViewComponent>> out;
  TextCursor cursor(text);
  const int64_t length = cursor.utf16Length();
  // At each position the first result, in list order, whose range holds it. Positions only grow, so
  // one sweep keeps the results that have begun, ordered by their place in the list, and drops
  // those that have ended: linear in the text and the results instead of their product.
  std::vector<size_t> byLocation(results.size());
  for (size_t i = 0; i < results.size(); ++i) byLocation[i] = i;
  // stable_sort keeps list order among results that start at the same place.
  std::stable_sort(byLocation.begin(), byLocation.end(),
                   [&results](size_t a, size_t b) { return results[a].range.location < results[b].range.location; });
  // Ordered by index into results, so begin() is always the earliest-listed result among those
  // that have begun.
  std::set<size_t> begun;
  size_t nextToBegin = 0;
  int64_t b = 0;
  for (int64_t p = 0; p < length;) {
    while (nextToBegin < byLocation.size() && results[byLocation[nextToBegin]].range.location <= p)
      begun.insert(byLocation[nextToBegin++]);
    while (!begun.empty() && results[*begun.begin()].range.end() <= p) begun.erase(begun.begin());
    if (!begun.empty()) {
      const auto& result = results[*begun.begin()];
      // Plain text since the last cut point b is flushed before the result's component. The sweep
      // then jumps to the result's end, skipping every position inside it.
      if (b < p) out.push_back(std::make_shared<SNSStringComponent>(cursor.substring({b, p - b}), textFormat));
      out.push_back(result.component);
      b = result.range.end();
      p = b;
      continue;
    }
    // The tail after the last result is emitted when p reaches the last unit. For "ab[x]c" with a
    // result at {2, 3}, p = 2 flushes "ab" and the result and jumps to 5, then p = 5 flushes "c".
    // A result ending at the text's end leaves no tail, and an empty text gives no components.
    if (p == length - 1) out.push_back(std::make_shared<SNSStringComponent>(cursor.substring({b, length - b}), textFormat));
    ++p;
  }
  return out;
}

// ---- provider

SNSTextViewComponentsProvider::SNSTextViewComponentsProvider(std::shared_ptr<SNSTextFormat> format,
                                                             std::shared_ptr<SNSTextFormat> linkFormat)
    : textFormat(std::move(format)) {
  setLinkFormat(std::move(linkFormat));
}

// The three link kinds share one format object.
void SNSTextViewComponentsProvider::setLinkFormat(std::shared_ptr<SNSTextFormat> format) {
  urlFormat = format;
  emailFormat = format;
  phoneNumFormat = std::move(format);
}

// This order decides which result wins where results overlap: Lumo emoji first, then e-mail before
// URL, phone and image, so a digit run opening an e-mail address stays part of the e-mail link.
// The Lumo and image detectors get no format from the provider.
std::vector<std::shared_ptr<SNSTextViewComponent>> SNSTextViewComponentsProvider::componentsWithContentText(
    const std::string& text, uint32_t options) {
  std::vector<std::shared_ptr<SNSTextViewComponentDetector>> detectors;
  if (options & kLumoEmoji) detectors.push_back(std::make_shared<SNSLumoEmojiComponentDetector>());
  if (options & kEmail) detectors.push_back(std::make_shared<SNSEmailComponentDetector>(emailFormat));
  if (options & kURL) detectors.push_back(std::make_shared<SNSURLComponentDetector>(urlFormat));
  if (options & kPhoneNumber) detectors.push_back(std::make_shared<SNSPhoneNumberComponentDetector>(phoneNumFormat));
  if (options & kImage) detectors.push_back(std::make_shared<SNSImageComponentDetector>());
  return SNSTextViewComponentParser::parserWithDetectors(std::move(detectors), textFormat)->componentsWithText(text);
}

// The same first-match linear search as detectedResultWithResult, returning the index, or
// kNotFound when no range holds location.
int64_t SNSTextViewComponentsProvider::resultIndexWithResults(
    const std::vector<SNSTextViewComponentDetectResult>& results, int64_t location) {
  for (size_t i = 0; i < results.size(); ++i)
    if (results[i].range.location <= location && location < results[i].range.end()) return static_cast<int64_t>(i);
  return kNotFound;
}

// Adds up unit widths until a line overflows; the overflowing unit then starts the next line. On
// the last allowed line, the limit shrinks by the ellipsis width so that the "…" fits.
std::string SNSTextViewComponentsProvider::summaryWithContentText(const std::string& input,
                                                                  const std::shared_ptr<SNSTextFormat>& format,
                                                                  int32_t numLines, double lineWidth) {
  const std::string text = validUtf8(input);
  TextCursor cursor(text);
  const int64_t length = cursor.utf16Length();
  // An empty text is returned as given.
  if (length == 0) return input;
  constexpr int64_t kLookAhead = 15;  // how far a "[" looks for the end of its tag or code
  constexpr double kEmojiWidth = 24;  // drawn width of a Lumo emoji
  auto widthOf = [&format](const std::string& s) { return format ? format->sizeWithString(s).width : 0.0; };
  int64_t pos = 0;
  int32_t line = 1;
  double limit = lineWidth;
  double used = 0;
  const auto units = SNSEmojiUtil::units(text);
  size_t next = 0;
  while (pos < length) {
    while (next < units.size() && units[next].range.location < pos) ++next;
    // Running out of units ends the walk as if the whole text fitted.
    if (next == units.size()) break;
    TextRange unit = units[next].range;
    std::string piece(units[next].text);
    double w = -1;
    // A "[" may open a Lumo code "[em]…[/em]" or a display tag "[…]". Either is recognised only if
    // it ends within the next 15 units.
    if (piece == "[") {
      // The look-ahead searched in its own short text: the whole text is never walked per "[".
      const std::string window = cursor.substring({pos, std::min(kLookAhead, length - pos)});
      TextRange close = Text::rangeOf(window, "[/em]", Text::kCaseInsensitive);
      if (close.found()) close.location += pos;
      if (close.found()) {
        // The code starts at pos + 4, past the 4-unit opening, and a close at pos + 5 or later
        // leaves it at least one unit. For "[em]e1[/em]" at pos 0 the close is at 6 and the code
        // is {4, 2}.
        if (close.location >= pos + 5) {
          std::string code = cursor.substring({pos + 4, close.location - pos - 4});
          if (SNSLumoEmojiUtil::hasEmojiWithName(code)) {
            unit = {pos, close.end() - pos};
            w = kEmojiWidth;
          } else if (auto emoji = SNSEmojiUtil::textWithTagName(code)) {
            unit = {pos, close.end() - pos};
            w = widthOf(*emoji);
          }
        }
      } else {
        // Without a close tag, the first "]" in the window ends a display tag. It is kept only if
        // the bracketed text, brackets included, names a Lumo emoji.
        TextRange bracket = Text::rangeOf(window, "]");
        if (bracket.found()) bracket.location += pos;
        if (bracket.found() && SNSLumoEmojiUtil::hasEmojiWithName(cursor.substring({pos, bracket.end() - pos}))) {
          unit = {pos, bracket.end() - pos};
          w = kEmojiWidth;
        }
      }
    }
    // Anything not taken as an emoji is measured as its own text. With no format every width is 0,
    // so nothing ever wraps.
    if (w < 0) w = widthOf(piece);
    used += w;
    if (used <= limit) {
      pos = unit.end();
      continue;
    }
    // An overflow on the last allowed line ends the walk with pos before the overflowing unit.
    // Otherwise that unit opens the next line and its width starts the new count.
    if (line >= numLines) break;
    ++line;
    if (line == numLines) limit = lineWidth - widthOf(kEllipsis);
    used = w;
    pos = unit.end();
  }
  const int64_t cut = pos < length ? pos : length;
  // A cut at 0, or one that would drop at most one UTF-16 unit, returns the whole input without an
  // ellipsis.
  if (cut < 1 || cut >= length - 1) return input;
  return Text::substring(text, {0, cut}) + kEllipsis;
}
