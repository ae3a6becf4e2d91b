/*
 * Implements two kinds of layer. A view's layer (viewBacked_ true) forwards geometry, hidden state
 * and opacity to its view, and a layer of its own keeps those fields itself and owns sublayers
 * through shared pointers, while each child keeps a raw back pointer to its parent. Animations are
 * stored as copies, each with a start timer and an end timer on the main run loop. Completion goes
 * through finish and removal through removeEntry, and both set stopped_ first, so a stop is
 * reported only once. presentationValue layers the running animations of a key path over
 * modelValue.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"

namespace platform {

namespace {

// Reports a stop to the delegate first, then to the stop handler.
void deliverStop(const std::shared_ptr<Animation>& animation, bool finished) {
  if (auto d = animation->delegate()) d->animationDidStop(animation, finished);
  if (auto& h = animation->stopHandler()) {
    auto handler = h;  // the handler may drop the last reference to itself
    handler(finished);
  }
}

}  // namespace

Layer::Layer(View* view) : view_(view) {}

// A null view_ with viewBacked_ false marks a layer of its own; a view's layer that lost its view
// has a null view_ but stays view-backed.
Layer::Layer() : view_(nullptr), viewBacked_(false) {}

std::shared_ptr<Layer> Layer::layer() { return std::make_shared<Layer>(); }

void Layer::renderInContext(GraphicsContext& context) {
  // A view's layer renders its whole view tree; once detached it renders nothing.
  if (view_) {
    ViewRenderer::renderInContext(*view_, context);
  } else if (!viewBacked_) {
    ViewRenderer::renderLayerInContext(*this, context);
  }
}

Rect Layer::frame() const {
  // A view's layer whose view is gone reports an empty rect.
  if (viewBacked_) return view_ ? view_->frame() : Rect();
  return frame_;
}

void Layer::setFrame(const Rect& frame) {
  // On a view's layer the setter is ignored.
  if (!viewBacked_) frame_ = frame;
}

Rect Layer::bounds() const {
  if (viewBacked_) return view_ ? view_->bounds() : Rect();
  return Rect(0, 0, frame_.width(), frame_.height());
}

bool Layer::isHidden() const { return viewBacked_ ? (view_ && view_->isHidden()) : hidden_; }

double Layer::opacity() const { return viewBacked_ ? (view_ ? view_->alpha() : 1.0) : opacity_; }

void Layer::drawInContext(GraphicsContext& context) {
  // Without contents or with empty bounds nothing is drawn; otherwise the picture is stretched to
  // the bounds.
  if (!contents_) return;
  Rect b = bounds();
  if (b.isEmpty()) return;
  contents_->drawInRect(context, b);
}

void Layer::insertSublayerAtIndex(const std::shared_ptr<Layer>& layer, size_t index) {
  // A null layer, or this layer itself, is refused without a log.
  if (!layer || layer.get() == this) return;
  if (layer->viewBacked_) {
    TWYN_LOG_ERROR("a view's layer cannot be a sublayer; add the view as a subview");
    return;
  }
  // Walks up from this layer; finding the new layer among the ancestors means inserting it would
  // make a cycle.
  for (Layer* up = this; up; up = up->superlayer_) {
    if (up == layer.get()) {
      TWYN_LOG_ERROR("a layer cannot become a sublayer of its own sublayer");
      return;
    }
  }
  // The local copy keeps the layer alive even when the caller's pointer is an element of the old
  // superlayer's list, which removeFromSuperlayer erases.
  auto keep = layer;
  keep->removeFromSuperlayer();
  // The index is clamped after removal, since removal from this same list shifts later entries
  // down by one.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superlayer_ = this;
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayerAtIndex(layer, sublayers_.size()); }

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling) {
  auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  // A sibling that is not a sublayer here makes this an append.
  if (it == sublayers_.end()) return addSublayer(layer);
  insertSublayerAtIndex(layer, static_cast<size_t>(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling) {
  if (layer == sibling) return;
  auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  if (it == sublayers_.end()) return addSublayer(layer);
  // Once the layer left this list (when it was here), the sibling's place may have moved.
  auto keep = layer;
  keep->removeFromSuperlayer();
  it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  // The sibling is found again after removal. For [L, S, B], inserting L above S: S was at 1, but
  // after removal the list is [S, B] with S at 0, so L goes to index 1 and gives [S, L, B]. The
  // old index would give [S, B, L].
  insertSublayerAtIndex(keep, static_cast<size_t>(it - sublayers_.begin()) + 1);
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (!parent) return;
  // The back pointer is cleared before the erase, because the erase may destroy this layer.
  superlayer_ = nullptr;
  auto& list = parent->sublayers_;
  auto it = std::find_if(list.begin(), list.end(), [this](const std::shared_ptr<Layer>& l) { return l.get() == this; });
  if (it != list.end()) list.erase(it);  // may drop the last reference to this layer: nothing follows
}

// Sublayers held elsewhere can outlive this layer, so their back pointers are cleared.
Layer::~Layer() {
  for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
  // Animations of a view that goes away stop unfinished.
  auto list = std::move(animations_);
  // Both timers are invalidated. Each unreported stop is posted with its own shared pointer, so
  // the animation outlives the layer until its delegate hears finished false.
  for (auto& [key, a] : list) {
    if (a->endTimer_) a->endTimer_->invalidate();
    if (a->startTimer_) a->startTimer_->invalidate();
    if (a->stopped_) continue;
    a->stopped_ = true;
    a->running_ = false;
    auto anim = a;
    RunLoop::main()->post([anim] { deliverStop(anim, false); });
  }
}

void Layer::detachFromView() { view_ = nullptr; }

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key) {
  if (!animation) return;
  // An empty key becomes "animation-N", where N counts up per layer.
  std::string k = key.empty() ? "animation-" + std::to_string(++nextKey_) : key;
  // An animation already under the key stops, and its unfinished stop is posted.
  removeAnimationForKey(k);
  // The layer stores and runs the object returned by copy(), not the caller's animation.
  auto a = animation->copy();
  double now = Animation::currentMediaTime();
  // A positive beginTime is taken as an absolute media time; otherwise the animation starts now.
  // For example, beginTime = now + 2 gives a delay of 2 seconds.
  a->start_ = a->beginTime() > 0 ? a->beginTime() : now;
  a->running_ = true;
  a->stopped_ = false;
  Transaction::animationAdded(*a);
  animations_.emplace_back(k, a);

  // The timers hold only weak pointers. weak_from_this is empty unless a shared_ptr owns this
  // layer, in which case the end timer takes the layer-gone branch.
  std::weak_ptr<Layer> weakSelf = weak_from_this();
  std::weak_ptr<Animation> weakAnim = a;
  // A beginTime already in the past gives a delay of 0.
  double delay = std::max(0.0, a->start_ - now);
  a->startTimer_ = Timer::scheduled(seconds(delay), false, [weakAnim] {
    auto anim = weakAnim.lock();
    // A removed or stopped animation gets no start callback.
    if (!anim || anim->stopped_) return;
    if (auto d = anim->delegate()) d->animationDidStart(anim);
  }, RunLoop::main());
  double total = a->activeDuration();
  // A non-finite active duration gets no end timer, so the animation runs until it is removed.
  if (std::isfinite(total)) {
    a->endTimer_ = Timer::scheduled(seconds(delay + total), false, [weakSelf, weakAnim] {
      auto anim = weakAnim.lock();
      auto self = weakSelf.lock();
      if (!anim) return;
      // If the layer is gone but the animation is still alive, its stop is reported unfinished
      // right away.
      if (self) {
        self->finish(anim, true);
      } else if (!anim->stopped_) {
        anim->stopped_ = true;
        anim->running_ = false;
        deliverStop(anim, false);
      }
    }, RunLoop::main());
  }
}

void Layer::finish(const std::shared_ptr<Animation>& animation, bool finished) {
  // The stopped_ check makes a second finish for the same animation a no-op.
  if (animation->stopped_) return;
  animation->stopped_ = true;
  animation->running_ = false;
  if (animation->startTimer_) animation->startTimer_->invalidate();
  if (animation->endTimer_) animation->endTimer_->invalidate();
  // An animation that finished and is not removed on completion stays listed, stopped, where
  // animationForKey and presentationValue still find it.
  if (!finished || animation->isRemovedOnCompletion()) {
    for (size_t i = 0; i < animations_.size(); ++i) {
      if (animations_[i].second == animation) {
        animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  // Completion reports synchronously, unlike removal, which posts its report.
  deliverStop(animation, finished);
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
  for (auto& [k, a] : animations_) {
    if (k == key) return a;
  }
  return nullptr;
}

void Layer::removeEntry(size_t index) {
  // The animation is held before the erase so it survives while its timers are invalidated.
  auto a = animations_[index].second;
  animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
  if (a->startTimer_) a->startTimer_->invalidate();
  if (a->endTimer_) a->endTimer_->invalidate();
  if (a->stopped_) return;
  a->stopped_ = true;
  a->running_ = false;
  // Posting means the delegate hears the stop after the removing call has returned.
  RunLoop::main()->post([a] { deliverStop(a, false); });
}

void Layer::removeAnimationForKey(const std::string& key) {
  for (size_t i = 0; i < animations_.size(); ++i) {
    if (animations_[i].first == key) {
      removeEntry(i);
      return;
    }
  }
}

// Entries are taken from the back; each removal posts its own stop.
void Layer::removeAllAnimations() {
  while (!animations_.empty()) removeEntry(animations_.size() - 1);
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (auto& [k, a] : animations_) keys.push_back(k);
  return keys;
}

std::optional<AnimationValue> Layer::modelValue(const std::string& keyPath) const {
  // A layer without a view has no model values, so its presentation values are absent too.
  if (!view_) return std::nullopt;
  const View& v = *view_;
  const AffineTransform& t = v.transform();
  if (keyPath == "position") return v.center();
  if (keyPath == "position.x") return v.center().x;
  if (keyPath == "position.y") return v.center().y;
  if (keyPath == "bounds") return v.bounds();
  if (keyPath == "bounds.size") return v.bounds().size;
  if (keyPath == "opacity") return v.alpha();
  if (keyPath == "transform") return t;
  // Scale is the length of the transform's first column, and rotation is that column's angle. For
  // example, a 90° turn at scale 2 has a = 0 and b = 2, giving scale 2 and rotation π/2.
  if (keyPath == "transform.scale") return std::sqrt(t.a * t.a + t.b * t.b);
  if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z") return std::atan2(t.b, t.a);
  if (keyPath == "backgroundColor") return v.backgroundColor().value_or(Color::clear());
  if (keyPath == "cornerRadius") return cornerRadius_;
  if (keyPath == "borderWidth") return borderWidth_;
  // Any other path is answered by the view's animatableValue.
  return v.animatableValue(keyPath);
}

std::optional<AnimationValue> Layer::presentationValue(const std::string& keyPath) const {
  auto model = modelValue(keyPath);
  if (!model) return std::nullopt;
  std::optional<AnimationValue> shown = model;
  double now = Animation::currentMediaTime();
  // Matching animations are applied in the order they were added, so a later one overrides an
  // earlier one. Each is given the model value, not the previous animation's result.
  for (auto& [k, a] : animations_) {
    if (a->keyPath() != keyPath) continue;
    double elapsed = now - a->startTime();
    // An animation whose start time is still ahead is skipped.
    if (elapsed < 0) continue;
    // When valueAt gives nothing, the value found so far stays.
    if (auto v = a->valueAt(a->progressAt(elapsed), *model)) shown = v;
  }
  return shown;
}

bool Layer::hasAnimationsBlockingInteraction() const {
  for (auto& [k, a] : animations_) {
    // Stopped animations kept after completion do not block touches.
    if (a->isRunning() && !a->allowsUserInteraction()) return true;
  }
  return false;
}

}  // namespace platform
