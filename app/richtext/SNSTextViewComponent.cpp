/*
 * Formats, text metrics and drawing for the rich text view's components. A component reports how
 * many units it has, each unit's size and its ascender and descender, and draws one unit at a time
 * at an x and baseline the view chooses. Each drawAtPositionX override draws and then calls the
 * base one, which records that baseline and the x of unit 0. String components split their text
 * into display units once, and measure them once per font through their format, which may cache
 * sizes by string. Image and Lumo emoji components are a single unit of a fixed size, and
 * SNSGraphicUtil fills the highlight and hot-zone shapes.
 */
#include "app/richtext/SNSTextViewComponent.h"

#include <cmath>
#include <cstdio>

#include "app/richtext/SNSEmojiUtil.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/FontEngine.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/StringDrawing.h"

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

// ---- SNSTextFormat

SNSTextFormat::SNSTextFormat() : font(platform::Font::systemFont(14)), sizeHash(std::map<std::string, Size>{}) {}

SNSTextFormat::SNSTextFormat(platform::Font f, Color c, int32_t decoration)
    : font(std::move(f)), color(c), textDecoration(decoration) {}

std::shared_ptr<SNSTextFormat> SNSTextFormat::defaultTextFormat() {
  // One instance for the process: every component given the default format shares it, so changing
  // a field here changes all of them. It has no sizeHash, so sizeWithString measures on every
  // call.
  static auto format = std::make_shared<SNSTextFormat>(platform::Font::systemFont(16), Color::black(), 0);
  return format;
}

std::shared_ptr<SNSTextFormat> SNSTextFormat::defaultLinkTextFormat() {
  // Built once inside a lambda so the highlight fields are already set when the shared instance is
  // first handed out.
  static auto format = [] {
    Color blue = Color::rgba(50 / 255.0, 79 / 255.0, 133 / 255.0, 1);
    auto f = std::make_shared<SNSTextFormat>(platform::Font::systemFont(16), blue, 0);
    f->highlightColor = blue;
    f->highlightBackgroundColor = Color::rgba(50 / 255.0, 79 / 255.0, 133 / 255.0, 0.25);
    return f;
  }();
  return format;
}

// A cache hit returns without measuring. Only formats that have a sizeHash, such as one made by
// the no-argument constructor, remember sizes, keyed by the exact string.
Size SNSTextFormat::sizeWithString(const std::string& s) {
  if (sizeHash) {
    auto it = sizeHash->find(s);
    if (it != sizeHash->end()) return it->second;
  }
  Size size = platform::StringDrawing::sizeWithFont(s, font);
  if (sizeHash) (*sizeHash)[s] = size;
  return size;
}

std::string SNSTextLineInfo::description() const {
  char buf[200];
  // snprintf cuts the text off at the 200-byte buffer rather than writing past it.
  std::snprintf(buf, sizeof buf, "<SNSTextLineInfo> width: %f, height: %f, baseline: %f, descender: %f, acender: %f",
                width, height, baseline, descender, ascender);
  return buf;
}

// ---- SNSTextViewComponent

Size SNSTextViewComponent::sizeWithUnitAtIndex(int64_t) { return {}; }

// The text view calls this for each unit in turn. Overrides draw first and then call here, so
// baseline holds the last base drawn and startX the x of the component's first unit.
void SNSTextViewComponent::drawAtPositionX(double x, platform::GraphicsContext*, double base, int64_t index,
                                           platform::View*) {
  baseline = base;
  if (index == 0) startX = x;
}

bool SNSTextViewComponent::hotRectsContainsPoint(Point p) const {
  for (const auto& r : rects)
    if (r.contains(p)) return true;
  return false;
}

// Debug aid: one random pale colour per call, with red and blue equal, painted half transparent
// over every hot rect.
void SNSTextViewComponent::drawAllHotzoneRectWithCGContext(platform::GraphicsContext& context) const {
  double rb = (155 + platform::Random::shared().uniform(100)) / 255.0;
  double g = (155 + platform::Random::shared().uniform(100)) / 255.0;
  for (const auto& r : rects) SNSGraphicUtil::drawRect(r, Color::rgba(rb, g, rb, 0.5), context);
}

// ---- SNSStringComponent

SNSStringComponent::SNSStringComponent(std::string text) : SNSStringComponent(std::move(text), SNSTextFormat::defaultTextFormat()) {}

SNSStringComponent::SNSStringComponent(std::string text, std::shared_ptr<SNSTextFormat> format)
    // Text from outside may be malformed: it is made valid before any range is taken of it.
    : text_(platform::Text::substring(text, {0, platform::Text::utf16Length(text)})), format_(std::move(format)) {}

// The split happens on the first call only, and units_ stays valid afterwards because text_ has no
// setter.
int64_t SNSStringComponent::numUnits() {
  if (!units_) {
    units_.emplace();
    for (const auto& unit : SNSEmojiUtil::units(text_)) units_->emplace_back(unit.text);
  }
  return static_cast<int64_t>(units_->size());
}

// Units are split first so units_ is always filled below. Metrics are recomputed only when nothing
// has been measured yet or the format's font differs from the measured one; setFormat clears
// measuredFont_, so a new format is always measured.
void SNSStringComponent::measure() {
  numUnits();
  if (!format_ || (measuredFont_ && *measuredFont_ == format_->font)) return;
  measuredFont_ = format_->font;
  fontAscender_ = format_->font.ascender();
  fontDescender_ = format_->font.descender();
  unitSizes_.clear();
  unitSizes_.reserve(units_->size());
  // A newline unit takes no space, so a line break adds neither width nor height.
  for (const auto& unit : *units_) unitSizes_.push_back(unit == "\n" ? Size{} : format_->sizeWithString(unit));
}

double SNSStringComponent::ascender() {
  if (!format_) return 0;
  measure();
  return fontAscender_;
}

double SNSStringComponent::descender() {
  if (!format_) return 0;
  measure();
  return fontDescender_;
}

// An index out of range or a missing format gives a zero size instead of failing.
Size SNSStringComponent::sizeWithUnitAtIndex(int64_t index) {
  numUnits();
  if (index < 0 || index >= static_cast<int64_t>(units_->size()) || !format_) return {};
  measure();
  return unitSizes_[static_cast<size_t>(index)];
}

void SNSStringComponent::drawAtPositionX(double x, platform::GraphicsContext* context, double base, int64_t index,
                                         platform::View* superView) {
  numUnits();
  if (context && format_) {
    Color color = format_->color;
    if (highlight) {
      // The background is painted once, with unit 0, under every hot rect, each grown by 2 left
      // and right and 1 up and down with radius 3. A rect at (10, 20) of 50 × 16 becomes (8, 19)
      // of 54 × 18.
      if (index == 0 && format_->highlightBackgroundColor)
        for (const auto& r : rects)
          SNSGraphicUtil::drawRoundRect(Rect(r.origin.x - 2, r.origin.y - 1, r.size.width + 4, r.size.height + 2), 3,
                                        *format_->highlightBackgroundColor, *context);
      if (format_->highlightColor) color = *format_->highlightColor;
    }
    if (index >= 0 && index < static_cast<int64_t>(units_->size())) {
      const std::string& unit = (*units_)[index];
      const auto& font = format_->font;
      // Saved and restored so the fill, stroke and line width set here don't carry over to later
      // units.
      context->saveGState();
      context->setFillColor(color);
      // StringDrawing takes the top-left point, so the top is the baseline minus the ascender.
      platform::StringDrawing::drawAtPoint(*context, unit, Point{x, base - font.ascender()}, font);
      if (format_->textDecoration != 0) {
        double width = platform::FontEngine::widthOfString(font, unit);
        // Decoration 1 draws at baseline minus descender, which is below the baseline when
        // descender is negative. Any other non-zero value strikes through halfway between them:
        // with ascender 15 and descender -4, y is base - 5.5.
        double y = format_->textDecoration == 1 ? base - font.descender()
                                                : base - (font.ascender() + font.descender()) / 2;
        context->setStrokeColor(color);
        context->setLineWidth(1);
        context->strokeLineSegments({Point{x, y}, Point{x + width, y}});
      }
      context->restoreGState();
    }
  }
  SNSTextViewComponent::drawAtPositionX(x, context, base, index, superView);
}

// ---- SNSLinkComponent

SNSLinkComponent::SNSLinkComponent(std::string text, std::shared_ptr<SNSTextFormat> format, std::string link)
    : SNSStringComponent(std::move(text), format ? std::move(format) : SNSTextFormat::defaultLinkTextFormat()) {
  // The link is stored as a std::string in userInfo. link() gives an empty string if userInfo
  // later holds another type.
  userInfo = std::move(link);
}

std::string SNSLinkComponent::link() const {
  auto p = std::any_cast<std::string>(&userInfo);
  return p ? *p : std::string();
}

// ---- SNSImageComponent

SNSImageComponent::SNSImageComponent(std::shared_ptr<platform::Image> image, Size size) {
  // setImage also makes this a one-unit component.
  setImage(std::move(image));
  // Either side 0 or less takes the picture's own size, or zero with no picture: {0, 30} with a 40
  // × 20 picture gives 40 × 20.
  if (size.width <= 0 || size.height <= 0) size = image_ ? image_->size() : Size{};
  imageSize = size;
}

std::shared_ptr<platform::Image> SNSImageComponent::bundleImage(const std::string& name) {
  // Only pictures of the bundle: a name that holds a path finds nothing.
  if (name.empty() || name.front() == '/' || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos)
    return nullptr;
  return platform::Image::imageNamed(name);
}

std::shared_ptr<SNSImageComponent> SNSImageComponent::withImageName(const std::string& name, Size size) {
  return std::make_shared<SNSImageComponent>(bundleImage(name), size);
}

void SNSImageComponent::drawAtPositionX(double x, platform::GraphicsContext* context, double base, int64_t index,
                                        platform::View* superView) {
  // Drawn once, for unit 0, with its top at baseline minus ascender(). A plain image's ascender is
  // its height, so it sits on the baseline. A Lumo emoji's ascender of 18 leaves 6 of its 24 below
  // the baseline, matching its descender of -6.
  if (index == 0 && context && image_)
    image_->drawInRect(*context, Rect(x, base - ascender(), imageSize.width, imageSize.height));
  SNSTextViewComponent::drawAtPositionX(x, context, base, index, superView);
}

std::string SNSImageComponent::description() const {
  char buf[120];
  std::snprintf(buf, sizeof buf, "[img: width: %f, height: %f]", imageSize.width, imageSize.height);
  return buf;
}

// ---- SNSLumoEmojiComponent

SNSLumoEmojiComponent::SNSLumoEmojiComponent(const std::string& emojiName)
    : SNSImageComponent(SNSLumoEmojiUtil::imageWithEmojiName(emojiName), Size{24, 24}) {
  imageSize = Size{24, 24};
}

// ---- SNSGraphicUtil

void SNSGraphicUtil::drawRect(const Rect& rect, const Color& color, platform::GraphicsContext& context) {
  context.saveGState();
  context.setFillColor(color);
  context.fillRect(rect);
  context.restoreGState();
}

void SNSGraphicUtil::drawRoundRect(const Rect& rect, double radius, const Color& color,
                                   platform::GraphicsContext& context, uint32_t corners) {
  const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  // The radius is clamped between 0 and half the shorter side: radius 8 on a 40 × 10 rect becomes
  // 5, so opposite arcs meet but never cross.
  radius = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
  // A corner whose bit is clear gets radius 0 and is drawn square.
  auto r = [&](uint32_t bit) { return (corners & bit) ? radius : 0.0; };
  context.saveGState();
  context.setFillColor(color);
  context.beginPath();
  // Down the left edge, along the bottom, up the right edge, along the top (y grows downward);
  // each rounded corner is a quarter circle tangent to both edges.
  context.moveToPoint(x0, y0 + r(kMinXMinY));
  // addArcToPoint bends toward the corner and ends tangent to the next edge, one radius past the
  // corner.
  if (r(kMinXMaxY) > 0) context.addArcToPoint(x0, y1, x0 + radius, y1, radius); else context.addLineToPoint(x0, y1);
  if (r(kMaxXMaxY) > 0) context.addArcToPoint(x1, y1, x1, y1 - radius, radius); else context.addLineToPoint(x1, y1);
  if (r(kMaxXMinY) > 0) context.addArcToPoint(x1, y0, x1 - radius, y0, radius); else context.addLineToPoint(x1, y0);
  if (r(kMinXMinY) > 0) context.addArcToPoint(x0, y0, x0, y0 + radius, radius); else context.addLineToPoint(x0, y0);
  context.closePath();
  context.fillPath();
  context.restoreGState();
}
