#pragma once
// Regular expressions on ICU's engine, whose syntax the system's patterns are written in. Matches
// are UTF-16 ranges of the UTF-8 text. Every match runs under a work limit, so a hostile pattern
// or text (from a peer, a page, a paste) ends with `RegexStatus::kTimedOut` instead of hanging the thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/TextRange.h"

namespace platform {

enum class RegexStatus { kOk, kTimedOut, kFailed };

struct RegexMatch {
  // ranges[0] is the whole match, ranges[i] group i ({TextRange::kNotFound, 0} when it took no part).
  std::vector<TextRange> ranges;
  TextRange range() const { return ranges.empty() ? TextRange{TextRange::kNotFound, 0} : ranges[0]; }
};

class Regex {
 public:
  enum Options : uint32_t {
    kNone = 0,
    kCaseInsensitive = 1u << 0,
    kAllowCommentsAndWhitespace = 1u << 1,
    kIgnoreMetacharacters = 1u << 2,  // the pattern is a literal text
    kDotMatchesLineSeparators = 1u << 3,
    kAnchorsMatchLines = 1u << 4,
  };

  // Patterns longer than this are refused (they come from configuration and pages, too).
  static constexpr size_t kMaxPatternLength = 4096;
  // The default work limit of one search, in ICU's time-limit units (match steps counted in blocks
  // that take about a millisecond each).
  static constexpr int32_t kDefaultWorkLimit = 500;

  // An empty pointer when the pattern does not compile or is too long.
  static std::shared_ptr<Regex> create(std::string_view pattern, uint32_t options = kNone);
  ~Regex();

  int32_t numberOfCaptureGroups() const;
  void setWorkLimit(int32_t limit) { workLimit_ = limit > 0 ? limit : kDefaultWorkLimit; }
  int32_t workLimit() const { return workLimit_; }

  // Every match inside `within` (the whole text when absent). The work limit bounds the whole call
  // (all its searches together), as it does for replacing. On a time-out the matches found so far
  // come back.
  std::vector<RegexMatch> matches(std::string_view text, std::optional<TextRange> within = std::nullopt,
                                  RegexStatus* status = nullptr) const;
  std::optional<RegexMatch> firstMatch(std::string_view text, std::optional<TextRange> within = std::nullopt,
                                       RegexStatus* status = nullptr) const;
  // True when the pattern matches the whole text (false on a time-out).
  bool matchesEntirely(std::string_view text, RegexStatus* status = nullptr) const;
  // The text with every match replaced by the template ("$1" names a group, "\\$" a dollar sign);
  // the text unchanged on a time-out.
  std::string replacing(std::string_view text, std::string_view replacementTemplate,
                        RegexStatus* status = nullptr) const;

  // Shorthand: `text` matches `pattern` entirely.
  static bool matches(std::string_view pattern, std::string_view text);

 private:
  struct Impl;
  explicit Regex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  int32_t workLimit_ = kDefaultWorkLimit;
};

}  // namespace platform
