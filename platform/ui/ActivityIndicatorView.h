/*
 * Declares the spinner and its style enumeration. The view stores its style, an optional colour
 * and two flags, and startAnimating, stopAnimating and setHidesWhenStopped work out its visibility
 * from those flags.
 */
#pragma once
// A spinner: large white, white or grey, shown while animating (and hidden when stopped, unless
// told otherwise).

#include <cstdint>
#include <optional>

#include "platform/ui/View.h"

namespace platform {

// Gray and White share one size; only WhiteLarge is larger.
enum class ActivityIndicatorViewStyle : int32_t { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
  explicit ActivityIndicatorView(const Rect& frame);

  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  // Changes only the stored style; the frame keeps its size, though sizeThatFits reports the new
  // side.
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) { style_ = s; }
  std::optional<Color> color() const { return color_; }
  void setColor(std::optional<Color> c) { color_ = c; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool v);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  Size sizeThatFits(Size size) const override;

 protected:
  void appendDescription(std::string& line) const override;

 private:
  ActivityIndicatorViewStyle style_;
  std::optional<Color> color_;
  // True by default, so a spinner that starts hidden is hidden again when stopped.
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

}  // namespace platform
