/*
 * Holds the bitmap render a filter works on. The constructor or centredSquare creates it and draws
 * the source; the steps then either use the render's drawing state (blend mode, alpha, fills,
 * image draws) or edit its pixel bytes directly (curves, tone, blur); result() hands the render's
 * image over. The blend mode and alpha set by overlay and fill stay on the render for the steps
 * after them. Every step does nothing when there is no render, so filters check ok() once, up
 * front.
 */
#include "app/photos/imaging/FilterRecipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/photos/imaging/CvOps.h"
#include "app/photos/imaging/PixelOps.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Color.h"

namespace photos {

ImagePtr artNamed(const std::string& name) { return platform::Image::imageNamed(name); }

ImagePtr artAtPath(const std::string& base, const std::string& type, bool thumbFile) {
  // With thumbFile the base name gets "_thumb"; a resource that is not found gives null.
  auto path = platform::Sandbox::pathForResource(thumbFile ? base + "_thumb" : base, type);
  return path ? platform::Image::imageWithContentsOfFile(*path) : nullptr;
}

// A source that FilterSettings::accepts refuses leaves render_ null and the size 0 × 0.
FilterRecipe::FilterRecipe(const ImagePtr& source, bool forThumb, bool drawSource) : thumb_(forThumb) {
  if (!FilterSettings::accepts(source)) return;
  w_ = Image::getImageWidth(source);
  h_ = Image::getImageHeight(source);
  render_ = RenderHelper::CreateRender(nullptr, w_, h_);  // starts cleared
  if (!render_ || !drawSource) return;
  // The byte copy is only taken when the pixel size matches the drawn size and no orientation must
  // be applied; otherwise drawImage does the scaling and turning.
  if (source->pixelWidth() == w_ && source->pixelHeight() == h_ &&
      source->imageOrientation() == platform::ImageOrientation::Up) {
    // Drawn pixel for pixel over transparent black with the normal mode: the very pixels.
    std::memcpy(render_->data(), source->pixels().data(), source->pixels().size());
  } else {
    Image::drawImage(render_, source, platform::Rect(0, 0, w_, h_));
  }
}

// The whole source is drawn offset so that its middle lands in the square. Example: 400 × 300
// gives side 300 and origin (−50, 0), so source columns 50..349 fill the square.
FilterRecipe FilterRecipe::centredSquare(const ImagePtr& source, bool forThumb) {
  FilterRecipe r;
  r.thumb_ = forThumb;
  if (!FilterSettings::accepts(source)) return r;
  const int w = Image::getImageWidth(source), h = Image::getImageHeight(source);
  const int side = std::min(w, h);
  r.w_ = r.h_ = side;
  r.render_ = RenderHelper::CreateRender(nullptr, side, side);
  if (r.render_) Image::drawImage(r.render_, source, platform::Rect(-(w - side) / 2, -(h - side) / 2, w, h));
  return r;
}

void FilterRecipe::blurBox(int aperture) {
  // In place: the same buffer is source and destination.
  if (render_) cvops::boxBlurRgba(pixels(), pixels(), w_, h_, aperture);
}

void FilterRecipe::overlay(const ImagePtr& art, platform::BlendMode mode, double alpha,
                           std::optional<platform::Rect> rect) {
  if (!render_) return;
  // Mode and alpha are set before the art check, so they stay on the render even when the art is
  // missing.
  render_->setBlendMode(mode);
  render_->setAlpha(alpha);
  if (!art) return;
  const platform::Rect target = rect.value_or(platform::Rect(0, 0, w_, h_));
  render_->drawImage(target, *resampledFor(art, target));
}

// Scales the texture by whichever factor makes it cover both sides. Example: a 400 × 300 picture
// (ratio 1.33) and a 1000 × 1000 texture (ratio 1): 1 < 1.33, so k = 400 / 1000 = 0.4, giving 400
// × 400, with 100 rows beyond the bottom. The 0.1 guards avoid dividing by zero and fall back to
// the native size.
platform::Rect FilterRecipe::textureFit(const ImagePtr& texture) const {
  const double tw = texture->pixelWidth(), th = texture->pixelHeight();
  if (th > 0.1 && h_ > 0.1 && tw > 0.1 && w_ > 0.1) {
    const double k = tw / th < static_cast<double>(w_) / h_ ? w_ / tw : h_ / th;
    return platform::Rect(0, 0, tw * k, th * k);
  }
  return platform::Rect(0, 0, tw, th);
}

ImagePtr FilterRecipe::resampledFor(const ImagePtr& art, const platform::Rect& target) const {
  // Art drawn larger than its pixels is resampled once to the drawn size, then composited pixel
  // for pixel (much cheaper than sampling while compositing).
  const double tw = std::round(target.size.width), th = std::round(target.size.height);
  // Resamples only when both drawn sides exceed the art's pixels and neither exceeds
  // kMaxBitmapSide: 512 × 512 art drawn at 1024 × 768 is resampled, but at 1024 × 400 it is
  // returned as is.
  if (tw <= art->pixelWidth() || th <= art->pixelHeight() || tw > kMaxBitmapSide || th > kMaxBitmapSide) return art;
  auto resized = art->resizedImage(static_cast<int>(tw), static_cast<int>(th), platform::InterpolationQuality::Low);
  // A failed resize falls back to drawing the original art.
  return resized ? resized : art;
}

void FilterRecipe::fill(double r, double g, double b, platform::BlendMode mode, double alpha) {
  if (!render_) return;
  render_->setBlendMode(mode);
  render_->setAlpha(alpha);
  // Components are scaled to 0..1; the colour is opaque and its strength comes only from the
  // render alpha set above.
  render_->setFillColor(platform::Color::rgba(r / 255, g / 255, b / 255, 1));
  render_->fillRect(platform::Rect(0, 0, w_, h_));
}

void FilterRecipe::setAlpha(double alpha) {
  // The alpha persists on the render until another step sets it.
  if (render_) render_->setAlpha(alpha);
}

void FilterRecipe::curves(const CurvePoints& red, const CurvePoints& green, const CurvePoints& blue) {
  if (!render_) return;
  // Each channel passes its own point count, so the three curves may differ in length; pixels are
  // 4 bytes apart.
  applyCurvesRGB(pixels(), w_, h_, 4, static_cast<int>(red.x.size()), red.x.data(), red.y.data(),
                 static_cast<int>(green.x.size()), green.x.data(), green.y.data(), static_cast<int>(blue.x.size()),
                 blue.x.data(), blue.y.data());
}

void FilterRecipe::tone(int brightness, int contrast, int colourShift, int lumaContrast) {
  if (render_) applyTone(pixels(), w_, h_, brightness, contrast, colourShift, lumaContrast);
}

}  // namespace photos
