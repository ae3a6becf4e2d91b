/*
 * Runs a filter whose recipe is read afresh on every call from filter.txt in the documents
 * directory. scriptLines splits the text into lines and drops short ones, and lineWords splits a
 * line at white space. The first word, matched case-insensitively, picks ImageLayer, ColorLayer,
 * Curve or bright, each applied in order to one FilterRecipe. The first bad line sets
 * invalidMessage_ and returns the input unchanged, discarding earlier steps. A missing, unreadable
 * or oversized script yields no lines, so the result is the recipe with nothing applied.
 */
#include "app/photos/imaging/ImageFilterCustomrized.h"

#include "platform/foundation/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "app/photos/imaging/FilterRecipe.h"
#include "app/photos/imaging/PixelOps.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Text.h"

namespace photos {

namespace {

constexpr const char* kScriptName = "filter.txt";

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The next search starts after the inserted text, so one pass handles only non-overlapping
  // matches: "\r\r\r" becomes "\r\r", not "\r".
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

std::vector<std::string> split(const std::string& s, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty pieces are kept: "a,,b" gives a, an empty piece and b, and an empty text gives one empty
  // piece.
  for (size_t pos; (pos = s.find(at, start)) != std::string::npos; start = pos + 1) parts.push_back(s.substr(start, pos - start));
  parts.push_back(s.substr(start));
  return parts;
}

// The integer value of a text: leading white space, a sign, digits; 0 when there are none.
int intValue(const std::string& s) {
  errno = 0;
  long v = std::strtol(s.c_str(), nullptr, 10);
  // Text without leading digits gives 0; values beyond int are clamped to its limits.
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

double doubleValue(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// A plain file name: no folder part, no climbing.
bool plainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

}  // namespace

ImagePtr ImageFilterCustomrized::getExampleImage() { return artNamed("filter_button_dream.png"); }

int ImageFilterCustomrized::getBlendMode(const std::string& name) {
  static const char* const kNames[] = {"normal",     "multiply",   "screen",    "overlay",   "darken",   "ligten",
                                       "colordoge",  "colorburn",  "softlight", "hardlight", "difference",
                                       "exclusion",  "hue",        "saturation", "color",    "luminosity"};
  const std::string key = lower(name);
  for (int i = 0; i < 16; ++i)
    if (key == kNames[i]) return i;
  invalidMessage_ = "非法混合模式";
  // An unknown name records the message and still returns 16, which the callers cast to a blend
  // mode like any other result.
  return 16;
}

std::optional<std::string> ImageFilterCustomrized::fillCurve(const std::string& text, std::vector<uint8_t>& x,
                                                             std::vector<uint8_t>& y) {
  const std::string bad = "曲线格式错误";
  auto lists = split(text, ':');
  // Example: "0,21,255:0,45,255" gives x {0, 21, 255} and y {0, 45, 255}; both lists need the same
  // count, from 2 to kMaxCurvePoints entries.
  if (lists.size() != 2) return bad;
  auto xs = split(lists[0], ','), ys = split(lists[1], ',');
  if (xs.size() <= 1 || ys.size() <= 1 || xs.size() != ys.size() || xs.size() > kMaxCurvePoints) return bad;
  x.clear();
  y.clear();
  for (size_t k = 0; k < xs.size(); ++k) {
    x.push_back(static_cast<uint8_t>(intValue(xs[k])));
    y.push_back(static_cast<uint8_t>(intValue(ys[k])));
  }
  return std::nullopt;
}

std::vector<std::string> ImageFilterCustomrized::scriptLines(const std::string& text) {
  std::string s = text;
  replaceAll(s, "\r\n", "\r");
  replaceAll(s, "\n", "\r");
  // Each pass only shortens runs of carriage returns, so long runs can leave empty lines; the
  // length filter below drops those.
  replaceAll(s, "\r\r", "\r");
  replaceAll(s, "\r\r", "\r");
  std::vector<std::string> lines;
  // A line of fewer than four characters (not bytes: "注释" is two) is skipped.
  for (auto& line : split(s, '\r'))
    if (platform::Text::utf16Length(line) >= 4) lines.push_back(line);
  return lines;
}

std::vector<std::string> ImageFilterCustomrized::lineWords(const std::string& line) {
  size_t b = 0, e = line.size();
  while (b < e && isSpace(line[b])) ++b;
  while (e > b && isSpace(line[e - 1])) --e;
  std::vector<std::string> words;
  std::string current;
  for (size_t i = b; i < e; ++i) {
    // Every white-space character ends a word, so two spaces in a row give an empty word between
    // them.
    if (isSpace(line[i])) {
      words.push_back(current);
      current.clear();
    } else {
      current += line[i];
    }
  }
  // The last word is always pushed, so words[0] exists for any line.
  words.push_back(current);
  return words;
}

ImagePtr ImageFilterCustomrized::createImageBase(const ImagePtr& image, bool forThumb) {
  if (!image) return nullptr;
  const std::string documents = DirectoryManager::getDocumentsDirectory();
  std::vector<std::string> lines;
  const std::string scriptPath = (std::filesystem::path(documents) / kScriptName).string();
  std::error_code ec;
  const auto size = std::filesystem::file_size(scriptPath, ec);
  // The size is checked before reading; an error or an oversized file leaves lines empty.
  if (!ec && size <= kMaxFilterScriptBytes) {
    if (auto data = platform::FileManager::contentsAtPath(scriptPath))
      lines = scriptLines(std::string(data->begin(), data->end()));
  }

  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  auto fail = [&](const std::string& message) {
    invalidMessage_ = message;
    return image;
  };
  for (const auto& line : lines) {
    auto words = lineWords(line);
    const std::string command = lower(words[0]);
    if (command == "imagelayer") {
      if (words.size() < 4) return fail("Usage: ImageLayer fileName blendMode alpha");
      const int mode = getBlendMode(words[2]);
      ImagePtr layer;
      // A name with a folder part or ".." leaves layer null, and the overlay is still called with
      // it.
      if (plainFileName(words[1]))
        layer = platform::Image::imageWithContentsOfFile(std::filesystem::path(documents) / words[1]);
      r.overlay(layer, static_cast<platform::BlendMode>(mode), static_cast<float>(doubleValue(words[3])));
    } else if (command == "colorlayer") {
      if (words.size() < 4) return fail("Usage: ColorLayer 11,22,33 blendMode alpha");
      auto rgb = split(words[1], ',');
      if (rgb.size() != 3) return fail("Usage: ColorLayer 11,22,33 blendMode alpha    invalid color");
      const int mode = getBlendMode(words[2]);
      r.fill(static_cast<float>(doubleValue(rgb[0])), static_cast<float>(doubleValue(rgb[1])),
             static_cast<float>(doubleValue(rgb[2])), static_cast<platform::BlendMode>(mode),
             static_cast<float>(doubleValue(words[3])));
    } else if (command == "curve") {
      if (words.size() < 4) return fail("Usage: Curve 0,21,255:0,45,255 0,255:0,255 0,255:0,255");
      std::vector<uint8_t> x[3], y[3];
      for (int c = 0; c < 3; ++c) {
        // Assigning the optional also clears any earlier message, such as one from getBlendMode,
        // when the channel parses; the first bad channel stops the script.
        invalidMessage_ = fillCurve(words[1 + c], x[c], y[c]);
        if (invalidMessage_) return image;
      }
      if (applyCurvesRGB(r.pixels(), r.width(), r.height(), 4, static_cast<int>(x[0].size()), x[0].data(),
                         y[0].data(), static_cast<int>(x[1].size()), x[1].data(), y[1].data(),
                         static_cast<int>(x[2].size()), x[2].data(), y[2].data()) < 0)
        return fail("曲线格式错误");  // x values that do not rise
    } else if (command == "bright") {
      if (words.size() < 4) return fail("Usage: bright 亮度 对比度 饱和度");
      r.setAlpha(1);
      r.render()->setBlendMode(platform::BlendMode::Normal);
      const int third = intValue(words[3]);
      r.tone(intValue(words[1]), intValue(words[2]), 0, 0);
      // The third number goes to a separate tone call, in the fourth slot, after the call that
      // takes the first two numbers.
      r.tone(0, 0, 0, third);
    } else {
      return fail("非法命令");
    }
  }
  return r.result();
}

}  // namespace photos
