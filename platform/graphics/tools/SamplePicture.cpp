#include "platform/graphics/tools/SamplePicture.h"

#include <cmath>
#include <numbers>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/StringDrawing.h"

namespace platform {

namespace {

// A 21 × 21 speech bubble with a 10-point cap on every side, drawn at the scale.
std::shared_ptr<Image> bubble(double scale) {
  auto c = GraphicsContext::createImageContext({21, 21}, false, scale);
  Path p;
  p.addRoundedRect(Rect(0.5, 0.5, 20, 20), 8, 8);
  c->setFillColor(Color::hex(0x9FD8F0));
  c->fillPath(p);
  c->setStrokeColor(Color::hex(0x4A90B8));
  c->addPath(p);
  c->strokePath();
  auto image = c->makeImage();
  return image->stretchableImage(10, 10);
}

}  // namespace

std::shared_ptr<Image> SamplePicture::render(double scale, const Image* photo) {
  auto ctx = ImageContext::begin({kWidth, kHeight}, true, scale);
  GraphicsContext& c = *ctx;

  // Background and a card with a rounded outline.
  c.setFillColor(Color::hex(0xFFF0F5));
  c.fillRect(Rect(0, 0, kWidth, kHeight));
  Path card;
  card.addRoundedRect(Rect(8, 8, kWidth - 16, kHeight - 16), 14, 14);
  c.setFillColor(Color::whiteColor());
  c.fillPath(card);
  c.setLineWidth(2);
  c.setStrokeColor(Color::hex(0xE26D8F));
  c.addPath(card);
  c.strokePath();

  // Shapes: a heart from two arcs and curves, an arc with round caps, a five-point star (even-odd).
  c.setFillColor(Color::hex(0xE8335A));
  c.beginPath();
  c.moveToPoint(50, 70);
  c.addCurveToPoint(50, 70, 22, 52, 22, 38);
  c.addArc(36, 38, 14, std::numbers::pi, 0, false);
  c.addArc(64, 38, 14, std::numbers::pi, 0, false);
  c.addCurveToPoint(78, 52, 50, 70, 50, 70);
  c.fillPath();

  c.setStrokeColor(Color::hex(0x3C7DD9));
  c.setLineWidth(6);
  c.setLineCap(LineCap::Round);
  c.beginPath();
  c.addArc(120, 45, 22, std::numbers::pi * 0.8, std::numbers::pi * 2.2, false);
  c.strokePath();

  c.setFillColor(Color::hex(0xF5B700));
  c.beginPath();
  for (int i = 0; i < 5; ++i) {
    double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    double x = 185 + 24 * std::cos(a), y = 46 + 24 * std::sin(a);
    if (i == 0) {
      c.moveToPoint(x, y);
    } else {
      c.addLineToPoint(x, y);
    }
  }
  c.closePath();
  c.eoFillPath();

  // Blend modes: three discs, the later ones multiplied and screened over the first.
  c.setFillColor(Color::rgba(1, 0.2, 0.2, 0.9));
  c.fillEllipseInRect(Rect(235, 20, 44, 44));
  c.setBlendMode(BlendMode::Multiply);
  c.setFillColor(Color::rgba(0.2, 0.8, 0.3, 1));
  c.fillEllipseInRect(Rect(260, 20, 44, 44));
  c.setBlendMode(BlendMode::Screen);
  c.setFillColor(Color::rgba(0.2, 0.3, 1, 1));
  c.fillEllipseInRect(Rect(247, 42, 44, 44));
  c.setBlendMode(BlendMode::Normal);

  // A picture clipped to a rounded rectangle, drawn at alpha 0.85 over a dark stripe.
  c.setFillColor(Color::hex(0x333333));
  c.fillRect(Rect(20, 150, 100, 6));
  c.saveGState();
  Path frame;
  frame.addRoundedRect(Rect(20, 96, 100, 75), 12, 12);
  c.addPath(frame);
  c.clip();
  if (photo) {
    photo->drawInRect(c, Rect(20, 96, 100, 75), BlendMode::Normal, 0.85);
  } else {
    c.setFillColor(Color::hex(0x8899AA));
    c.fillRect(Rect(20, 96, 100, 75));
  }
  c.restoreGState();

  // A stretched bubble with text in it.
  bubble(scale)->drawInRect(c, Rect(140, 96, 200, 40));
  c.setFillColor(Color::hex(0x1D3557));
  StringDrawing::drawAtPoint(c, "Hello, love!", {152, 104}, Font::boldSystemFont(18));

  // Text: Chinese and English, several faces, a wrapped and centred paragraph.
  c.setFillColor(Color::hex(0x222222));
  StringDrawing::drawAtPoint(c, "我们在一起 520 天", {140, 142}, Font::systemFont(16));
  c.setFillColor(Color::hex(0x6B4E71));
  StringDrawing::drawAtPoint(c, "Verdana-Bold 纪念日", {140, 166}, Font::named("Verdana-Bold", 14));
  c.setFillColor(Color::hex(0x555555));
  StringDrawing::drawInRect(c, "Twynhome draws shapes, pictures and 中文 text on Linux.", Rect(20, 186, 320, 40),
                            Font::named("Verdana", 12), LineBreakMode::WordWrap, TextAlignment::Center);

  auto image = ImageContext::imageFromCurrentContext();
  ImageContext::end();
  return image;
}

}  // namespace platform
