#pragma once
// The device's screen: 320 by 480 points at scale 2 unless a test or the host says otherwise.

#include <memory>

#include "platform/graphics/Geometry.h"

namespace platform {

class Screen {
 public:
  static std::shared_ptr<Screen> mainScreen();

  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds) { bounds_ = bounds; }
  double scale() const { return scale_; }
  void setScale(double scale) { scale_ = scale; }
  // The bounds less the status bar while the application shows it.
  Rect applicationFrame() const;

  static void resetForTesting();

 private:
  Rect bounds_{0, 0, 320, 480};
  double scale_ = 2;
};

}  // namespace platform
