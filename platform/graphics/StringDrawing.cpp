/*
 * Lays out UTF-8 text in lines for measuring and drawing. Layout decodes the text to characters,
 * splits it at newlines and wraps each paragraph by its summed glyph advances. It stops at the
 * line limit, and in the truncation modes it rewrites the last line with an ellipsis. Break
 * positions come from ICU's line break iterator, or from a blank-based rule when no iterator can
 * be made. The public calls turn the constrained height into a line count, run the layout, and
 * then measure the lines or fill one glyph path per line at its aligned baseline.
 */
#include "platform/graphics/StringDrawing.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/FontEngine.h"
#include "platform/foundation/Utf8.h"

namespace platform {

namespace {

constexpr char32_t kEllipsis = U'\u2026';

struct Line {
  std::u32string text;
  double width = 0;
};

// Encodes each code point as one to four UTF-8 bytes according to its range. The lines hold
// UTF-32, and the font engine's path call takes UTF-8.
std::string toUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool isSpace(char32_t c) {
  // Newline is left out because it never reaches a line: run splits paragraphs on it.
  return c == ' ' || c == '\t' || c == 0x3000 || c == '\r';
}

// Positions (character indexes) where a line may begin, by the Unicode line-breaking rules.
std::vector<bool> wordBreaks(const std::u32string& text) {
  std::vector<bool> breaks(text.size() + 1, false);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
  // UTF-16 offset of every character.
  std::vector<int32_t> charOfUnit(u.length() + 1, -1);
  // ICU reports offsets in UTF-16 units, and charOfUnit maps each one back to its character index.
  // The second unit of a surrogate pair stays -1, so a break reported there is ignored.
  int32_t unit = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    charOfUnit[unit] = static_cast<int32_t>(i);
    unit += text[i] > 0xFFFF ? 2 : 1;
  }
  charOfUnit[u.length()] = static_cast<int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) {
    // Without ICU, a line may begin only at a non-blank character that follows a blank.
    for (size_t i = 0; i < text.size(); ++i) breaks[i] = i > 0 && isSpace(text[i - 1]) && !isSpace(text[i]);
    return breaks;
  }
  it->setText(u);
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
    if (b >= 0 && b <= u.length() && charOfUnit[b] >= 0) breaks[charOfUnit[b]] = true;
  }
  return breaks;
}

class Layout {
 public:
  Layout(const Font& font, double maxWidth, int maxLines, LineBreakMode mode)
      : font_(font), maxWidth_(maxWidth), maxLines_(maxLines), mode_(mode) {}

  std::vector<Line> run(std::string_view utf8) {
    std::u32string chars = Utf8::decode(utf8);
    std::vector<Line> lines;
    if (chars.empty()) return lines;
    bool leftOver = false;
    size_t cutAt = 0;  // start of the first character that did not fit in the kept lines
    size_t start = 0;
    // The loop runs while start <= size, so a trailing newline yields one more paragraph, which is
    // empty and gives an empty last line.
    while (start <= chars.size()) {
      size_t end = chars.find(U'\n', start);
      if (end == std::u32string::npos) end = chars.size();
      std::u32string paragraph = chars.substr(start, end - start);
      std::vector<std::pair<size_t, size_t>> ranges = wrap(paragraph);
      for (auto [a, b] : ranges) {
        if (maxLines_ > 0 && static_cast<int>(lines.size()) == maxLines_) {
          leftOver = true;
          break;
        }
        lines.push_back(makeLine(paragraph.substr(a, b - a)));
        // cutAt is the absolute index just past the last kept line. The truncation step uses it to
        // find where that line began.
        cutAt = start + b;
      }
      if (leftOver) break;
      // This test comes before the line-limit test, so text that fills exactly maxLines lines with
      // nothing after it is not marked as left over.
      if (end == chars.size()) break;
      start = end + 1;
      if (maxLines_ > 0 && static_cast<int>(lines.size()) == maxLines_) {
        leftOver = true;
        break;
      }
    }
    if (lines.empty()) return lines;
    bool truncating = mode_ == LineBreakMode::TailTruncation || mode_ == LineBreakMode::HeadTruncation ||
                      mode_ == LineBreakMode::MiddleTruncation;
    if (truncating && maxWidth_ > 0) {
      // The last line takes everything from its own start to the end of its paragraph; when that
      // does not fit (or text was dropped after it) it is cut and marked with an ellipsis.
      size_t lastStart = cutAt - lines.back().text.size();
      size_t paragraphEnd = chars.find(U'\n', lastStart);
      if (paragraphEnd == std::u32string::npos) paragraphEnd = chars.size();
      std::u32string rest = chars.substr(lastStart, paragraphEnd - lastStart);
      // Example: with maxLines 1 and a paragraph that wraps into two lines, rest holds the
      // characters of both lines. That is longer than the kept line, so the line is cut.
      bool cut = leftOver || rest.size() > lines.back().text.size();
      if (cut) {
        // Head or middle truncation is used only when a single line is kept. With several lines,
        // the last one is always cut at its tail.
        LineBreakMode m = lines.size() == 1 ? mode_ : LineBreakMode::TailTruncation;
        lines.back() = truncate(rest, m);
      }
    }
    if (maxWidth_ > 0) {
      // Widths are capped so that alignment and the measured size stay within the constrained
      // width. This matters for a line that holds a single character wider than the limit.
      for (Line& l : lines) l.width = std::min(l.width, maxWidth_);
    }
    return lines;
  }

 private:
  double width(const std::u32string& s) const {
    double w = 0;
    for (char32_t c : s) w += FontEngine::advance(font_, c);
    return w;
  }

  Line makeLine(std::u32string text) const {
    Line l;
    // Trailing blanks take no room at the end of a line.
    size_t visible = text.size();
    while (visible > 0 && isSpace(text[visible - 1])) --visible;
    l.width = width(text.substr(0, visible));
    l.text = std::move(text);
    return l;
  }

  // Character ranges of the lines of one paragraph.
  std::vector<std::pair<size_t, size_t>> wrap(const std::u32string& p) const {
    std::vector<std::pair<size_t, size_t>> out;
    // With no width limit, or for an empty paragraph, the whole paragraph is one line.
    if (maxWidth_ <= 0 || p.empty()) {
      out.emplace_back(0, p.size());
      return out;
    }
    std::vector<bool> breaks;
    // In CharacterWrap mode, breaks stays empty and is never indexed, because the mode test
    // short-circuits.
    if (mode_ != LineBreakMode::CharacterWrap) breaks = wordBreaks(p);
    size_t start = 0;
    while (start < p.size()) {
      double w = 0;
      size_t lastBreak = start, i = start;
      for (; i < p.size(); ++i) {
        bool canBreak = mode_ == LineBreakMode::CharacterWrap || breaks[i];
        // lastBreak is updated before this character's advance is added, so the break just before
        // the overflowing character can be used.
        if (i > start && canBreak) lastBreak = i;
        if (isSpace(p[i])) {
          // Blanks may hang past the edge.
          w += FontEngine::advance(font_, p[i]);
          continue;
        }
        w += FontEngine::advance(font_, p[i]);
        // The 1e-9 slack keeps a line that fits exactly from breaking on rounding, and i > start
        // keeps at least one character on every line. Example with width 10 and an advance of 3
        // per character, for "ab cd": the blank brings w to 9, then 'c' sets lastBreak to 3 and
        // makes w 12, so the line is "ab " and the next line begins at 'c'.
        if (w > maxWidth_ + 1e-9 && i > start) break;
      }
      if (i >= p.size()) {
        out.emplace_back(start, p.size());
        break;
      }
      // If the line has no break opportunity, the word is cut at the character that overflowed.
      size_t end = lastBreak > start ? lastBreak : i;
      out.emplace_back(start, end);
      start = end;
    }
    return out;
  }

  Line truncate(const std::u32string& text, LineBreakMode mode) const {
    // room can be negative. Then no character fits in any mode, and the line is the ellipsis
    // alone.
    double room = maxWidth_ - FontEngine::advance(font_, kEllipsis);
    std::u32string head, tail;
    if (mode == LineBreakMode::HeadTruncation) {
      // Head truncation keeps the longest suffix that fits in the room.
      double w = 0;
      size_t i = text.size();
      while (i > 0 && w + FontEngine::advance(font_, text[i - 1]) <= room) w += FontEngine::advance(font_, text[--i]);
      tail = text.substr(i);
    } else if (mode == LineBreakMode::MiddleTruncation) {
      double w = 0;
      size_t a = 0, b = text.size();
      bool front = true;
      // Characters are taken alternately from the front and the back. The first one that does not
      // fit ends both sides, even if a narrower character on the other side would still fit.
      while (a < b) {
        char32_t c = front ? text[a] : text[b - 1];
        double adv = FontEngine::advance(font_, c);
        if (w + adv > room) break;
        w += adv;
        if (front) {
          ++a;
        } else {
          --b;
        }
        front = !front;
      }
      head = text.substr(0, a);
      tail = text.substr(b);
    } else {
      // Keeps the longest prefix that fits in the room, then drops blanks at its end so the
      // ellipsis follows a visible character.
      double w = 0;
      size_t i = 0;
      while (i < text.size() && w + FontEngine::advance(font_, text[i]) <= room)
        w += FontEngine::advance(font_, text[i++]);
      while (i > 0 && isSpace(text[i - 1])) --i;
      head = text.substr(0, i);
    }
    Line l;
    l.text = head + kEllipsis + tail;
    // The width includes the ellipsis, and run later caps it at the maximum width.
    l.width = width(l.text);
    return l;
  }

  Font font_;
  double maxWidth_;
  int maxLines_;
  LineBreakMode mode_;
};

Size sizeOfLines(const std::vector<Line>& lines, double lineHeight) {
  if (lines.empty()) return {};
  double w = 0;
  for (const Line& l : lines) w = std::max(w, l.width);
  // Subtracting 1e-9 before rounding up keeps a sum such as 12.000000000001 from becoming 13.
  return {std::ceil(w - 1e-9), std::ceil(lines.size() * lineHeight - 1e-9)};
}

int linesFitting(double height, double lineHeight) {
  if (height <= 0 || lineHeight <= 0) return 0;
  // A result of 0 means no line limit for Layout. The 1e-6 slack counts 2.9999999 lines as 3, and
  // a height of less than one line still allows one line.
  return std::max(1, static_cast<int>(std::floor(height / lineHeight + 1e-6)));
}

}  // namespace

Size StringDrawing::sizeWithFont(std::string_view text, const Font& font) {
  if (text.empty()) return {};
  double w = FontEngine::widthOfString(font, text);
  return {std::ceil(w - 1e-9), std::ceil(FontEngine::metrics(font).lineHeight - 1e-9)};
}

Size StringDrawing::sizeWithFont(std::string_view text, const Font& font, Size constrainedSize, LineBreakMode mode) {
  FontMetrics m = FontEngine::metrics(font);
  Layout layout(font, constrainedSize.width, linesFitting(constrainedSize.height, m.lineHeight), mode);
  return sizeOfLines(layout.run(text), m.lineHeight);
}

Size StringDrawing::drawAtPoint(GraphicsContext& context, std::string_view text, Point point, const Font& font) {
  FontMetrics m = FontEngine::metrics(font);
  // The point is the top of the line, so the baseline lies one ascender below it.
  context.fillPath(FontEngine::pathForString(font, text, {point.x, point.y + m.ascender}));
  return sizeWithFont(text, font);
}

Size StringDrawing::drawInRect(GraphicsContext& context, std::string_view text, const Rect& rect, const Font& font,
                               LineBreakMode mode, TextAlignment alignment) {
  FontMetrics m = FontEngine::metrics(font);
  Rect r = rect.standardized();
  Layout layout(font, r.width(), linesFitting(r.height(), m.lineHeight), mode);
  std::vector<Line> lines = layout.run(text);
  // Clip wraps like WordWrap, and this clip to the rectangle is what cuts text at its edges. The
  // saved state is restored after the lines are drawn.
  if (mode == LineBreakMode::Clip) {
    context.saveGState();
    context.clipToRect(r);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    double x = r.minX();
    // Alignment uses the line's measured width, which leaves out trailing blanks, so they do not
    // push centred or right-aligned lines to the left.
    if (alignment == TextAlignment::Center) x += (r.width() - lines[i].width) / 2;
    if (alignment == TextAlignment::Right) x += r.width() - lines[i].width;
    // Line i sits i line heights below the top, with its baseline one ascender lower.
    double baseline = r.minY() + i * m.lineHeight + m.ascender;
    context.fillPath(FontEngine::pathForString(font, toUtf8(lines[i].text), {x, baseline}));
  }
  if (mode == LineBreakMode::Clip) context.restoreGState();
  return sizeOfLines(lines, m.lineHeight);
}

}  // namespace platform
