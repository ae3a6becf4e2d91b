#pragma once
// The drawing side of a view: corner radius, clipping, border and shadow, and the animations that
// run on it. Every view owns one layer; the view's geometry, alpha and colour are its model values
// under the phone's key paths ("position", "bounds", "opacity", "transform", "backgroundColor"...).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"

namespace platform {

class GraphicsContext;
class View;

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  explicit Layer(View* view);
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // The view this layer draws (null once the view is gone).
  View* view() const { return view_; }

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r) { cornerRadius_ = r; }
  // The same flag as the view's clipsToBounds.
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool v) { masksToBounds_ = v; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w) { borderWidth_ = w; }
  Color borderColor() const { return borderColor_; }
  void setBorderColor(Color c) { borderColor_ = c; }
  Color shadowColor() const { return shadowColor_; }
  void setShadowColor(Color c) { shadowColor_ = c; }
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double o) { shadowOpacity_ = o; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double r) { shadowRadius_ = r; }

  // Draws the view and its subviews into the context in this layer's coordinates (ViewRenderer);
  // nothing once the view is gone.
  void renderInContext(GraphicsContext& context);

  // Adds a copy of the animation under the key (an empty key gets a unique one); an animation
  // already under that key is removed first and told it did not finish.
  void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
  std::shared_ptr<Animation> animationForKey(const std::string& key) const;
  // Removed animations stop at once; their delegates hear `finished` false on the next turn of the
  // main run loop.
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;

  // The model value of a key path of the view: "position" (and ".x", ".y"), "bounds" (and
  // ".size"), "opacity", "transform" (and ".scale", ".rotation", ".rotation.z"),
  // "backgroundColor", "cornerRadius", "borderWidth". Absent for other paths.
  std::optional<AnimationValue> modelValue(const std::string& keyPath) const;
  // The value shown now: the model value with the running animations of that key path applied.
  std::optional<AnimationValue> presentationValue(const std::string& keyPath) const;
  // True while an animation that forbids touches runs.
  bool hasAnimationsBlockingInteraction() const;

  // For the view: it is going away.
  void detachFromView();

 private:
  void finish(const std::shared_ptr<Animation>& animation, bool finished);
  void removeEntry(size_t index);

  View* view_;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  double borderWidth_ = 0;
  Color borderColor_ = Color::black();
  Color shadowColor_ = Color::black();
  double shadowOpacity_ = 0;
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  std::vector<std::pair<std::string, std::shared_ptr<Animation>>> animations_;
  uint64_t nextKey_ = 0;
};

}  // namespace platform
