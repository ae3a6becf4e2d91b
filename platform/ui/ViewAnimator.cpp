/*
 * Records block animations as a stack of open contexts. animate() and begin() push a context; view
 * setters report each change through propertyWillChange, which turns it into a layer animation
 * under the innermost context; closing the block pops it. Each context shares a Group with the
 * animations it started. Each animation's stop handler counts the group down, and once the block
 * is closed and the count reaches zero, the did-stop callback and then the completion run, at most
 * once.
 */
#include "platform/ui/ViewAnimator.h"

#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Transaction.h"

namespace platform {

namespace {

// The animations of one block and what to do when they have all stopped.
struct Group {
  std::string animationID;
  // Animations added under this group that have not stopped yet.
  int pending = 0;
  // Stays true only while every stopped animation reports finished, so one removed or replaced
  // animation makes the completion get false.
  bool allFinished = true;
  // Set when the block closes. Before that, reaching zero pending does not fire, since later
  // changes in the block may still add animations.
  bool closed = false;
  // Guards fire so the callbacks run at most once per group.
  bool done = false;
  std::function<void(bool)> completion;
  std::function<void(const std::string&)> willStart;
  std::function<void(const std::string&, bool)> didStop;

  // The did-stop callback runs before the completion, and both get the same flag.
  void fire(bool finished) {
    if (done) return;
    done = true;
    if (didStop) didStop(animationID, finished);
    if (completion) completion(finished);
  }
  void stopped(bool finished) {
    pending--;
    allFinished = allFinished && finished;
    if (closed && pending == 0) fire(allFinished);
  }
};

// Settings of one open block. Begin/commit blocks keep options at 0 and are configured through the
// setters; animate() blocks are configured through options.
struct Context {
  // Default for begin/commit blocks; animate() overwrites it.
  double duration = 0.2;
  double delay = 0;
  uint32_t options = 0;
  ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
  double repeatCount = 0;
  bool autoreverses = false;
  bool fromCurrentState = false;
  std::shared_ptr<Group> group;
};

// Stack of open blocks, innermost last, so nested blocks record into the newest one.
std::vector<Context>& contexts() {
  static std::vector<Context> c;
  return c;
}

bool gEnabled = true;

// EaseInOut, like any value the switch does not name, maps to EaseInEaseOut.
Animation::TimingFunction timingFor(ViewAnimationCurve c) {
  switch (c) {
    case ViewAnimationCurve::EaseIn: return Animation::TimingFunction::EaseIn;
    case ViewAnimationCurve::EaseOut: return Animation::TimingFunction::EaseOut;
    case ViewAnimationCurve::Linear: return Animation::TimingFunction::Linear;
    case ViewAnimationCurve::EaseInOut: break;
  }
  return Animation::TimingFunction::EaseInEaseOut;
}

// Takes the context by value because the caller has already popped it off the stack.
void close(Context ctx) {
  auto g = ctx.group;
  g->closed = true;
  if (g->willStart) {
    auto cb = g->willStart;
    auto id = g->animationID;
    // willStart runs on a later turn of the main run loop, never inside the block.
    RunLoop::main()->post([cb, id] { cb(id); });
  }
  if (g->pending == 0) {
    // Nothing animates: the completion runs on the next turn of the main run loop.
    RunLoop::main()->post([g] { g->fire(true); });
  }
}

}  // namespace

bool ViewAnimator::isRecording() { return !contexts().empty(); }

void ViewAnimator::propertyWillChange(View& view, const char* keyPath, const AnimationValue& from,
                                      const AnimationValue& to) {
  auto& cs = contexts();
  // Outside a block, with animations disabled, or with the transaction's actions disabled, the
  // change simply takes effect and the group's count is untouched.
  if (cs.empty() || !gEnabled || Transaction::disableActions()) return;
  Context& ctx = cs.back();
  // A zero or negative duration also applies changes at once, so a block with duration 0 completes
  // on the next turn with finished true.
  if (ctx.duration <= 0) return;
  auto anim = BasicAnimation::animationWithKeyPath(keyPath);
  AnimationValue start = from;
  // Starting from the presentation value lets an animation already in flight continue from where
  // it shows now. Without a presentation value the old model value is used.
  if (ctx.fromCurrentState || (ctx.options & ViewAnimationOptions::BeginFromCurrentState)) {
    if (auto shown = view.layer()->presentationValue(keyPath)) start = *shown;
  }
  anim->setFromValue(start);
  anim->setToValue(to);
  anim->setDuration(ctx.duration);
  if (ctx.delay > 0) anim->setBeginTime(Animation::currentMediaTime() + ctx.delay);
  // A curve option in bits 16–17 wins over setCurve. CurveLinear is 3 << 16, so curveBits is 3 and
  // Linear is used. CurveEaseInOut is 0, the same as no option, so the context's curve applies.
  uint32_t curveBits = (ctx.options >> 16) & 0x3;
  anim->setTimingFunction(timingFor(curveBits ? static_cast<ViewAnimationCurve>(curveBits) : ctx.curve));
  // Repeat means forever; otherwise the count comes from setRepeatCount, 0 by default.
  if (ctx.options & ViewAnimationOptions::Repeat) {
    anim->setRepeatCount(std::numeric_limits<double>::infinity());
  } else {
    anim->setRepeatCount(ctx.repeatCount);
  }
  anim->setAutoreverses(ctx.autoreverses || (ctx.options & ViewAnimationOptions::Autoreverse));
  anim->setAllowsUserInteraction((ctx.options & ViewAnimationOptions::AllowUserInteraction) != 0);
  auto g = ctx.group;
  g->pending++;
  // The handler holds the group, keeping it alive after its context is gone until this animation
  // stops.
  anim->setStopHandler([g](bool finished) { g->stopped(finished); });
  view.layer()->addAnimation(anim, keyPath);
}

void ViewAnimator::animate(double duration, double delay, uint32_t options, std::function<void()> animations,
                           std::function<void(bool)> completion) {
  Context ctx;
  ctx.duration = duration;
  ctx.delay = delay;
  ctx.options = options;
  ctx.group = std::make_shared<Group>();
  ctx.group->completion = std::move(completion);
  contexts().push_back(ctx);
  // Setters and nested blocks run inside animations() act on the stack's back element.
  if (animations) animations();
  // Copied before pop_back destroys the element.
  Context done = contexts().back();
  contexts().pop_back();
  close(done);
}

void ViewAnimator::begin(std::string animationID) {
  Context ctx;
  ctx.group = std::make_shared<Group>();
  ctx.group->animationID = std::move(animationID);
  contexts().push_back(ctx);
}

void ViewAnimator::commit() {
  if (contexts().empty()) {
    TWYN_LOG_WARN("commitAnimations without beginAnimations");
    return;
  }
  Context done = contexts().back();
  contexts().pop_back();
  close(done);
}

void ViewAnimator::setDuration(double duration) {
  // Each setter changes the innermost open block and is ignored when none is open.
  if (!contexts().empty()) contexts().back().duration = duration;
}
void ViewAnimator::setDelay(double delay) {
  if (!contexts().empty()) contexts().back().delay = delay;
}
void ViewAnimator::setCurve(ViewAnimationCurve curve) {
  if (!contexts().empty()) contexts().back().curve = curve;
}
void ViewAnimator::setRepeatCount(double count) {
  if (!contexts().empty()) contexts().back().repeatCount = count;
}
void ViewAnimator::setRepeatAutoreverses(bool autoreverses) {
  if (!contexts().empty()) contexts().back().autoreverses = autoreverses;
}
void ViewAnimator::setBeginsFromCurrentState(bool v) {
  if (!contexts().empty()) contexts().back().fromCurrentState = v;
}
void ViewAnimator::setWillStartCallback(std::function<void(const std::string&)> callback) {
  if (!contexts().empty()) contexts().back().group->willStart = std::move(callback);
}
void ViewAnimator::setDidStopCallback(std::function<void(const std::string&, bool)> callback) {
  if (!contexts().empty()) contexts().back().group->didStop = std::move(callback);
}
void ViewAnimator::setEnabled(bool enabled) { gEnabled = enabled; }
bool ViewAnimator::isEnabled() { return gEnabled; }

void ViewAnimator::resetForTesting() {
  // Open blocks are dropped without closing, so their groups never fire.
  contexts().clear();
  gEnabled = true;
}

}  // namespace platform
