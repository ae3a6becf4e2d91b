#pragma once
// The drawing side of a view: corner radius, clipping, border and shadow, and the animations that
// run on it. Every view owns one layer; the view's geometry, alpha and colour are its model values
// under the phone's key paths ("position", "bounds", "opacity", "transform", "backgroundColor"...).
//
// Layers of their own (made with Layer::layer() or a subclass, such as a camera preview) have a
// frame in their superlayer, a background colour, an opacity, a picture as contents (drawn to
// fill the bounds) or whatever a subclass's drawInContext draws, and sublayers. Added to a view's
// layer they draw above the view's own content and below its subviews, in sublayer order, so a
// preview can sit under a screen's buttons. Views are never sublayers: they join through
// addSubview.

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
class Image;
class View;

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  explicit Layer(View* view);
  // A layer of its own.
  Layer();
  static std::shared_ptr<Layer> layer();
  virtual ~Layer();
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

  // Draws the view and its subviews (or, for a layer of its own, itself and its sublayers) into
  // the context in this layer's coordinates (ViewRenderer); nothing once a view's layer lost it.
  void renderInContext(GraphicsContext& context);

  // --- Layers of their own (a view's layer answers its view's values and ignores the setters).
  bool isViewBacked() const { return viewBacked_; }
  // In the superlayer's coordinates.
  Rect frame() const;
  void setFrame(const Rect& frame);
  // The layer's own coordinates: its frame's size at the origin (a view's bounds for a view's layer).
  Rect bounds() const;
  bool isHidden() const;
  void setHidden(bool hidden) { hidden_ = hidden; }
  double opacity() const;
  void setOpacity(double opacity) { opacity_ = opacity; }
  std::optional<Color> backgroundColor() const { return background_; }
  void setBackgroundColor(std::optional<Color> color) { background_ = color; }
  const std::shared_ptr<Image>& contents() const { return contents_; }
  void setContents(std::shared_ptr<Image> image) { contents_ = std::move(image); }
  // What the layer shows of itself, in its own coordinates (the default draws the contents).
  virtual void drawInContext(GraphicsContext& context);

  // --- Sublayers (layers of their own only; a view's layer given here is refused and logged).
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  Layer* superlayer() const { return superlayer_; }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  // Index 0 is the bottom; an index past the end appends.
  void insertSublayerAtIndex(const std::shared_ptr<Layer>& layer, size_t index);
  void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling);
  void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling);
  void removeFromSuperlayer();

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
  bool viewBacked_ = true;
  Layer* superlayer_ = nullptr;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  Rect frame_;
  bool hidden_ = false;
  double opacity_ = 1;
  std::optional<Color> background_;
  std::shared_ptr<Image> contents_;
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
