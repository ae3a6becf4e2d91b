/*
 * Each filter class runs a fixed recipe: FilterRecipe draws the source, a sequence of tone, curve,
 * fill and overlay steps each works on the previous step's output, and result() ends the recipe.
 * Order matters because the steps are not interchangeable and the blend mode and alpha carry over
 * on the render. A few filters also edit pixels directly (fisheye remapping, grey, tilt-shift
 * blending, oil paint, channel splitting). Art comes by name or by path, with thumbnail files when
 * forThumb is set; each filter returns null when the source is refused or no render can be made.
 */
#include "app/photos/imaging/FurtherFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/photos/imaging/ColorBalance.h"
#include "app/photos/imaging/CvOps.h"
#include "app/photos/imaging/FilterRecipe.h"
#include "app/photos/imaging/PixelOps.h"

namespace photos {

using platform::BlendMode;

// Each line defines the picker face of one class: its example image and its key.
TWYN_FILTER_FACE(ImageFilterBW, "B&W", "filter_button_bw.png")
TWYN_FILTER_FACE(ImageFilterCoffee, "coffee", "filter_button_coffee.png")
TWYN_FILTER_FACE(ImageFilterCoffeeNew, "Dusk", "filter_button_dusk.png")
TWYN_FILTER_FACE(ImageFilterColor, "Colorful", "filter_button_colorful.png")
TWYN_FILTER_FACE(ImageFilterCrayon, "Crayon", "filter_button_crayon.png")
TWYN_FILTER_FACE(ImageFilterCurve1, "Curve1", "filter_button_jiaopian.png")
TWYN_FILTER_FACE(ImageFilterCurve2, "lake", "filter_button_huguang.png")
TWYN_FILTER_FACE(ImageFilterDream, "Dream", "filter_button_dream.png")
TWYN_FILTER_FACE(ImageFilterDusk, "Dusk", "filter_button_dusk.png")
TWYN_FILTER_FACE(ImageFilterEnhance, "enhance", "filter_button_enhance.png")
TWYN_FILTER_FACE(ImageFilterFall, "autumn", "filter_button_fall.png")
TWYN_FILTER_FACE(ImageFilterFilmNew, "Memory II", "filter_button_filmNew.png")
TWYN_FILTER_FACE(ImageFilterFishEye, "Fisheye", "filter_button_fisheye.png")
TWYN_FILTER_FACE(ImageFilterGray, "gray", "filter_button_gray.png")
TWYN_FILTER_FACE(ImageFilterInstant, "Instant", "filter_button_instant.png")
TWYN_FILTER_FACE(ImageFilterLomoNew, "Green Lomo", "filter_button_lomonew.png")
TWYN_FILTER_FACE(ImageFilterMemory, "Memory", "filter_button_memory.png")
TWYN_FILTER_FACE(ImageFilterMoSha, "frosted", "filter_button_mosha.png")
TWYN_FILTER_FACE(ImageFilterMovie, "movie", "filter_button_movie.png")
TWYN_FILTER_FACE(ImageFilterNew, "retro", "filter_button_retro.png")
TWYN_FILTER_FACE(ImageFilterNuowei, "wood", "filter_button_nuoWei.png")
TWYN_FILTER_FACE(ImageFilterOil, "oil-painting", "filter_button_oil.png")
TWYN_FILTER_FACE(ImageFilterOldTV, "TV", "filter_button_oldTV.png")
TWYN_FILTER_FACE(ImageFilterPink, "Brown", "filter_button_hepian.png")
TWYN_FILTER_FACE(ImageFilterSnow, "snow", "filter_button_snow.png")
TWYN_FILTER_FACE(ImageFilterStar, "彩色", "filter_button_star.png")
TWYN_FILTER_FACE(ImageFilterSumiao, "sketch", "filter_button_sketch.png")
TWYN_FILTER_FACE(ImageFilterSunShine, "sunny", "filter_button_sunShine.png")
TWYN_FILTER_FACE(ImageFilterTiltShift, "Tiltshift", "filter_button_tiltshift.png")
TWYN_FILTER_FACE(ImageFilterXuanCai, "Xuancai", "filter_button_xuancai.png")
TWYN_FILTER_FACE(ImageFilterYuanzhubi, "hyacinth", "filter_button_fengxinzi.png")

namespace {

// The null check must come first, because textureFit reads the texture's pixel size.
void overlayFitted(FilterRecipe& r, const ImagePtr& texture, BlendMode mode, double alpha) {
  if (texture) r.overlay(texture, mode, alpha, r.textureFit(texture));
}

}  // namespace

ImagePtr ImageFilterBW::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  // Two separate tone passes; the second works on the output of the first.
  r.tone(0, 0, 0, -100);
  r.tone(10, 70, 0, 0);
  return r.result();
}

ImagePtr ImageFilterCoffee::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(5, 15, 0, 10);
  r.fill(142, 62, 0, BlendMode::Color, 0.25);
  // The thumbnail file is chosen by forThumb directly, and the texture is scaled to cover the
  // picture from the top-left corner.
  overlayFitted(r, artAtPath("filter_coffee", "jpg", forThumb), BlendMode::Screen, 1);
  return r.result();
}

ImagePtr ImageFilterCoffeeNew::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  // The source is drawn over its own copy in Screen, across the whole picture.
  r.overlay(image, BlendMode::Screen, 1);
  // Four fills in a row; each sets its own mode and alpha and blends over the previous result.
  r.fill(0, 30, 71, BlendMode::Exclusion, 1);
  r.fill(255, 233, 178, BlendMode::Multiply, 1);
  r.fill(169, 220, 255, BlendMode::ColorBurn, 1);
  r.fill(255, 207, 248, BlendMode::SoftLight, 0.29);
  r.overlay(image, BlendMode::SoftLight, 1);
  return r.result();
}

ImagePtr ImageFilterColor::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(3, 40, 0, 0);
  r.tone(0, 0, 0, -30);
  r.overlayNamed("filter_colorful.jpg", BlendMode::HardLight, 0.8);
  return r.result();
}

ImagePtr ImageFilterCrayon::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.overlayNamed("filter_crayon_noise.jpg", BlendMode::Screen, 0.6);
  r.overlayNamed("filter_crayon_brush.png", BlendMode::Normal, 1);
  r.tone(-5, 80, 0, 0);
  r.tone(0, 0, 0, -10);
  r.overlayNamed("filter_crayon_texture.jpg", BlendMode::Multiply, 0.7);
  // The blur comes last, so it softens the brush and texture art as well as the photo.
  r.blurBox(3);
  return r.result();
}

ImagePtr ImageFilterCurve1::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  // The shared curve runs first; the per-channel curves then act on its output.
  r.curvesAll({{0, 0}, {47, 40}, {87, 87}, {158, 187}, {203, 232}, {255, 255}});
  r.curves({{0, 0}, {57, 35}, {85, 99}, {167, 179}, {204, 216}, {255, 255}},
           {{0, 0}, {49, 77}, {111, 128}, {153, 157}, {178, 178}, {255, 255}},
           {{0, 0}, {37, 102}, {69, 128}, {128, 119}, {180, 136}, {255, 189}});
  return r.result();
}

ImagePtr ImageFilterCurve2::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.curvesAll({{0, 0}, {32, 52}, {141, 162}, {189, 204}, {255, 228}});
  r.curves({{0, 0}, {39, 0}, {109, 109}, {165, 161}, {208, 196}, {255, 255}},
           {{0, 0}, {49, 21}, {148, 179}, {180, 220}, {204, 238}, {255, 255}},
           {{0, 0}, {32, 41}, {99, 90}, {128, 119}, {205, 255}, {255, 255}});
  return r.result();
}

ImagePtr ImageFilterDream::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  const int w = r.width(), h = r.height();
  // The blurred pixels go into a separate buffer that becomes a new image, so the overlay draws a
  // snapshot rather than reading the render it is drawing into.
  platform::Data blurred(static_cast<size_t>(w) * h * 4);
  cvops::gaussianBlurRgba(r.pixels(), blurred.data(), w, h, 21);
  r.overlay(platform::Image::imageWithPixels(w, h, std::move(blurred)), BlendMode::Overlay, 1);
  return r.result();
}

ImagePtr ImageFilterDusk::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.fill(251, 221, 194, BlendMode::Darken, 0.5);
  // Restores full alpha after the half-alpha fill.
  r.setAlpha(1);
  r.tone(0, 0, 0, 0);
  r.tone(0, 0, 0, 20);
  r.curves({{0, 0}, {28, 12}, {162, 222}, {231, 253}, {255, 255}}, {{0, 0}, {13, 20}, {179, 210}, {255, 255}},
           {{0, 0}, {38, 47}, {199, 188}, {255, 255}});
  r.overlayNamed("filter_dust.jpg", BlendMode::Screen, 1);
  return r.result();
}

ImagePtr ImageFilterEnhance::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.curves({{0, 0}, {62, 52}, {108, 108}, {177, 199}, {255, 255}},
           {{0, 0}, {62, 52}, {112, 112}, {177, 190}, {255, 255}}, {{0, 0}, {102, 102}, {192, 169}, {255, 255}});
  r.tone(10, 15, 0, 20);
  return r.result();
}

ImagePtr ImageFilterFall::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  // The fill divides by 255 again, so the render receives exactly these fractions.
  r.fill(0.3046875 * 255, 0.1796875 * 255, 0.3359375 * 255, BlendMode::Lighten, 0.4);
  r.fill(0.33203125 * 255, 0.1875 * 255, 0.40625 * 255, BlendMode::Exclusion, 0.2);
  r.tone(5, 20, 0, 0);
  r.overlayPath("fall", "png", true, BlendMode::SoftLight, 0.4);
  r.tone(0, 0, 0, 99);
  return r.result();
}

ImagePtr ImageFilterFilmNew::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(-15, 0, 0, -41);
  r.overlay(image, BlendMode::HardLight, 1);
  r.fill(0.8 * 255, 0.8 * 255, 0.8 * 255, BlendMode::SoftLight, 0.45);
  r.fill(0, 0, 0.2 * 255, BlendMode::Exclusion, 1);
  r.tone(0, 0, 0, 30);
  return r.result();
}

ImagePtr ImageFilterFishEye::createImageBase(const ImagePtr& image, bool forThumb) {
  // Works on the centred square, so width and height are both s.
  FilterRecipe r = FilterRecipe::centredSquare(image, forThumb);
  if (!r.ok()) return nullptr;
  const int s = r.width();
  const uint8_t* src = r.pixels();
  std::vector<uint8_t> out(static_cast<size_t>(s) * s * 4);
  // At the centre, f = sqrt(k) / radius = 0.65, so near the middle each output pixel samples 0.65
  // of its offset, which magnifies the centre. For s = 100 (radius 65.8), the pixel 10 right of
  // the centre samples 6.67 right; the corner (0, 0) has f = 1.256 and samples −12.8, outside the
  // picture.
  const double radius = (s / 2) * 1.315903389919538, k = (0.65 * radius) * (0.65 * radius);
  const int cx = s / 2, cy = s / 2;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      uint8_t* o = &out[(static_cast<size_t>(y) * s + x) * 4];
      o[0] = o[1] = o[2] = 0;
      o[3] = 255;
      // A picture under two pixels has no lens (its radius is 0): every sample lies outside.
      if (radius <= 0) continue;
      const double dx = x - cx, dy = y - cy, f = std::sqrt(k + dx * dx + dy * dy) / radius;
      const double sx = dx * f + cx, sy = dy * f + cy;
      const double fx = std::floor(sx), fy = std::floor(sy);
      // Bilinear sampling reads ix + 1 and iy + 1, so the floor must stay within s − 2; a sample
      // outside leaves the pixel opaque black.
      if (!(fx >= 0 && fy >= 0 && fx <= s - 2 && fy <= s - 2)) continue;
      const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
      const double ax = sx - fx, ay = sy - fy;
      const uint8_t* p00 = src + (static_cast<size_t>(iy) * s + ix) * 4;
      const uint8_t* p10 = p00 + 4;
      const uint8_t* p01 = p00 + static_cast<size_t>(s) * 4;
      const uint8_t* p11 = p01 + 4;
      for (int c = 0; c < 3; ++c) {
        const double v = (1 - ax) * (1 - ay) * p00[c] + ax * (1 - ay) * p10[c] + (1 - ax) * ay * p01[c] +
                         ax * ay * p11[c];
        // The weighted sum is truncated, not rounded.
        o[c] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
      }
    }
  // Copied back only after the loop, because src is the render's own pixels and writing in place
  // would let later samples read remapped pixels.
  std::memcpy(r.pixels(), out.data(), out.size());
  r.tone(0, 30, 0, 0);
  r.overlayPath("filter_fisheye", "jpg", true, BlendMode::Multiply, 1);
  return r.result();
}

ImagePtr ImageFilterGray::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);  // a cleared bitmap with the source drawn
  if (!r.ok()) return nullptr;
  uint8_t* px = r.pixels();
  const size_t count = static_cast<size_t>(r.width()) * r.height();
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = px + 4 * i;
    // Example: (200, 100, 50) weighs 60 + 59 + 5.5 = 124.5, truncated to 124; × 0.9 = 111.6 gives
    // 111, so every grey is darkened by a tenth.
    const double weighted = std::trunc(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]);
    const uint8_t g = static_cast<uint8_t>(std::clamp(static_cast<int>(weighted * 0.9), 0, 255));
    p[0] = p[1] = p[2] = g;
    // Alpha forced opaque, so transparent areas of the source come out as grey over black.
    p[3] = 255;
  }
  r.overlayPath("0028_mask1", "jpg", true, BlendMode::Screen, 1);
  return r.result();
}

ImagePtr ImageFilterInstant::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(-10, -16, 0, 0);
  r.tone(0, 0, 0, -60);
  r.fill(170, 108, 47, BlendMode::Screen, 1);
  r.overlayNamed("filter_instant_shadow.png", BlendMode::SoftLight, 1);
  // Both art layers set their own mode and alpha, so the border is drawn fully over the shadowed
  // picture.
  r.overlayNamed("filter_instant_border.png", BlendMode::Normal, 1);
  return r.result();
}

ImagePtr ImageFilterLomoNew::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.curves({{0, 0}, {140, 120}, {200, 222}, {255, 255}}, {{0, 0}, {80, 69}, {190, 200}, {255, 255}},
           {{0, 26}, {121, 119}, {255, 232}});
  r.curves({{0, 0}, {153, 115}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}});
  r.tone(0, 0, 0, 0);
  r.tone(0, 0, 0, 20);
  // Loaded once and drawn twice: a full Multiply, then another at 0.4, deepening the same mask.
  auto dark = artNamed("filter_lomo_dark.jpg");
  r.overlay(dark, BlendMode::Multiply, 1);
  r.overlay(dark, BlendMode::Multiply, 0.4);
  return r.result();
}

ImagePtr ImageFilterMemory::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(0, 0, 0, -60);
  r.curves({{0, 0}, {67, 53}, {130, 146}, {191, 220}, {255, 255}},
           {{0, 0}, {64, 58}, {130, 128}, {191, 196}, {255, 255}},
           {{0, 0}, {66, 110}, {128, 174}, {192, 211}, {255, 255}});
  // hasThumb false: the full-size file is used even for thumbnails.
  r.overlayPath("filter_memory", "jpg", false, BlendMode::Multiply, 1);
  return r.result();
}

ImagePtr ImageFilterMoSha::createImage(const ImagePtr& image) {
  // createImage has no thumbnail flag and always renders the full recipe.
  FilterRecipe r(image, false);
  if (!r.ok()) return nullptr;
  r.overlayPath("0030_mask0", "jpg", false, BlendMode::Screen, 1);
  return r.result();
}

ImagePtr ImageFilterMovie::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.fill(0, 0, 231, BlendMode::Exclusion, 0.2);
  r.tone(-5, 25, 0, -35);
  r.overlayPath("filter_light_effect", "jpg", true, BlendMode::SoftLight, 0.5);
  // The frame is drawn last in Normal, so it lies over every earlier step.
  r.overlayPath("filter_movie_frame", "png", true, BlendMode::Normal, 1);
  return r.result();
}

ImagePtr ImageFilterNew::createImage(const ImagePtr& image) {
  FilterRecipe r(image, false);
  if (!r.ok()) return nullptr;
  r.curves({{0, 0}, {42, 42}, {127, 127}, {191, 191}, {255, 255}},
           {{0, 0}, {25, 5}, {50, 25}, {100, 125}, {125, 175}, {150, 200}, {200, 220}, {255, 200}},
           {{0, 0}, {31, 31}, {224, 224}, {255, 255}});
  return r.result();
}

ImagePtr ImageFilterNuowei::createImageBase(const ImagePtr& image, bool forThumb) {
  // drawSource false: the render starts transparent black, the mask is drawn first, and the photo
  // is screened over it at 0.7.
  FilterRecipe r(image, forThumb, false);
  if (!r.ok()) return nullptr;
  r.overlayPath("abysm_mask00", "jpg", true, BlendMode::Normal, 1);
  r.overlay(image, BlendMode::Screen, 0.7);
  return r.result();
}

ImagePtr ImageFilterOil::createImage(const ImagePtr& image) {
  if (!FilterSettings::accepts(image)) return nullptr;
  auto bitmap = Image::getBitmapData(image);  // cleared before the source is drawn
  if (!bitmap) return nullptr;
  // Radius 2: each channel takes the most frequent level of a 5 × 5 window.
  oilPaint(bitmap->getPixelData(), bitmap->getWidth(), bitmap->getHeight(), 4, 2);
  // The render is made over the bitmap's painted pixels, so the mask is screened onto the
  // oil-paint result.
  auto render = RenderHelper::CreateRender(bitmap->getPixelData(), bitmap->getWidth(), bitmap->getHeight());
  if (!render) return nullptr;
  if (auto mask = artAtPath("abysm_mask02", "jpg", false)) {
    render->setBlendMode(BlendMode::Screen);
    render->setAlpha(1);
    render->drawImage(platform::Rect(0, 0, bitmap->getWidth(), bitmap->getHeight()), *mask);
  }
  return RenderHelper::TakeImageFromRender(render);
}

ImagePtr ImageFilterOldTV::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(10, 15, 0, -85);
  r.fill(171, 156, 128, BlendMode::Overlay, 1);
  r.overlayPath("filter_tv_overlay", "png", true, BlendMode::Normal, 1);
  // Both Normal overlays; the mask is drawn over the TV overlay.
  r.overlayPath("filter_oldtv_mask", "png", true, BlendMode::Normal, 1);
  return r.result();
}

ImagePtr ImageFilterPink::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  const int w = r.width(), h = r.height();
  std::vector<uint8_t> red(static_cast<size_t>(w) * h);
  // The red channel is copied into red, green and blue (alpha set to 255), making a grey picture
  // from red alone.
  cvops::splitChannel(r.pixels(), w, h, 0, red.data());
  cvops::greyToRgba(red.data(), w, h, r.pixels());
  // Highlights (range 2), cyanRed +15 and yellowBlue −15, lightness not kept: red 128 becomes 142,
  // and blue 127 loses 10 through the midtone curve.
  colorBalance(r.pixels(), w, h, 4, 2, 15, 0, -15, 0);
  r.tone(0, 25, -3, 61);
  return r.result();
}

ImagePtr ImageFilterSnow::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(0, 0, 0, -30);
  r.fill(0, 54, 99, BlendMode::Exclusion, 0.5);
  r.fill(0, 54, 99, BlendMode::Overlay, 0.3);
  r.tone(0, 10, 0, 0);
  // Null snow art is skipped; otherwise it is drawn to cover the picture from the top-left corner.
  overlayFitted(r, artAtPath("filter_snow", "png", forThumb), BlendMode::Normal, 1);
  return r.result();
}

ImagePtr ImageFilterStar::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(0, 0, 0, 0);
  r.tone(0, 0, 0, -35);
  r.overlayNamed("filter_star11.jpg", BlendMode::Multiply, 1);
  // The Screen layer works on the picture already darkened by the Multiply layer.
  r.overlayNamed("filter_star10.jpg", BlendMode::Screen, 1);
  return r.result();
}

ImagePtr ImageFilterSumiao::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  // The sketch art is drawn first, so the tone passes and the blue curve also act on it.
  r.overlayNamed("filter_sketch.png", BlendMode::Normal, 1);
  r.tone(-5, 50, 0, 0);
  r.tone(0, 0, 0, -100);
  r.curves({{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {139, 123}, {255, 255}});
  return r.result();
}

ImagePtr ImageFilterSunShine::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.overlayPath("sunshine_mask00", "jpg", true, BlendMode::Screen, 1);
  // Shadows (range 0): blue −30 uses the mirrored highlight curve, so blue 0 stays at 0 and blue
  // 255 drops by 2 (−30 × 0.075 = −2.25); red +10 at 127 adds 6.
  colorBalance(r.pixels(), r.width(), r.height(), 4, 0, 10, 10, -30, 0);
  return r.result();
}

// The weight is 0 within h/6 of the middle row and rises linearly to 1 over the next h/8. Example
// h = 600: rows 200..400 give 0, row 450 gives (150 − 100) × 8 / 600 = 0.667, and rows from 475
// down (or 125 up) give 1.
float tiltShiftWeight(int y, int height) {
  if (height <= 0) return 0;
  const float h = static_cast<float>(height);
  const float e = (std::abs(static_cast<float>(y - height / 2)) - h / 6) * 8 / h;
  return std::clamp(e, 0.0f, 1.0f);
}

ImagePtr ImageFilterTiltShift::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  const int w = r.width(), h = r.height();
  std::vector<uint8_t> blurred(static_cast<size_t>(w) * h * 4);
  // The blurred copy is taken before any row is blended, so every row mixes with a blur of the
  // untouched photo.
  cvops::gaussianBlurRgba(r.pixels(), blurred.data(), w, h, 25);
  uint8_t* px = r.pixels();
  for (int y = 0; y < h; ++y) {
    const float e = tiltShiftWeight(y, h);
    if (e == 0) continue;
    uint8_t* row = px + static_cast<size_t>(y) * w * 4;
    const uint8_t* brow = blurred.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // Only red, green and blue are mixed; alpha stays as drawn.
        const float v = e * brow[4 * x + c] + (1 - e) * row[4 * x + c];
        row[4 * x + c] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
      }
  }
  r.tone(0, 30, 0, 0);
  r.tone(0, 0, 0, 40);
  r.curves({{0, 0}, {140, 120}, {201, 219}, {255, 255}}, {{0, 0}, {80, 70}, {191, 200}, {255, 255}},
           {{0, 28}, {119, 121}, {255, 231}});
  return r.result();
}

ImagePtr ImageFilterXuanCai::createImageBase(const ImagePtr& image, bool forThumb) {
  FilterRecipe r(image, forThumb);
  if (!r.ok()) return nullptr;
  r.tone(10, 10, 0, 0);
  // Loaded once, with a thumbnail file when forThumb; drawn Darken then Overlay, each at 0.6.
  auto art = artAtPath("filter_xuancai", "jpg", forThumb);
  r.overlay(art, BlendMode::Darken, 0.6);
  r.overlay(art, BlendMode::Overlay, 0.6);
  return r.result();
}

ImagePtr ImageFilterYuanzhubi::createImage(const ImagePtr& image) {
  FilterRecipe r(image, false);
  if (!r.ok()) return nullptr;
  r.overlayNamed("0035_mask0.jpg", BlendMode::Screen, 0.8);
  // Two Screen layers; the second lightens the result of the first.
  r.overlayNamed("sumiao_mask1.jpg", BlendMode::Screen, 1);
  return r.result();
}

}  // namespace photos
