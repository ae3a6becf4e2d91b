#pragma once
// Text helpers shared by the app: URI component encoding, MD5 digests, trimming and a pattern test.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

class SLStringUtil {
 public:
  // Percent-encodes the UTF-8 bytes of the text, keeping only letters, digits and "-._~,;", so that
  // every character not allowed in a URL (and "%") and each of : / ? # [ ] @ ! $ & ' ( ) * " + = is
  // escaped. The one encoder of the request texts.
  static std::string encodeURIComponent(std::string_view text);
  // Every percent escape replaced; a malformed escape gives nothing.
  static std::optional<std::string> decodeURIComponent(std::string_view text);
  // 32 lower-case hex digits of the MD5 of the text's bytes up to the first NUL; "" for no text.
  static std::string encodeMd5String(const std::optional<std::string>& text);
  // The 16 raw MD5 bytes of the text's bytes up to the first NUL.
  static platform::Data encodeMd5(std::string_view text);
  // Every double quote replaced by an apostrophe.
  static std::string encodeJSString(std::string_view text);
  // Without leading and trailing white space and line breaks.
  static std::optional<std::string> trim(const std::optional<std::string>& text);
  // Careful: the answer is the reverse of the name. true when the pattern does NOT occur in the
  // text, false when it occurs, and false for no text. Callers rely on this sense. A pattern that
  // does not compile or a search that runs out of its work limit counts as "does not occur".
  static bool string(const std::optional<std::string>& text, std::string_view pattern);
};
