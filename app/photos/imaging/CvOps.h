#pragma once
// The few OpenCV operations of the filters, over plain buffers so that no OpenCV header leaks.
// Blurs replicate the edge pixels beyond the border.

#include <cstddef>
#include <cstdint>

namespace photos::cvops {

// Weighted grey (0.299 R + 0.587 G + 0.114 B, rounded) of w × h packed RGBA pixels into w × h bytes.
void rgbaToGrey(const uint8_t* rgba, int w, int h, uint8_t* grey);
// Each grey byte written into red, green and blue of the RGBA pixels, alpha 255.
void greyToRgba(const uint8_t* grey, int w, int h, uint8_t* rgba);
// 255 − v over n bytes, in place.
void invert(uint8_t* bytes, int w, int h);
// Normalised box blur of a one-channel image, aperture × aperture; src and dst may be the same.
void boxBlur(const uint8_t* src, uint8_t* dst, int w, int h, int aperture);
// Normalised box blur of RGBA pixels (every channel); src and dst may be the same.
void boxBlurRgba(const uint8_t* src, uint8_t* dst, int w, int h, int aperture);
// Gaussian blur of RGBA pixels, aperture × aperture with the sigma derived from the aperture.
void gaussianBlurRgba(const uint8_t* src, uint8_t* dst, int w, int h, int aperture);
// The channel (0 red .. 3 alpha) of the RGBA pixels into w × h bytes.
void splitChannel(const uint8_t* rgba, int w, int h, int channel, uint8_t* out);

// RGBA pixels (rows of `stride` bytes) reduced to nw × nh packed pixels by area averaging; for
// reductions only (nw <= w, nh <= h).
void resizeAreaRgba(const uint8_t* src, int w, int h, size_t stride, uint8_t* dst, int nw, int nh);
// How packed RGBA pixels are turned upright: none, a quarter turn clockwise, a half turn, a
// quarter turn anticlockwise, mirrored left to right, mirrored top to bottom, transposed (mirrored
// over the main diagonal) and transversed (over the other diagonal).
enum class Reorient { None, Clockwise, HalfTurn, Anticlockwise, MirrorX, MirrorY, Transpose, Transverse };
// The w × h pixels reoriented into dst (h × w for the quarter turns and the diagonals).
void reorientRgba(const uint8_t* src, int w, int h, uint8_t* dst, Reorient how);

}  // namespace photos::cvops
