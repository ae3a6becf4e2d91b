#include "platform/ui/ViewRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Placeholders show in a light grey, as the phone's text fields draw them.
const Color kPlaceholderColor = Color::white(0.7);

// The rectangle, rounded by the radius (limited to half the shorter side).
Path shapeOf(const Rect& r, double radius) {
  Path p;
  double limit = std::min(r.width(), r.height()) / 2;
  radius = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, limit);
  if (radius > 0) {
    p.addRoundedRect(r, radius, radius);
  } else {
    p.addRect(r);
  }
  return p;
}

// A band of the width along the inside of the rounded rectangle.
// A background: the rounded rectangle filled with the colour, when there is one that shows.
void fillShape(GraphicsContext& c, const Rect& r, double radius, const std::optional<Color>& color) {
  if (!color || !(color->alpha > 0)) return;
  c.saveGState();
  c.setFillColor(*color);
  c.fillPath(shapeOf(r, radius));
  c.restoreGState();
}

// Masking to bounds: what follows is clipped to the rounded rectangle.
void clipToShape(GraphicsContext& c, const Rect& r, double radius) {
  c.beginPath();
  c.addPath(shapeOf(r, radius));
  c.clip();
}

void fillRing(GraphicsContext& c, const Rect& r, double radius, double width, const Color& color) {
  if (!(width > 0) || color.alpha <= 0 || r.isEmpty()) return;
  Path ring = shapeOf(r, radius);
  Rect inner = r.insetBy(width, width);
  if (inner.size.width > 0 && inner.size.height > 0) ring.addPath(shapeOf(inner, std::max(0.0, radius - width)));
  c.saveGState();
  c.setFillColor(color);
  c.fillPath(ring, true);
  c.restoreGState();
}

// Where a picture of `image` points goes inside `bounds` under the content mode.
Rect placeImage(const Rect& bounds, Size image, ViewContentMode mode) {
  double w = bounds.width(), h = bounds.height();
  double iw = image.width, ih = image.height;
  switch (mode) {
    case ViewContentMode::ScaleToFill:
    case ViewContentMode::Redraw:
      return bounds;
    case ViewContentMode::ScaleAspectFit:
    case ViewContentMode::ScaleAspectFill: {
      double s = mode == ViewContentMode::ScaleAspectFit ? std::min(w / iw, h / ih) : std::max(w / iw, h / ih);
      iw *= s, ih *= s;
      break;
    }
    default:
      break;
  }
  double left = bounds.minX(), right = bounds.maxX() - iw, midX = bounds.minX() + (w - iw) / 2;
  double top = bounds.minY(), bottom = bounds.maxY() - ih, midY = bounds.minY() + (h - ih) / 2;
  double x = midX, y = midY;
  switch (mode) {
    case ViewContentMode::Top:
      y = top;
      break;
    case ViewContentMode::Bottom:
      y = bottom;
      break;
    case ViewContentMode::Left:
      x = left;
      break;
    case ViewContentMode::Right:
      x = right;
      break;
    case ViewContentMode::TopLeft:
      x = left, y = top;
      break;
    case ViewContentMode::TopRight:
      x = right, y = top;
      break;
    case ViewContentMode::BottomLeft:
      x = left, y = bottom;
      break;
    case ViewContentMode::BottomRight:
      x = right, y = bottom;
      break;
    default:
      break;
  }
  return Rect(x, y, iw, ih);
}

void drawImageView(ImageView& view, GraphicsContext& c) {
  auto image = view.displayedImage();
  if (!image) return;
  Size size = image->size();
  if (!(size.width > 0) || !(size.height > 0)) return;
  image->drawInRect(c, placeImage(view.bounds(), size, view.contentMode()));
}

// Room between a text field's edges and its text, by border style.
double textFieldInset(TextBorderStyle style) {
  switch (style) {
    case TextBorderStyle::None:
      return 0;
    case TextBorderStyle::Line:
      return 2;
    case TextBorderStyle::Bezel:
      return 4;
    case TextBorderStyle::RoundedRect:
      return 7;
  }
  return 0;
}

void drawTextField(TextField& field, GraphicsContext& c) {
  Rect b = field.bounds();
  switch (field.borderStyle()) {
    case TextBorderStyle::None:
      break;
    case TextBorderStyle::Line:
      fillRing(c, b, 0, 1, Color::black());
      break;
    case TextBorderStyle::Bezel:
      fillRing(c, b, 0, 1, Color::white(0.5));
      break;
    case TextBorderStyle::RoundedRect:
      c.setFillColor(Color::whiteColor());
      c.fillPath(shapeOf(b, 5));
      fillRing(c, b, 5, 1, Color::white(0.75));
      break;
  }
  // The text while there is some (bullets for secure entry), else the placeholder.
  std::string shown = field.text().empty() ? field.placeholder() : field.displayedText().value_or("");
  if (shown.empty()) return;
  const Font& font = field.font();
  double lineHeight = std::ceil(font.lineHeight());
  double inset = textFieldInset(field.borderStyle());
  Rect inner = b.insetBy(inset, 0);
  if (inner.size.width <= 0) return;
  double y = inner.minY() + (inner.height() - lineHeight) / 2;
  if (field.contentVerticalAlignment() == ControlContentVerticalAlignment::Top) y = inner.minY() + inset / 2;
  if (field.contentVerticalAlignment() == ControlContentVerticalAlignment::Bottom) {
    y = inner.maxY() - inset / 2 - lineHeight;
  }
  Rect line(inner.minX(), y, inner.width(), lineHeight);
  c.saveGState();
  c.setFillColor(field.text().empty() ? kPlaceholderColor : field.textColor());
  double width = StringDrawing::sizeWithFont(shown, font).width;
  if (field.isEditing() && width > line.width()) {
    // While typing, the end of the text (where the caret is) shows.
    c.clipToRect(line);
    StringDrawing::drawAtPoint(c, shown, {line.maxX() - width, line.minY()}, font);
  } else {
    StringDrawing::drawInRect(c, shown, line, font, LineBreakMode::TailTruncation, field.textAlignment());
  }
  c.restoreGState();
}

void drawTextView(TextView& view, GraphicsContext& c) {
  if (view.text().empty()) return;
  double pad = TextView::kTextPadding;
  double width = view.bounds().width() - 2 * pad;
  if (width <= 0) return;
  c.saveGState();
  c.setFillColor(view.textColor());
  // Content coordinates: the scrolled part shows through the bounds.
  StringDrawing::drawInRect(c, view.text(), Rect(pad, pad, width, 0), view.font(), LineBreakMode::WordWrap,
                            view.textAlignment());
  c.restoreGState();
}

// A slider: the track left of the thumb, the track right of it, the thumb; each from the
// slider's picture when it has one, else plain (a blue and a grey line, a white disc).
void drawSlider(Slider& slider, GraphicsContext& c) {
  const Rect b = slider.bounds();
  const Point thumb = slider.thumbCenterForValue(slider.value());
  const double trackHeight = 4, y = b.midY() - trackHeight / 2;
  const Rect left(b.minX(), y, std::max(0.0, thumb.x - b.minX()), trackHeight);
  const Rect right(thumb.x, y, std::max(0.0, b.maxX() - thumb.x), trackHeight);
  c.saveGState();
  if (auto image = slider.minimumTrackImage()) {
    image->drawInRect(c, Rect(left.origin.x, b.midY() - image->size().height / 2, left.size.width, image->size().height));
  } else {
    c.setFillColor(Color::rgba(0.0, 0.48, 1.0, 1));
    c.fillRect(left);
  }
  if (auto image = slider.maximumTrackImage()) {
    image->drawInRect(c, Rect(right.origin.x, b.midY() - image->size().height / 2, right.size.width, image->size().height));
  } else {
    c.setFillColor(Color::rgba(0.72, 0.72, 0.72, 1));
    c.fillRect(right);
  }
  if (auto image = slider.thumbImage()) {
    const Size s = image->size();
    image->drawInRect(c, Rect(thumb.x - s.width / 2, thumb.y - s.height / 2, s.width, s.height));
  } else {
    const double r = Slider::kThumbWidth / 2;
    c.setFillColor(Color::white(1));
    c.beginPath();
    c.addEllipseInRect(Rect(thumb.x - r, thumb.y - r, 2 * r, 2 * r));
    c.fillPath();
  }
  c.restoreGState();
}

// What the view shows of itself: the toolkit's own pictures and texts, then what drawRect draws.
void drawOwnContent(View& view, GraphicsContext& c) {
  if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
    drawImageView(*imageView, c);
  } else if (auto* button = dynamic_cast<Button*>(&view)) {
    if (auto background = button->currentBackgroundImage()) background->drawInRect(c, view.bounds());
  } else if (auto* field = dynamic_cast<TextField*>(&view)) {
    drawTextField(*field, c);
  } else if (auto* textView = dynamic_cast<TextView*>(&view)) {
    drawTextView(*textView, c);
  } else if (auto* slider = dynamic_cast<Slider*>(&view)) {
    drawSlider(*slider, c);
  }
  // drawRect draws into the current context, in the view's coordinates.
  std::shared_ptr<GraphicsContext> current(&c, [](GraphicsContext*) {});
  ImageContext::push(current);
  c.saveGState();
  view.drawRect(view.bounds());
  c.restoreGState();
  ImageContext::pop();
  view.clearNeedsDisplay();
}

void drawTree(View& view, GraphicsContext& c);
void drawLayerTree(Layer& layer, GraphicsContext& c);

// The sublayers of a layer, each at its frame (in the layer's coordinates).
void drawSublayers(const Layer& layer, GraphicsContext& c) {
  auto sublayers = layer.sublayers();  // drawing code may change the tree
  for (auto& sub : sublayers) {
    Rect f = sub->frame();
    c.saveGState();
    c.translateCTM(f.origin.x, f.origin.y);
    drawLayerTree(*sub, c);
    c.restoreGState();
  }
}

// A layer of its own, in its own coordinates.
void drawLayerTree(Layer& layer, GraphicsContext& c) {
  double opacity = layer.opacity();
  if (layer.isHidden() || !(opacity > 0)) return;
  Rect b = layer.bounds();
  double radius = layer.cornerRadius();
  c.saveGState();
  c.setAlpha(c.alpha() * std::min(opacity, 1.0));
  fillShape(c, b, radius, layer.backgroundColor());
  c.saveGState();
  if (layer.masksToBounds()) clipToShape(c, b, radius);
  c.saveGState();
  layer.drawInContext(c);
  c.restoreGState();
  drawSublayers(layer, c);
  c.restoreGState();
  fillRing(c, b, radius, layer.borderWidth(), layer.borderColor());
  c.restoreGState();
}

// Background, content, subviews (clipped when the layer masks to bounds), border: in the view's
// coordinates.
void drawLayer(View& view, GraphicsContext& c) {
  Rect b = view.bounds();
  const Layer& layer = *view.layer();
  double radius = layer.cornerRadius();
  fillShape(c, b, radius, view.backgroundColor());
  c.saveGState();
  if (layer.masksToBounds()) clipToShape(c, b, radius);
  drawOwnContent(view, c);
  drawSublayers(layer, c);
  auto subviews = view.subviews();  // drawing code may change the tree
  for (auto& sub : subviews) {
    Rect sb = sub->bounds();
    Point centre = sub->center();
    c.saveGState();
    c.translateCTM(centre.x, centre.y);
    c.concatCTM(sub->transform());
    c.translateCTM(-(sb.origin.x + sb.size.width / 2), -(sb.origin.y + sb.size.height / 2));
    drawTree(*sub, c);
    c.restoreGState();
  }
  c.restoreGState();
  fillRing(c, b, radius, layer.borderWidth(), layer.borderColor());
}

// Draws the view (whose coordinates the context's user space is) with its alpha: a translucent
// view is drawn on a layer of its own first, so that its parts do not show through each other.
void drawTree(View& view, GraphicsContext& c) {
  double alpha = view.alpha();
  if (view.isHidden() || !(alpha > 0)) return;
  if (alpha >= 1) {
    drawLayer(view, c);
    return;
  }
  double scale = c.scale() > 0 ? c.scale() : 1;
  auto group = GraphicsContext::createImageContext({c.width() / scale, c.height() / scale}, false, scale);
  if (!group || group->width() != c.width() || group->height() != c.height()) {
    c.saveGState();
    c.setAlpha(c.alpha() * alpha);
    drawLayer(view, c);
    c.restoreGState();
    return;
  }
  group->concatCTM(c.ctm().concat(group->ctm().inverted()));
  drawLayer(view, *group);
  auto picture = group->makeImage();
  if (!picture) return;
  c.saveGState();
  c.concatCTM(c.ctm().inverted());  // device space: one unit a pixel, y up
  c.setAlpha(c.alpha() * alpha);
  c.setInterpolationQuality(InterpolationQuality::None);
  c.drawImage(Rect(0, 0, c.width(), c.height()), *picture);
  c.restoreGState();
}

}  // namespace

void ViewRenderer::renderLayerInContext(Layer& layer, GraphicsContext& context) {
  auto keep = layer.weak_from_this().lock();
  drawLayerTree(layer, context);
}

void ViewRenderer::renderInContext(View& view, GraphicsContext& context) {
  auto keep = view.shared();
  view.layoutIfNeeded();
  drawTree(view, context);
}

std::shared_ptr<Image> ViewRenderer::imageOfView(View& view, double scale, bool opaque) {
  auto keep = view.shared();
  view.layoutIfNeeded();
  Rect b = view.bounds();
  if (!(scale > 0) || !std::isfinite(scale)) scale = Screen::mainScreen()->scale();
  auto context = GraphicsContext::createImageContext(b.size, opaque, scale);
  if (!context) return nullptr;
  context->translateCTM(-b.origin.x, -b.origin.y);
  drawTree(view, *context);
  return context->makeImage();
}

std::shared_ptr<Image> ViewRenderer::imageOfScreen(double scale) {
  auto screen = Screen::mainScreen();
  Rect sb = screen->bounds();
  if (!(scale > 0) || !std::isfinite(scale)) scale = screen->scale();
  auto context = GraphicsContext::createImageContext(sb.size, true, scale);
  if (!context) return nullptr;
  context->translateCTM(-sb.origin.x, -sb.origin.y);
  for (auto& window : Window::visibleWindows()) {
    window->layoutIfNeeded();
    Rect wb = window->bounds();
    Point centre = window->center();
    context->saveGState();
    context->translateCTM(centre.x, centre.y);
    context->concatCTM(window->transform());
    context->translateCTM(-(wb.origin.x + wb.size.width / 2), -(wb.origin.y + wb.size.height / 2));
    drawTree(*window, *context);
    context->restoreGState();
  }
  return context->makeImage();
}

bool ViewRenderer::writePNG(const Image& image, const std::filesystem::path& path, std::string* error) {
  auto png = image.pngData();
  if (!png) {
    if (error) *error = "the picture cannot be encoded as PNG";
    return false;
  }
  return FileManager::writeAtomically(path.string(), ByteView(png->data(), png->size()), error);
}

}  // namespace platform
