/*
 * Looks up display strings in the string resource file, and shortens names by a byte count in
 * which non-ASCII bytes weigh more.
 */
#include "Game/moatkeep/Classes/StringUtils.h"

#include <cassert>

#include "Game/engine/cocos2d.h"

namespace {

// Positions past the end count as single bytes, so short strings keep their full length.
bool stringUtilsSingleByte(const std::string& text, size_t i) {
  return i >= text.size() || static_cast<unsigned char>(text[i]) < 0x80;
}

int stringUtilsCountSingle(const std::string& text, int n) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += stringUtilsSingleByte(text, static_cast<size_t>(i)) ? 1 : 0;
  return count;
}

}  // namespace

namespace StringUtils {

std::string getResString(const std::string& key) {
  using namespace cocos2d;
  std::string path = CCFileUtils::sharedFileUtils()->fullPathForFilename(kStringFile);
  CCDictionary* strDict = CCDictionary::createWithContentsOfFile(path.c_str());
  assert(strDict && "Game/moatkeep/Classes/StringUtils: NULL != strDict");
  // With NDEBUG defined the assert does nothing, and a file that cannot be read gives an empty
  // string.
  if (!strDict) return "";
  auto* value = dynamic_cast<const CCString*>(strDict->objectForKey(key));
  return value ? value->m_sString : std::string();
}

std::string shortenName(const std::string& text, int maxBytes) {
  if (maxBytes < 0) maxBytes = 0;
  // For example, "Abcdefghijk" with maxBytes 8 gives a = 8 and m = 8 - 2 - 3 = 3, then c = 3, k =
  // 3 and prefix 3, so the result is "Abc..". For "Bo" the prefix is clipped to 2, and since 2 is
  // not above k no ".." is added.
  const int a = stringUtilsCountSingle(text, maxBytes);
  int m = maxBytes - a / 3;
  if (a % 3 == 2) m -= 3;
  int k = 0;
  size_t prefix = 0;
  if (m > 0) {
    const int c = stringUtilsCountSingle(text, m);
    k = (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && m > 7) ? m - 3 : m;
    prefix = static_cast<size_t>(k + c % 3);
  }
  if (prefix > text.size()) prefix = text.size();
  // Back to the start of the character the cut would split.
  while (prefix > 0 && prefix < text.size() && (static_cast<unsigned char>(text[prefix]) & 0xC0) == 0x80) --prefix;
  std::string out = text.substr(0, prefix);
  if (static_cast<int>(text.size()) > k) out += "..";
  return out;
}

}  // namespace StringUtils
