#pragma once
// Skin whitening and smoothing of a photo: every channel is lifted toward a brightening curve,
// and pixels darker than their blurred surroundings (spots, pores) are lightened toward a second
// curve in proportion to a mask.

#include <cstdint>

#include "app/photos/imaging/Imaging.h"

namespace photos {

class ImageBeautifyManager {
 public:
  static ImageBeautifyManager& sharedManager();

  int getMinWhiten() const { return 0; }
  int getMaxWhiten() const { return 100; }
  int getMinSmooth() const { return 0; }
  int getMaxSmooth() const { return 100; }

  // The sliders' values: alpha = white / 90, radius = smooth / 100 × 41.
  ImagePtr beautifyImage(const ImagePtr& image, float white, float smooth) const;
  ImagePtr beautifyImageWithTypes(const ImagePtr& image, int whiteType, int smoothType) const;
  static float getWhitenAlpha(int type);
  static int getSmoothRadius(int type);
  // Nil for nil; the very input when alpha < 0.01 and radius < 0.1.
  ImagePtr beautifyImageWithAlpha(const ImagePtr& image, float alpha, float radius) const;

  // The tables of one render (exposed for tests): T (whitening), M (mask) and the blur aperture.
  static void whiteningTable(uint8_t table[256]);
  static void maskTable(uint8_t table[256]);
  static int aperture(float radius);
};

}  // namespace photos
