/*
 * Loads the emoji tables from JSON files in the bundle and converts text between their written
 * forms. Each table lives in a function-local static. The Lumo tables load on first use through
 * lumo() and again on each explicit initialize(). The symbol table loads on the first SNSEmojiUtil
 * call that finds it unset, and the two older sections load whenever they are read while unset, so
 * a missing file is tried again later. Each file is read through SNSReadBundleText and readJson,
 * and the text conversions collect distinct replacements first, then apply each over the whole
 * text with replaceAll.
 */
#include "app/richtext/SNSEmojiUtil.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/foundation/Json.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/GraphicsSettings.h"
#include "platform/graphics/Image.h"

namespace {

// The emoji configuration files are small; anything larger is not ours and is not read.
constexpr std::uintmax_t kMaxEmojiConfigBytes = 1 << 20;

// Builds a new string from non-overlapping matches scanned left to right, so replaceAll("aaa",
// "aa", "b") gives "ba"; inserted text is never scanned again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without advancing, so it changes nothing.
  if (from.empty()) return;
  std::string out;
  size_t pos = 0;
  for (size_t found; (found = text.find(from, pos)) != std::string::npos; pos = found + from.size()) {
    out.append(text, pos, found - pos);
    out.append(to);
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

// Removes every occurrence of each piece, in the order given and wherever it stands. With {"[em]",
// "[/em]", "[", "]"}, "[em]e01[/em]" becomes "e01" and "[smile]" becomes "smile"; listing "[em]"
// before "[" keeps its letters from surviving as "em".
std::string stripped(std::string_view name, std::initializer_list<std::string_view> pieces) {
  std::string s(name);
  for (auto piece : pieces) replaceAll(s, piece, "");
  return s;
}

// A missing or empty file gives nullopt. Text that does not parse gives an empty Value, so callers
// see a present file whose sections are all absent.
std::optional<platform::Value> readJson(const std::string& name) {
  auto text = SNSReadBundleText(name);
  if (!text || text->empty()) return std::nullopt;
  auto value = platform::Json::parse(*text);
  return value ? *value : platform::Value();  // not JSON: no sections
}

// index maps both the display name and the code of each emoji to it, and a later entry replaces an
// earlier one under the same key. full holds em followed by loverem in file order and is what
// emojiWithName searches.
struct LumoTables {
  std::map<std::string, std::shared_ptr<SNSLumoEmoji>> index;
  std::optional<SNSLumoEmojiList> em, full, boy, girl, doodle;
  bool loaded = false;
};

LumoTables& lumo() {
  static LumoTables tables;
  // loaded is set before initialize runs because initialize calls lumo() itself, which would
  // otherwise recurse without end. It also means the automatic load happens once even when the
  // file is missing.
  if (!tables.loaded) {
    tables.loaded = true;
    SNSLumoEmojiUtil::initialize();
  }
  return tables;
}

struct SymbolTable {
  // Unset until the symbol file has been read; set but empty when the file held no dictionary.
  std::optional<std::map<std::string, std::string>> byTag;
};
SymbolTable& symbols() {
  static SymbolTable table;
  return table;
}

std::optional<platform::Value::Array>& otherSection() {
  static std::optional<platform::Value::Array> section;
  return section;
}
std::optional<platform::Value::Array>& gifSection() {
  static std::optional<platform::Value::Array> section;
  return section;
}

// The array under `key` in the bundle's JSON file: unset when the file is missing or empty, empty
// when the value there is no array.
void loadTableSection(std::optional<platform::Value::Array>& section, const std::string& file, const char* key) {
  auto json = readJson(file);
  // A missing file leaves the section unset, so the lazy readers call initialize again on their
  // next use.
  if (!json) return;
  const auto& value = (*json)[key];
  section = value.isArray() ? value.array() : platform::Value::Array{};
}

// The first and last strings of each entry of a section; entries that are not such an array are skipped.
std::vector<std::pair<std::string, std::string>> tableEntryEnds(const platform::Value::Array& section) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : section) {
    if (!entry.isArray() || entry.array().empty()) continue;
    const auto& first = entry.array().front();
    const auto& last = entry.array().back();
    if (!first.isString() || !last.isString()) continue;
    // A one-element entry yields the same string as both ends.
    out.emplace_back(first.string(), last.string());
  }
  return out;
}

std::shared_ptr<SNSLumoEmoji> makeEmoji(const platform::Value& pair) {
  // Needs an array of at least two strings, display name first and code second; extra elements are
  // ignored, and anything else yields null, which callers skip.
  if (!pair.isArray() || pair.array().size() < 2 || !pair.array()[0].isString() || !pair.array()[1].isString()) return nullptr;
  return std::make_shared<SNSLumoEmoji>(pair.array()[0].string(), pair.array()[1].string());
}

}  // namespace

std::optional<std::string> SNSReadBundleText(const std::string& name) {
  // Only a bare file name inside the bundle directory is read: empty names, names with a slash and
  // names containing ".." are refused.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return std::nullopt;
  auto path = platform::GraphicsSettings::bundleDirectory() / name;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // A size error such as a missing file, or a file over 1 MiB, gives nullopt before the file is
  // opened.
  if (ec || size > kMaxEmojiConfigBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // Decoded as UTF-8: bad bytes become replacement characters.
  std::string raw = out.str();
  return platform::Text::substring(raw, {0, platform::Text::utf16Length(raw)});
}

// The picture is looked up by the wire code, not the display name.
std::shared_ptr<platform::Image> SNSLumoEmoji::image() const { return platform::Image::imageNamed(codeName_); }

// ---- SNSLumoEmojiUtil

void SNSLumoEmojiUtil::initialize() {
  LumoTables& t = lumo();
  // The index is emptied before reading, so a reload whose file is missing leaves no names to look
  // up, while the lists keep their earlier contents.
  t.index.clear();
  auto json = readJson("emConfig.txt");
  if (!json) return;
  const platform::Value& root = *json;
  const auto& em = root["em"];
  const auto& loverem = root["loverem"];
  // The lists are created only once the file is present, which keeps allLumoEmojis and the others
  // unset before a successful load.
  t.em.emplace();
  t.full.emplace();
  t.boy.emplace();
  t.girl.emplace();
  t.doodle.emplace();
  auto enter = [&t](const std::shared_ptr<SNSLumoEmoji>& e) {
    t.index[e->emojiName()] = e;
    t.index[e->codeName()] = e;
  };
  // em entries go into both em and full; loverem entries go only into full, so they can be looked
  // up but are not in allLumoEmojis.
  if (em.isArray())
    for (const auto& pair : em.array())
      if (auto e = makeEmoji(pair)) {
        t.em->push_back(e);
        t.full->push_back(e);
        enter(e);
      }
  if (loverem.isArray())
    for (const auto& pair : loverem.array())
      if (auto e = makeEmoji(pair)) {
        t.full->push_back(e);
        enter(e);
      }
  // The boy, girl and doodle sections hold names, not pairs. Each name is resolved through
  // emojiWithName against full, by code or display name, and names not found are dropped.
  auto pick = [&root](const char* section, SNSLumoEmojiList& list) {
    const auto& names = root[section];
    if (!names.isArray()) return;
    for (const auto& name : names.array())
      if (name.isString())
        if (auto e = emojiWithName(name.string())) list.push_back(e);
  };
  // Runs after em and loverem are loaded because pick resolves names against full.
  pick("boy", *t.boy);
  pick("girl", *t.girl);
  pick("doodle", *t.doodle);
}

std::shared_ptr<SNSLumoEmoji> SNSLumoEmojiUtil::emojiWithName(std::string_view name) {
  auto& t = lumo();
  // Without a loaded file the result is null. The linear search returns the first match in full,
  // while the index keeps the last entry under a repeated key.
  if (!t.full) return nullptr;
  for (const auto& e : *t.full)
    if (e->codeName() == name || e->emojiName() == name) return e;
  return nullptr;
}

std::shared_ptr<platform::Image> SNSLumoEmojiUtil::imageWithEmojiName(std::string_view name) {
  auto& t = lumo();
  // Accepts either written form: "[smile]", "[em]e01[/em]" and a bare name all reduce to a key of
  // the index.
  auto it = t.index.find(stripped(name, {"[em]", "[/em]", "[", "]"}));
  if (it == t.index.end()) return nullptr;
  return it->second->image();
}

std::optional<std::string> SNSLumoEmojiUtil::codeNameWithEmojiName(std::string_view name) {
  auto& t = lumo();
  // Unlike imageWithEmojiName, the key is used as given, so the caller strips any brackets first.
  auto it = t.index.find(std::string(name));
  if (it == t.index.end()) return std::nullopt;
  return it->second->codeName();
}

bool SNSLumoEmojiUtil::hasEmojiWithName(std::string_view name) {
  auto& t = lumo();
  return t.index.count(stripped(name, {"[em]", "[/em]", "[", "]"})) > 0;
}

const std::optional<SNSLumoEmojiList>& SNSLumoEmojiUtil::allLumoEmojis() { return lumo().em; }
const std::optional<SNSLumoEmojiList>& SNSLumoEmojiUtil::boyEmojis() { return lumo().boy; }
const std::optional<SNSLumoEmojiList>& SNSLumoEmojiUtil::girlEmojis() { return lumo().girl; }
const std::optional<SNSLumoEmojiList>& SNSLumoEmojiUtil::doodleEmojis() { return lumo().doodle; }

std::string SNSLumoEmojiUtil::codeStringWithEmojiString(std::string_view input) {
  // Passing the whole UTF-16 length through substring re-decodes the input in the text module's
  // form before matching.
  std::string text = platform::Text::substring(input, {0, platform::Text::utf16Length(input)});
  // Matches any bracketed run without a "]" inside, such as "[smile]"; the "[em]" and "[/em]" of
  // existing codes match too and are looked up like any tag.
  static const auto tagPattern = platform::Regex::create(R"(\[[^\]]+\])");
  std::vector<std::pair<std::string, std::string>> replacements;
  std::set<std::string> seen;
  platform::TextCursor cursor(text);
  // Replacements are collected here and applied after the loop, so the match ranges stay valid
  // over the unchanged text.
  for (const auto& match : tagPattern->matches(text)) {
    std::string tag = cursor.substring(match.range());
    // A repeated tag is handled once, because replaceAll later changes every copy. For example,
    // "a[smile]b[smile]" with smile mapped to e01 becomes "a[em]e01[/em]b[em]e01[/em]".
    if (!seen.insert(tag).second) continue;
    if (!hasEmojiWithName(tag)) continue;
    // hasEmojiWithName strips the brackets itself, but the code lookup does not, hence the
    // stripping here.
    auto code = codeNameWithEmojiName(stripped(tag, {"[", "]"}));
    if (!code) continue;
    replacements.emplace_back(tag, "[em]" + *code + "[/em]");
  }
  for (const auto& [tag, code] : replacements) replaceAll(text, tag, code);
  return text;
}

void SNSLumoEmojiUtil::resetForTesting() {
  LumoTables& t = lumo();
  // Replaces every table with empty ones and leaves loaded false, so the next lumo() reads the
  // file again.
  t = LumoTables{};
  t.loaded = false;
}

// ---- SNSEmojiUtil

void SNSEmojiUtil::initialize() {
  auto& table = symbols();
  // A loaded table is kept; only resetForTesting clears it.
  if (table.byTag) return;
  auto json = readJson("emojiSymbolCfg.txt");
  if (!json) return;  // the next call tries again
  table.byTag.emplace();
  // A file that parses but holds no dictionary still sets the table, empty, so it is not read
  // again.
  if (!json->isDictionary()) return;
  for (const auto& [key, value] : json->dictionary())
    if (key.isString() && value.isString()) (*table.byTag)[key.string()] = value.string();
}

std::optional<std::string> SNSEmojiUtil::tagNameWithText(std::string_view text) {
  initialize();
  auto& table = symbols();
  if (!table.byTag) return std::nullopt;
  // The map is in key order, so when several tags share a text, the alphabetically first tag is
  // returned, wrapped as "[em]tag[/em]".
  for (const auto& [tag, value] : *table.byTag)
    if (value == text) return "[em]" + tag + "[/em]";
  return std::nullopt;
}

std::optional<std::string> SNSEmojiUtil::textWithTagName(std::string_view tag) {
  initialize();
  auto& table = symbols();
  if (!table.byTag) return std::nullopt;
  // Strips only "[em]" and "[/em]", so a bare tag name also works.
  auto it = table.byTag->find(stripped(tag, {"[em]", "[/em]"}));
  if (it == table.byTag->end()) return std::nullopt;
  return it->second;
}

std::string SNSEmojiUtil::tagStringWithTextString(std::string_view input) {
  std::string text = platform::Text::substring(input, {0, platform::Text::utf16Length(input)});
  std::vector<std::pair<std::string, std::string>> replacements;
  std::set<std::string> seen;
  // Each distinct unit is looked up once, and a found unit is then replaced everywhere it occurs
  // in the text by its "[em]tag[/em]".
  for (const auto& unit : units(text)) {
    std::string piece(unit.text);
    if (seen.insert(piece).second)
      if (auto tag = tagNameWithText(piece)) replacements.emplace_back(piece, *tag);
  }
  for (const auto& [piece, tag] : replacements) replaceAll(text, piece, tag);
  return text;
}

const std::vector<std::string>& SNSEmojiUtil::flags() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (const char* cc : {"JP", "KR", "CN", "US", "FR", "ES", "IT", "GB", "DE", "RU"}) {
      std::string flag;
      for (int i = 0; i < 2; ++i) {
        // Each letter maps to its regional indicator, U+1F1E6 plus the letter's offset from 'A',
        // written as four UTF-8 bytes: "J" gives U+1F1EF, bytes F0 9F 87 AF.
        char32_t c = 0x1F1E6 + (cc[i] - 'A');
        flag += static_cast<char>(0xF0 | (c >> 18));
        flag += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        flag += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        flag += static_cast<char>(0x80 | (c & 0x3F));
      }
      out.push_back(flag);
    }
    return out;
  }();
  return list;
}

namespace {
bool isRegionalIndicatorAt(std::string_view text, int64_t index) {
  // index counts UTF-16 units and is converted to a byte offset before the bytes are checked; an
  // offset within four bytes of the end fails.
  size_t offset = platform::Text::utf8Offset(text, index);
  // U+1F1E6..U+1F1FF: F0 9F 87 A6..BF
  return offset + 4 <= text.size() && static_cast<uint8_t>(text[offset]) == 0xF0 &&
         static_cast<uint8_t>(text[offset + 1]) == 0x9F && static_cast<uint8_t>(text[offset + 2]) == 0x87 &&
         static_cast<uint8_t>(text[offset + 3]) >= 0xA6 && static_cast<uint8_t>(text[offset + 3]) <= 0xBF;
}

// The composed character sequence at the index, by the text module's rule, except that a pair of
// regional indicators is one unit only when it is a listed flag; another pair is two units (each
// indicator with whatever marks follow it).
platform::TextRange composedAt(std::string_view text, int64_t index) {
  auto r = platform::Text::composedCharacterAt(text, index);
  // A regional indicator is two UTF-16 units, so a pair spans four, starting at r.location.
  if (r.length >= 4 && isRegionalIndicatorAt(text, r.location) && isRegionalIndicatorAt(text, r.location + 2)) {
    const std::string pair = platform::Text::substring(text, {r.location, 4});
    const auto& list = SNSEmojiUtil::flags();
    if (std::find(list.begin(), list.end(), pair) == list.end()) {
      // For an unlisted pair at 0, index 0 or 1 gives {0, 2}, and index 2 or 3 gives {2, 2} plus
      // any marks after the second indicator.
      if (index < r.location + 2) return {r.location, 2};
      return {r.location + 2, r.length - 2};
    }
  }
  return r;
}
}  // namespace

platform::TextRange SNSEmojiUtil::rangeOfComposedCharacterSequence(std::string_view text, int64_t length,
                                                                   int64_t index) {
  int64_t full = platform::Text::utf16Length(text);
  // A zero, negative or too-long length means the whole text; the found unit is then clamped to
  // that length.
  if (length <= 0 || length > full) length = full;
  return platform::Text::clamp(composedAt(text, index), length);
}

std::vector<SNSEmojiUtil::Unit> SNSEmojiUtil::units(std::string_view text) {
  // Finding a unit in the whole text costs the whole text each time; a window of the next bytes
  // gives the same unit as long as the unit ends before the window does (else the window grows).
  constexpr size_t kWindowBytes = 64;
  std::vector<Unit> out;
  size_t offset = 0;
  int64_t position = 0;
  while (offset < text.size()) {
    size_t windowBytes = kWindowBytes;
    for (;;) {
      size_t end = std::min(text.size(), offset + windowBytes);
      while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) ++end;  // whole characters
      std::string_view window = text.substr(offset, end - offset);
      const bool last = end == text.size();
      // Index 0 of the window is the start of the next unit, since offset always stands on a unit
      // boundary.
      auto r = rangeOfComposedCharacterSequence(window, 0, 0);
      const int64_t windowLength = platform::Text::utf16Length(window);
      // A zero-length result ends the walk, returning the units found so far.
      if (r.length <= 0) return out;
      // The unit may go on past the window, or a listed flag may need the next sequence: widen.
      if (!last && r.end() + 2 >= windowLength) {
        windowBytes *= 2;
        continue;
      }
      // The unit's UTF-16 length is turned back into a byte count to advance offset; a count of
      // zero takes the rest of the window.
      size_t bytes = platform::Text::utf8Offset(window, r.length);
      if (bytes == 0) bytes = window.size();
      // range counts UTF-16 units from the start of the whole text. text is a view into the input,
      // so it is valid only while the input is.
      out.push_back({{position, r.length}, window.substr(0, bytes)});
      offset += bytes;
      position += r.length;
      break;
    }
  }
  return out;
}

void SNSEmojiUtil::resetForTesting() { symbols().byTag.reset(); }

// ---- the older keyboard's tables

void SNSOtherEmojiUtil::initialize() { loadTableSection(otherSection(), "emConfig.txt", "otherEm"); }

std::vector<SNSOtherEmoji> SNSOtherEmojiUtil::allOtherEmoji() {
  // An unset section is read again on each call until the file is found.
  if (!otherSection()) initialize();
  std::vector<SNSOtherEmoji> out;
  if (!otherSection()) return out;
  // The entry's last string becomes codeName and its first becomes emojiName.
  for (auto& [first, last] : tableEntryEnds(*otherSection())) out.push_back({last, first});
  return out;
}

void SNSOtherEmojiUtil::resetForTesting() { otherSection().reset(); }

// Uses mGifCode plus ".png"; mGifImg plays no part.
std::shared_ptr<platform::Image> SNSGif::image() const { return platform::Image::imageNamed(mGifCode + ".png"); }

void SNSGifUtil::initialize() { loadTableSection(gifSection(), "gifConfig.txt", "gif_cartoon"); }

std::vector<SNSGif> SNSGifUtil::allCartoonGif() {
  if (!gifSection()) initialize();
  std::vector<SNSGif> out;
  if (!gifSection()) return out;
  for (auto& [first, last] : tableEntryEnds(*gifSection())) {
    SNSGif gif;
    // The first string is the name that code() writes as "[gif:name]"; the last is the code that
    // names the picture.
    gif.mGifName = std::move(first);
    gif.mGifCode = std::move(last);
    out.push_back(std::move(gif));
  }
  return out;
}

void SNSGifUtil::resetForTesting() { gifSection().reset(); }
