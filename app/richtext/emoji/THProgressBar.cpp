/*
 * Draws a grey track, a stretchable bar image sized from the progress, and a percentage label to
 * the right of the track.
 */
#include "app/richtext/emoji/THProgressBar.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/foundation/Data.h"

using platform::Rect;

namespace {
// The bar picture of the interface file: a pink bar with a lighter top half, 20 × 14.
std::shared_ptr<platform::Image> progressBarPicture() {
  // The bundled picture wins; the generated one is used only when it is missing.
  if (auto named = platform::Image::imageNamed("emoji_progress_bar.png")) return named;
  const int w = 20, h = 14;
  platform::Data pixels(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = pixels.data() + (y * w + x) * 4;
      const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      p[0] = edge ? 0xC8 : 0xE8;
      p[1] = edge ? 0x4E : (y < h / 2 ? 0x86 : 0x6A);
      p[2] = edge ? 0x6A : (y < h / 2 ? 0x9C : 0x84);
      p[3] = 0xFF;
    }
  return platform::Image::imageWithPixels(w, h, std::move(pixels));
}
}  // namespace

THProgressBar::THProgressBar(const Rect& frame) : platform::View(frame) {
  // The track is the bar's full width, 153, so at 100 % the bar covers it exactly.
  auto track = std::make_shared<platform::View>(Rect(0, 3, kMinWidth + kSpan, 14));
  track->setBackgroundColor(platform::Color::hex(0xE6E0DC));
  addSubview(track);
  progressBarImageView = std::make_shared<platform::ImageView>(Rect(0, 3, kMinWidth, 14));
  progressBarImageView->setImage(progressBarPicture());
  addSubview(progressBarImageView);
  progressLabel = std::make_shared<platform::Label>(Rect(kMinWidth + kSpan + 6, 0, 40, 20));
  progressLabel->setFont(platform::Font::systemFont(12));
  progressLabel->setTextColor(platform::Color::hex(0x888888));
  addSubview(progressLabel);
}

void THProgressBar::setProgress(double progress) {
  // The stretchable image is made once, from whatever the image view holds. If there is none, it
  // stays null and is retried on the next call.
  if (!progressBarImage) {
    auto base = progressBarImageView->image();
    progressBarImage = base ? base->stretchableImage(6, 7) : nullptr;
    progressBarImageView->setImage(progressBarImage);
  }
  // A report may say more than it has (or carry no total): the bar stays within its track.
  const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
  // The percentage is truncated: 0.999 shows 99%.
  progressLabel->setText(fmt::format("{}%", static_cast<int>(p * 100)));
  const Rect f = progressBarImageView->frame();
  // At 0.5 the width is 14 + 69.5 = 83.5.
  progressBarImageView->setFrame(Rect(f.origin.x, f.origin.y, p * kSpan + kMinWidth, f.size.height));
}
