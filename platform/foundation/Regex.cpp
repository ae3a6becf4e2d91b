/*
 * Wraps one ICU RegexPattern, compiled by create, and gives each call a fresh RegexMatcher from
 * makeMatcher, so the compiled pattern is the only state that calls share. Each call converts the
 * UTF-8 text to UTF-16, runs its search under ICU's time and stack limits, and maps ICU's error
 * code to RegexStatus through statusOf. matches and replacing, which call find repeatedly, also
 * install a match callback that draws on one RegexCallBudget, so their work limit covers all their
 * searches together.
 */
#include "platform/foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/foundation/Text.h"
#include "platform/foundation/Utf8.h"

namespace platform {

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// ICU reports offsets in UTF-16 code units of this converted text, so a two-byte UTF-8 character
// such as é counts as one unit.
icu::UnicodeString unicode(std::string_view text) {
  std::u16string u = Utf8::toUtf16(text);
  return icu::UnicodeString(u.data(), static_cast<int32_t>(u.size()));
}

void report(RegexStatus* status, RegexStatus value) {
  if (status) *status = value;
}

// A time limit reached, a stack overflow and a stop by the budget callback all become kTimedOut;
// any other failure is kFailed.
RegexStatus statusOf(UErrorCode code) {
  if (U_SUCCESS(code)) return RegexStatus::kOk;
  return code == U_REGEX_TIME_OUT || code == U_REGEX_STACK_OVERFLOW || code == U_REGEX_STOPPED_BY_CALLER
             ? RegexStatus::kTimedOut
             : RegexStatus::kFailed;
}

// The work of a whole call that searches again and again (every match, every replacement): ICU's
// limit counts one search, so the calls count the units of all their searches against one budget.
struct RegexCallBudget {
  int32_t unitsLeft;
};

// ICU calls this periodically while matching; false stops the search with
// U_REGEX_STOPPED_BY_CALLER. A budget of 500 returns false on its 500th tick, counted over every
// find of the call.
UBool U_CALLCONV regexCallBudgetTick(const void* context, int32_t) {
  auto* budget = static_cast<RegexCallBudget*>(const_cast<void*>(context));
  return --budget->unitsLeft > 0;
}

// Backtracking depth of one search, in bytes of ICU's stack.
constexpr int32_t kStackLimit = 8 * 1024 * 1024;

}  // namespace

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Regex::~Regex() = default;

std::shared_ptr<Regex> Regex::create(std::string_view pattern, uint32_t options) {
  // The length is counted in UTF-8 bytes, before any conversion or compiling.
  if (pattern.size() > kMaxPatternLength) return nullptr;
  uint32_t flags = 0;
  if (options & kCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & kAllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  if (options & kIgnoreMetacharacters) flags |= UREGEX_LITERAL;
  if (options & kDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (options & kAnchorsMatchLines) flags |= UREGEX_MULTILINE;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  auto impl = std::make_unique<Impl>();
  impl->pattern.reset(icu::RegexPattern::compile(unicode(pattern), flags, parseError, status));
  if (U_FAILURE(status) || !impl->pattern) return nullptr;
  // The constructor is private, so make_shared cannot be used here.
  return std::shared_ptr<Regex>(new Regex(std::move(impl)));
}

int32_t Regex::numberOfCaptureGroups() const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(status));
  // A matcher is built only to read the group count; 0 when it cannot be made.
  return U_SUCCESS(status) ? m->groupCount() : 0;
}

namespace {

// A matcher over the text, searching only the range `within` when given.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                                               int32_t workLimit, UErrorCode& status,
                                               std::optional<TextRange> within = std::nullopt) {
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
  if (U_FAILURE(status)) return nullptr;
  // ICU calls do nothing when status already holds a failure, so one check by the caller covers
  // all the setup steps.
  m->setTimeLimit(workLimit, status);
  m->setStackLimit(kStackLimit, status);
  // Lookaround and anchors see the whole text even when the search is limited to a range.
  m->useTransparentBounds(true);
  // With anchoring bounds off, ^ and $ match only at the real ends of the text, not at the ends of
  // the region.
  m->useAnchoringBounds(false);
  if (within) {
    TextRange r = Text::clamp(*within, text.length());
    m->region(r.location, r.end(), status);
  }
  return m;
}

RegexMatch matchOf(icu::RegexMatcher& m, UErrorCode& status) {
  RegexMatch match;
  int32_t groups = m.groupCount();
  // Group 0 is the whole match. For "(a)|(b)" matched against "b", ranges are {0,1},
  // {kNotFound,0}, {0,1}.
  for (int32_t g = 0; g <= groups; ++g) {
    int32_t start = m.start(g, status);
    int32_t end = m.end(g, status);
    if (start < 0) {
      match.ranges.push_back({TextRange::kNotFound, 0});
    } else {
      match.ranges.push_back({start, end - start});
    }
  }
  return match;
}

}  // namespace

std::vector<RegexMatch> Regex::matches(std::string_view text, std::optional<TextRange> within,
                                       RegexStatus* status) const {
  std::vector<RegexMatch> out;
  icu::UnicodeString u = unicode(text);
  UErrorCode code = U_ZERO_ERROR;
  auto m = makeMatcher(*impl_->pattern, u, workLimit_, code, within);
  RegexCallBudget budget{workLimit_};
  // The budget lives on this stack frame and outlives the loop that uses it.
  if (m) m->setMatchCallback(regexCallBudgetTick, &budget, code);
  // A failure ends the loop and keeps the matches already found.
  while (m && U_SUCCESS(code) && m->find(code)) {
    out.push_back(matchOf(*m, code));
  }
  report(status, statusOf(code));
  return out;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text, std::optional<TextRange> within,
                                            RegexStatus* status) const {
  icu::UnicodeString u = unicode(text);
  UErrorCode code = U_ZERO_ERROR;
  auto m = makeMatcher(*impl_->pattern, u, workLimit_, code, within);
  std::optional<RegexMatch> result;
  // No budget callback is set: a single search is bounded by ICU's time limit alone.
  if (m && U_SUCCESS(code) && m->find(code)) result = matchOf(*m, code);
  report(status, statusOf(code));
  // A failure discards any match already found.
  return U_SUCCESS(code) ? result : std::nullopt;
}

bool Regex::matchesEntirely(std::string_view text, RegexStatus* status) const {
  icu::UnicodeString u = unicode(text);
  UErrorCode code = U_ZERO_ERROR;
  auto m = makeMatcher(*impl_->pattern, u, workLimit_, code);
  bool result = m && U_SUCCESS(code) && m->matches(code);
  report(status, statusOf(code));
  return U_SUCCESS(code) && result;
}

std::string Regex::replacing(std::string_view text, std::string_view replacementTemplate, RegexStatus* status) const {
  icu::UnicodeString u = unicode(text);
  UErrorCode code = U_ZERO_ERROR;
  auto m = makeMatcher(*impl_->pattern, u, workLimit_, code);
  icu::UnicodeString result;
  icu::UnicodeString replacement = unicode(replacementTemplate);
  RegexCallBudget budget{workLimit_};
  if (m) m->setMatchCallback(regexCallBudgetTick, &budget, code);
  // find() with a status, so a time-out in the middle is seen (replaceAll would hide it).
  while (m && U_SUCCESS(code) && m->find(code)) m->appendReplacement(result, replacement, code);
  if (m && U_SUCCESS(code)) m->appendTail(result);
  report(status, statusOf(code));
  // On any failure the whole input is returned, not the partly built result.
  if (U_FAILURE(code)) return Utf8::sanitized(text);
  return Utf8::fromUtf16(std::u16string_view(result.getBuffer(), static_cast<size_t>(result.length())));
}

bool Regex::matches(std::string_view pattern, std::string_view text) {
  auto regex = create(pattern);
  return regex && regex->matchesEntirely(text);
}

}  // namespace platform
