#pragma once
// From a plain text as it arrives (Lumo emoji as wire codes, Unicode emoji as tags, links, phone
// numbers, e-mail addresses and image markers written in the text) to the component list of the
// rich text view: detectors find pieces by regular expressions, the parser stitches the pieces and
// the plain runs between them, and the provider is what owners call with option bits.
// Ranges are in UTF-16 units. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/richtext/SNSTextViewComponent.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TextRange.h"

namespace platform {
class Regex;
struct RegexMatch;
}  // namespace platform

struct SNSTextViewComponentDetectResult {
  platform::TextRange range;
  std::shared_ptr<SNSTextViewComponent> component;
};

class SNSTextViewComponentDetector {
 public:
  explicit SNSTextViewComponentDetector(std::vector<std::shared_ptr<platform::Regex>> regExps = {},
                                        std::shared_ptr<SNSTextFormat> format = nullptr)
      : regExps(std::move(regExps)), textFormat(std::move(format)) {}
  virtual ~SNSTextViewComponentDetector() = default;

  std::vector<std::shared_ptr<platform::Regex>> regExps;
  std::shared_ptr<SNSTextFormat> textFormat;
  int32_t identifier = 0;

  // Every pattern's matches over the whole text, pattern by pattern.
  virtual std::vector<platform::RegexMatch> checkResultsWithString(const std::string& text);
  std::vector<SNSTextViewComponentDetectResult> detectedResultsWithString(const std::string& text);
  virtual std::optional<SNSTextViewComponentDetectResult> detectedResultWithRegExpCheckResult(
      const platform::RegexMatch& match, const std::string& text);

 protected:
  // The text of a range of `text`. During a pass of detectedResultsWithString one cursor walks the
  // text, so the pieces of the pass (in order) cost the text once, not once each.
  std::string pieceOf(const std::string& text, platform::TextRange range);

 private:
  std::optional<platform::TextCursor> cursor_;
};

// Option 1: Lumo emoji (display tags and wire codes) and Unicode emoji tags.
class SNSLumoEmojiComponentDetector : public SNSTextViewComponentDetector {
 public:
  explicit SNSLumoEmojiComponentDetector(std::shared_ptr<SNSTextFormat> format = nullptr);
  std::vector<platform::RegexMatch> checkResultsWithString(const std::string& text) override;
  std::optional<SNSTextViewComponentDetectResult> detectedResultWithRegExpCheckResult(
      const platform::RegexMatch& match, const std::string& text) override;
};

// Options 2, 4 and 8: links whose target is the match ("mail:" and "tel:" before e-mail and phone).
class SNSLinkComponentDetector : public SNSTextViewComponentDetector {
 public:
  SNSLinkComponentDetector(std::shared_ptr<platform::Regex> regExp, std::shared_ptr<SNSTextFormat> format,
                           std::string linkPrefix);
  std::optional<SNSTextViewComponentDetectResult> detectedResultWithRegExpCheckResult(
      const platform::RegexMatch& match, const std::string& text) override;

 private:
  std::string linkPrefix_;
};

class SNSURLComponentDetector : public SNSLinkComponentDetector {
 public:
  explicit SNSURLComponentDetector(std::shared_ptr<SNSTextFormat> format = nullptr);
};
class SNSEmailComponentDetector : public SNSLinkComponentDetector {
 public:
  explicit SNSEmailComponentDetector(std::shared_ptr<SNSTextFormat> format = nullptr);
};
class SNSPhoneNumberComponentDetector : public SNSLinkComponentDetector {
 public:
  explicit SNSPhoneNumberComponentDetector(std::shared_ptr<SNSTextFormat> format = nullptr);
};

// Option 0x10: "[img]name.png[/img]" markers, drawn from the bundle picture of that name only.
class SNSImageComponentDetector : public SNSTextViewComponentDetector {
 public:
  explicit SNSImageComponentDetector(std::shared_ptr<SNSTextFormat> format = nullptr);
  std::optional<SNSTextViewComponentDetectResult> detectedResultWithRegExpCheckResult(
      const platform::RegexMatch& match, const std::string& text) override;
};

// The patterns, as written in the text they look for (exposed for tests).
struct SNSTextViewComponentPatterns {
  static constexpr const char* kLumoTag = R"(\[[^\](em)]+\])";
  static constexpr const char* kLumoCode = R"(\[em\](e|s)[0-9]+\[\/em\])";
  static constexpr const char* kURL = R"(http:\/\/[\_\-a-zA-Z0-9%\.\/\=\&\?]+)";
  static constexpr const char* kEmail = R"([a-z0-9A-Z\_\-]+\@[a-z0-9A-Z]+(\.[a-zA-Z0-9]+)+)";
  static constexpr const char* kPhone = R"(\+?[0-9]{5,})";
  static constexpr const char* kImage = R"(\[img\](attachment\:\/\/)?[\S]+?\.(png|gif|jpg|jpeg|bmp|tiff)\[\/img\])";
};

class SNSTextViewComponentParser {
 public:
  static std::shared_ptr<SNSTextViewComponentParser> parserWithDetectors(
      std::vector<std::shared_ptr<SNSTextViewComponentDetector>> detectors, std::shared_ptr<SNSTextFormat> format);
  void addDetector(std::shared_ptr<SNSTextViewComponentDetector> detector) { detectors.push_back(std::move(detector)); }
  std::vector<std::shared_ptr<SNSTextViewComponent>> componentsWithText(const std::string& text);
  static const SNSTextViewComponentDetectResult* detectedResultWithResult(
      const std::vector<SNSTextViewComponentDetectResult>& results, int64_t location);

  std::shared_ptr<SNSTextFormat> textFormat;
  std::vector<std::shared_ptr<SNSTextViewComponentDetector>> detectors;
};

class SNSTextViewComponentsProvider {
 public:
  enum DetectOptions : uint32_t { kLumoEmoji = 1, kURL = 2, kEmail = 4, kPhoneNumber = 8, kImage = 0x10, kAll = 31 };
  static constexpr int64_t kNotFound = 0x7fffffff;
  static constexpr const char* kEllipsis = "…";

  SNSTextViewComponentsProvider(std::shared_ptr<SNSTextFormat> textFormat, std::shared_ptr<SNSTextFormat> linkFormat);
  void setLinkFormat(std::shared_ptr<SNSTextFormat> format);

  std::vector<std::shared_ptr<SNSTextViewComponent>> componentsWithContentText(const std::string& text,
                                                                               uint32_t options);
  std::vector<std::shared_ptr<SNSTextViewComponent>> componentsDetectDefaultWithContentText(const std::string& text) {
    return componentsWithContentText(text, kLumoEmoji);
  }
  std::vector<std::shared_ptr<SNSTextViewComponent>> componentsDetectAllWithContentText(const std::string& text) {
    return componentsWithContentText(text, kAll);
  }

  static int64_t resultIndexWithResults(const std::vector<SNSTextViewComponentDetectResult>& results,
                                        int64_t location);
  // The text cut with "…" when it needs more than numLines lines of lineWidth.
  static std::string summaryWithContentText(const std::string& text, const std::shared_ptr<SNSTextFormat>& format,
                                            int32_t numLines, double lineWidth);

  std::shared_ptr<SNSTextFormat> textFormat;
  std::shared_ptr<SNSTextFormat> urlFormat;
  std::shared_ptr<SNSTextFormat> phoneNumFormat;
  std::shared_ptr<SNSTextFormat> emailFormat;
};
