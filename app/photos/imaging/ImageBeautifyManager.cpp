/*
 * Whitens and smooths a photo on an RGBA copy drawn into a fresh render. The slider and type entry
 * points only turn their inputs into an alpha and a radius for beautifyImageWithAlpha. That method
 * lifts the three colour channels through one blended table, then lightens each pixel toward a
 * curve by a mask built from grey minus its box blur.
 */
#include "app/photos/imaging/ImageBeautifyManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/photos/imaging/CvOps.h"
#include "app/photos/imaging/PixelOps.h"

namespace photos {

ImageBeautifyManager& ImageBeautifyManager::sharedManager() {
  static ImageBeautifyManager manager;  // made once, thread-safe
  return manager;
}

ImagePtr ImageBeautifyManager::beautifyImage(const ImagePtr& image, float white, float smooth) const {
  // Example: white 45 and smooth 50 give alpha 0.5 and radius 20.5, which aperture turns into a
  // 21-pixel box.
  return beautifyImageWithAlpha(image, white / 90.0f, smooth / 100.0f * 41.0f);
}

ImagePtr ImageBeautifyManager::beautifyImageWithTypes(const ImagePtr& image, int whiteType, int smoothType) const {
  return beautifyImageWithAlpha(image, getWhitenAlpha(whiteType), static_cast<float>(getSmoothRadius(smoothType)));
}

float ImageBeautifyManager::getWhitenAlpha(int type) {
  switch (type) {
    case 1: return 0.3f;
    case 2: return 0.7f;
    case 3: return 1.0f;
    default: return 0;
  }
}

int ImageBeautifyManager::getSmoothRadius(int type) {
  switch (type) {
    case 1: return 7;
    case 2: return 21;
    case 3: return 31;
    default: return 0;
  }
}

void ImageBeautifyManager::whiteningTable(uint8_t table[256]) {
  // T keeps 0 and 255 and brightens between them: v = 128 gives 255 − 16129 / 255 = 255 − 63 =
  // 192.
  for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(255 - ((255 - v) * (255 - v)) / 255);
}

void ImageBeautifyManager::maskTable(uint8_t table[256]) {
  auto s = [](int v) {
    int r = v <= 126 ? (v * v) >> 7 : 255 - (((255 - v) * (255 - v)) >> 7);
    return std::clamp(r, 0, 255);
  };
  // Three S-curve passes, then inversion: x = 128 runs 129, 131, 135 and yields 120; x = 64 runs
  // 32, 8, 0 and yields 255; x = 255 yields 0.
  for (int x = 0; x < 256; ++x) table[x] = static_cast<uint8_t>(255 - s(s(s(x))));
}

int ImageBeautifyManager::aperture(float radius) {
  const int k = static_cast<int>(radius);
  return (k / 2) * 2 + 1;
}

ImagePtr ImageBeautifyManager::beautifyImageWithAlpha(const ImagePtr& image, float alpha, float radius) const {
  if (!image) return nullptr;
  if (static_cast<double>(alpha) < 0.01 && static_cast<double>(radius) < 0.1) return image;
  if (!FilterSettings::accepts(image)) return nullptr;
  const int w = Image::getImageWidth(image), h = Image::getImageHeight(image);
  auto render = RenderHelper::CreateRender(nullptr, w, h);
  if (!render) return nullptr;
  Image::drawImage(render, image, platform::Rect(0, 0, w, h));
  uint8_t* px = render->data();
  const size_t count = static_cast<size_t>(w) * h;
  std::vector<uint8_t> grey(count);
  cvops::rgbaToGrey(px, w, h, grey.data());  // before whitening

  if (alpha > 0.01f) {
    uint8_t t[256], lifted[256];
    whiteningTable(t);
    // The blend depends on the value alone, so one table carries it.
    for (int v = 0; v < 256; ++v) {
      float out = static_cast<float>(v) + static_cast<float>(t[v] - v) * alpha;
      lifted[v] = static_cast<uint8_t>(std::clamp(static_cast<int>(out), 0, 255));
    }
    for (size_t i = 0; i < count; ++i) {
      uint8_t* p = px + 4 * i;
      p[0] = lifted[p[0]];
      p[1] = lifted[p[1]];
      p[2] = lifted[p[2]];
    }
  }

  if (radius > 0.1f) {
    const int ap = aperture(radius);
    std::vector<uint8_t> mask(count);
    cvops::boxBlur(grey.data(), mask.data(), w, h, ap);
    uint8_t m[256];
    maskTable(m);
    // The index is grey − blur + 128, so a pixel equal to its surroundings gets weight 120, one 64
    // darker gets 255, and brighter pixels get little or none.
    for (size_t i = 0; i < count; ++i) mask[i] = m[std::clamp(grey[i] + 128 - mask[i], 0, 255)];
    uint8_t light[256];
    const uint8_t xs[5] = {0, 64, 127, 192, 255}, ys[5] = {0, 84, 157, 212, 255};
    buildCurveLut(5, xs, ys, light);
    for (size_t i = 0; i < count; ++i) {
      uint8_t* p = px + 4 * i;
      const int k = mask[i];
      for (int c = 0; c < 3; ++c) {
        const int v = p[c];
        // Moves the channel by weight / 256 of its gap to the curve: v = 127 with a curve value of
        // 157 and weight 120 gives 127 + (30 × 120 >> 8) = 141; the alpha byte stays.
        p[c] = static_cast<uint8_t>(std::clamp(v + (((light[v] - v) * k) >> 8), 0, 255));
      }
    }
  }
  return RenderHelper::TakeImageFromRender(render);
}

}  // namespace photos
