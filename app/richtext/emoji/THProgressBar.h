#pragma once
// THProgressBar: the download progress of the emoji detail screen: a bar that grows from 14 points
// at 0 % to 153 at 100 % (its picture stretched, left cap 6, top cap 7) and the percentage.

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class THProgressBar : public platform::View {
 public:
  static constexpr double kMinWidth = 14, kSpan = 139;

  // The bar as its interface file lays it out (200 × 20: the bar at 0, 3, the label at its right).
  explicit THProgressBar(const platform::Rect& frame = platform::Rect(0, 0, 200, 20));

  // 0 to 1.
  void setProgress(double progress);

  std::shared_ptr<platform::Label> progressLabel;
  std::shared_ptr<platform::ImageView> progressBarImageView;
  std::shared_ptr<platform::Image> progressBarImage;
};
