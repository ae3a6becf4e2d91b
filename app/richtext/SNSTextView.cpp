/*
 * Lays out the units of its components in lines, wrapping whenever the next unit would pass
 * limit() or a unit has zero size, and then draws them. calculateTextHeight, calculateTextWidth
 * and drawInContext walk the units the same way, calling lineInfoWithComponentIndex at each break
 * for the next line's metrics, which land in the shared lineInfo member. Height and width are
 * cached behind stale flags that any change to the component list sets, and a draw refreshes both
 * caches and every component's hot zones. Touch handling finds components through those hot zones,
 * so it only works after a draw.
 */
#include "app/richtext/SNSTextView.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Touch.h"

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
bool isZero(const Size& s) { return s.width == 0 && s.height == 0; }
}  // namespace

// maxTextWidth is taken once from the frame's width.
SNSTextView::SNSTextView(const Rect& frame) : platform::View(frame), maxTextWidth(frame.size.width) {
  platform::View::setBackgroundColor(platform::Color::clear());
}

void SNSTextView::setTextViewComponents(const std::optional<ComponentList>& components) {
  // nullopt keeps the current list; any list, even an empty one, replaces it with its non-null
  // entries.
  if (!components) return;
  components_.clear();
  for (const auto& c : *components)
    if (c) components_.push_back(c);
  markStale();
}

void SNSTextView::addTextViewComponent(std::shared_ptr<SNSTextViewComponent> component) {
  if (!component) return;
  components_.push_back(std::move(component));
  markStale();
}

void SNSTextView::removeAllComponent() {
  components_.clear();
  markStale();
}

std::shared_ptr<SNSTextViewComponent> SNSTextView::componentWithIdentifier(const std::string& identifier) const {
  for (const auto& c : components_)
    if (c && c->identifier == identifier) return c;
  return nullptr;
}

double SNSTextView::textHeight() {
  if (heightStale_) {
    textHeight_ = calculateTextHeight();
    heightStale_ = false;
  }
  // bottomPadding is added here, while topPadding is already inside the computed height through
  // the first baseline.
  return textHeight_ + bottomPadding;
}

double SNSTextView::textWidth() {
  if (widthStale_) {
    textWidth_ = calculateTextWidth();
    widthStale_ = false;
  }
  // The cached width excludes both side paddings, which are added back here.
  return leftPadding + textWidth_ + rightPadding;
}

void SNSTextView::setBackgroundColor(std::optional<platform::Color> color) {
  platform::View::setBackgroundColor(color);
  textViewBackgroundColor = color.value_or(platform::Color::clear());
}

const SNSTextLineInfo& SNSTextView::lineInfoWithComponentIndex(size_t c, int64_t u, double startBaseline,
                                                               double prevLineDescender) {
  double x = leftPadding, width = 0, ascender = 0, descender = 0;
  bool ended = false;
  for (size_t ci = c; ci < components_.size() && !ended; ++ci) {
    auto& component = *components_[ci];
    const int64_t n = component.numUnits();
    // The metrics cover every component the line touches, including the one where it ends.
    ascender = std::max(ascender, component.ascender());
    descender = std::min(descender, component.descender());
    // Starts at unit u of component c, then continues through each later component from its first
    // unit. It stops when a unit would pass limit(), or at a zero-size unit, which opens the next
    // line; the starting unit is exempt from the zero-size test so a break can open a line.
    for (int64_t ui = (ci == c ? u : 0); ui < n; ++ui) {
      Size size = component.sizeWithUnitAtIndex(ui);
      const bool first = ci == c && ui == u;
      if (x + size.width + letterSpacing > limit() || (!first && isZero(size))) {
        ended = true;
        break;
      }
      width += size.width;
      x += size.width + letterSpacing;
    }
  }
  lineInfo.ascender = ascender;
  lineInfo.descender = descender;
  lineInfo.width = width;
  lineInfo.height = ascender - descender;
  lineInfo.prevDescender = prevLineDescender;
  // The first line (startBaseline 0) sits at topPadding plus its ascender. Each later line steps
  // down by its ascender, the previous descender (negative, so subtracting it adds) and
  // lineSpacing: baseline 14, previous descender -4, ascender 12 and spacing 3 give 33.
  lineInfo.baseline = startBaseline == 0 ? ascender + topPadding
                                         : startBaseline + ascender - prevLineDescender + lineSpacing;
  // Returns the member lineInfo, which the next call overwrites, so callers copy the fields they
  // need first.
  return lineInfo;
}

double SNSTextView::calculateTextHeight() {
  // With no components the height is just topPadding.
  if (components_.empty()) return topPadding;
  const auto& first = lineInfoWithComponentIndex(0, 0, 0, 0);
  double baseline = first.baseline, descender = first.descender;
  double x = leftPadding;
  for (size_t ci = 0; ci < components_.size(); ++ci) {
    auto& component = *components_[ci];
    const int64_t n = component.numUnits();
    for (int64_t ui = 0; ui < n; ++ui) {
      Size size = component.sizeWithUnitAtIndex(ui);
      double next = x + size.width + letterSpacing;
      // On a break, a zero-size unit is consumed and the new line starts empty at leftPadding; any
      // other unit becomes the first unit of the new line.
      if (next > limit() || isZero(size)) {
        const auto& line = lineInfoWithComponentIndex(ci, ui, baseline, descender);
        baseline = line.baseline;
        descender = line.descender;
        x = leftPadding + (isZero(size) ? 0 : size.width + letterSpacing);
      } else {
        x = next;
      }
    }
  }
  // The last line's baseline minus its descender.
  return baseline - descender;
}

double SNSTextView::calculateTextWidth() {
  double x = leftPadding, widest = leftPadding;
  for (const auto& c : components_) {
    const int64_t n = c->numUnits();
    for (int64_t ui = 0; ui < n; ++ui) {
      Size size = c->sizeWithUnitAtIndex(ui);
      // A zero-size unit restarts the line; x includes the letterSpacing after each unit.
      x = isZero(size) ? leftPadding : x + size.width + letterSpacing;
      // Any overflow means some line wraps, so the width becomes the whole space between the side
      // paddings.
      if (x > limit()) return maxTextWidth - leftPadding - rightPadding;
      widest = std::max(widest, x);
    }
  }
  return widest - leftPadding;
}

double SNSTextView::lineStartX(double lineWidth) const {
  // Right and centre alignment measure from maxTextWidth, and centring ignores both paddings.
  if (alignType == 3) return maxTextWidth - lineWidth - rightPadding;
  if (alignType == 2) return (maxTextWidth - lineWidth) / 2;
  return leftPadding;
}

void SNSTextView::contextDrawRoundRect(platform::GraphicsContext& context, const Rect& rect,
                                       const platform::Color& color) {
  // Starting at the middle of the left edge, each addArcToPoint rounds one corner in turn with
  // radius 3; saving and restoring the state keeps the fill colour from outlasting the call.
  const double r = 3;
  const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  context.saveGState();
  context.setFillColor(color);
  context.beginPath();
  context.moveToPoint(x0, (y0 + y1) / 2);
  context.addArcToPoint(x0, y0, x1, y0, r);
  context.addArcToPoint(x1, y0, x1, y1, r);
  context.addArcToPoint(x1, y1, x0, y1, r);
  context.addArcToPoint(x0, y1, x0, y0, r);
  context.closePath();
  context.fillPath();
  context.restoreGState();
}

void SNSTextView::drawRect(const Rect&) {
  // Draws only when an image context is current.
  if (auto context = platform::ImageContext::current()) drawInContext(*context);
}

void SNSTextView::drawInContext(platform::GraphicsContext& context) {
  const auto& first = lineInfoWithComponentIndex(0, 0, 0, 0);
  double baseline = first.baseline, descender = first.descender;
  double x = lineStartX(first.width);
  // Drawn over what lies below it (the context is shared with the views behind): only its own
  // background colour covers them.
  SNSGraphicUtil::drawRect(bounds(), textViewBackgroundColor, context);
  // The caches are rebuilt as the lines are laid out, so after a draw textHeight and textWidth
  // need no recompute.
  double cachedWidth = first.width;
  double cachedHeight = baseline - descender;
  for (size_t ci = 0; ci < components_.size(); ++ci) {
    auto& component = *components_[ci];
    const int64_t n = component.numUnits();
    const double ascender = component.ascender();
    const double compDescender = component.descender();
    // s marks where this component's run on the current line begins. Each run becomes one hot-zone
    // rect spanning the component's ascender to its descender around that line's baseline.
    double s = x;
    std::vector<Rect> rects;
    for (int64_t ui = 0; ui < n; ++ui) {
      Size size = component.sizeWithUnitAtIndex(ui);
      double next = x + size.width + letterSpacing;
      if (next > limit() || isZero(size)) {
        // Closes the run on the old line before the break moves x and the baseline.
        rects.emplace_back(s, baseline - ascender, x - s, ascender - compDescender);
        const auto& line = lineInfoWithComponentIndex(ci, ui, baseline, descender);
        x = s = lineStartX(line.width);
        baseline = line.baseline;
        descender = line.descender;
        cachedHeight = baseline - descender;
        cachedWidth = std::max(cachedWidth, line.width);
        // Same rule as calculateTextHeight: a zero-size unit takes no room on the new line.
        next = isZero(size) ? x : x + size.width + letterSpacing;
      }
      component.drawAtPositionX(x, &context, baseline, ui, this);
      x = next;
    }
    rects.emplace_back(s, baseline - ascender, x - s, ascender - compDescender);
    // Hot zones are replaced, not appended, on every draw.
    component.resetHotZoneRects();
    for (const auto& r : rects) component.addHotZoneRect(r);
  }
  textHeight_ = cachedHeight;
  textWidth_ = cachedWidth;
  heightStale_ = widthStale_ = false;
}

// ---- touches

std::shared_ptr<SNSTextViewComponent> SNSTextView::componentAt(Point p) const {
  // Searched from the last component, so later ones win where hot zones overlap.
  for (auto it = components_.rbegin(); it != components_.rend(); ++it)
    if ((*it)->hotRectsContainsPoint(p)) return *it;
  return nullptr;
}

void SNSTextView::touchBeganAt(Point p) {
  auto d = delegate.lock();
  // Without a live delegate nothing is tracked, so later moves are ignored and an end only clears
  // state.
  if (!d) return;
  auto found = componentAt(p);
  if (!found) return;
  currentTouchDownComponent = currentTouchOverComponent = found;
  found->highlight = true;
  setNeedsDisplay();
  d->textViewTouchBeginWithComponent(*this, *found);
}

void SNSTextView::touchMovedTo(Point p) {
  auto d = delegate.lock();
  if (!d || !currentTouchDownComponent) return;
  auto down = currentTouchDownComponent;
  if (down->hotRectsContainsPoint(p)) {
    // The delegate hears over and out only when the finger crosses the pressed component's hot
    // zones, not on every move, and the highlight follows.
    if (currentTouchOverComponent != down) {
      d->textViewTouchOverWithComponent(*this, *down);
      down->highlight = true;
      currentTouchOverComponent = down;
      setNeedsDisplay();
    }
  } else if (currentTouchOverComponent == down) {
    d->textViewTouchOutWithComponent(*this, *down);
    down->highlight = false;
    currentTouchOverComponent = nullptr;
    setNeedsDisplay();
  }
}

void SNSTextView::touchEndedAt(Point p) {
  auto d = delegate.lock();
  auto down = currentTouchDownComponent;
  if (d && down) {
    // A tap needs the pressed component to still be in the list and the release point to lie
    // inside its hot zones.
    for (auto it = components_.rbegin(); it != components_.rend(); ++it)
      if (*it == down && (*it)->hotRectsContainsPoint(p)) {
        d->textViewTappedWithComponent(*this, *down);
        break;
      }
  }
  // Highlight and tracking are cleared even without a delegate or a tap.
  if (down) down->highlight = false;
  currentTouchDownComponent = currentTouchOverComponent = nullptr;
  setNeedsDisplay();
}

void SNSTextView::touchesBegan(const platform::TouchSet& touches, platform::Event*) {
  // Only the last touch of the set is used.
  if (!touches.empty()) touchBeganAt(touches.back()->locationInView(this));
}
void SNSTextView::touchesMoved(const platform::TouchSet& touches, platform::Event*) {
  if (!touches.empty()) touchMovedTo(touches.back()->locationInView(this));
}
void SNSTextView::touchesEnded(const platform::TouchSet& touches, platform::Event*) {
  if (!touches.empty()) touchEndedAt(touches.back()->locationInView(this));
}

std::optional<std::string> SNSTextView::displayedText() const {
  std::optional<std::string> text;
  for (const auto& c : components_) {
    // Only SNSStringComponent pieces count; the result stays nullopt when there are none and is ""
    // when they are all empty.
    if (auto s = std::dynamic_pointer_cast<SNSStringComponent>(c)) text = text.value_or("") + s->text();
  }
  return text;
}
