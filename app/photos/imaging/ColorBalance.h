#pragma once
// Two pixel routines of the further filters: colour balance by tonal range and an oil-paint
// effect. Pixels are RGBA, `step` bytes apart; alpha is left alone unless said otherwise.

#include <cstdint>

namespace photos {

// Builds the six transfer tables once (later calls do nothing).
void initColorBalanceTables();
// Range 0 shadows, 1 midtones, 2 highlights; amounts −100..100 (any amount outside: no change).
void colorBalance(uint8_t* pixels, int width, int height, int step, int range, int cyanRed, int magentaGreen,
                  int yellowBlue, int preserveLightness);
// The three 256-entry tables colorBalance would apply (tests).
void colorBalanceTables(int range, int cyanRed, int magentaGreen, int yellowBlue, uint8_t red[256],
                        uint8_t green[256], uint8_t blue[256]);
void applyColorBalanceTables(uint8_t* pixels, int width, int height, int step, const uint8_t* red,
                             const uint8_t* green, const uint8_t* blue);
void applyColorBalanceKeepLightness(uint8_t* pixels, int width, int height, int step, const uint8_t* red,
                                    const uint8_t* green, const uint8_t* blue);
// Hue in whole degrees 0..360, saturation and lightness 0..100.
void rgbToHsl(int r, int g, int b, int& h, int& s, int& l);
void hslToRgb(int h, int s, int l, int& r, int& g, int& b);
int rgbLightness(int r, int g, int b);

// Every channel becomes the most frequent 8-level bin (lowest on a tie) × 8 of the
// (2r + 1)² window around the pixel, clipped to the picture; alpha 255.
void oilPaint(uint8_t* pixels, int width, int height, int step, int radius);

}  // namespace photos
