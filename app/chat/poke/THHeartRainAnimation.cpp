/*
 * Runs two heart effects from one lazily created instance that shares a cached heart image.
 * Calling playAnimationInView with a count of 2 or more starts a repeating tick timer that drops
 * three spinning hearts per tick through view animations, until the tick count is reached or the
 * view goes away. A smaller count instead adds a burst of bouncing hearts at once. The bouncing
 * hearts live in queue_ as operations. startTimer starts a frame timer whose updateHeart advances
 * each operation's time, computes its y position with bounceEaseOut, and posts updateHeartFrame to
 * the main run loop. stopTimer ends that frame timer after a delay, and the queue is trimmed to
 * kMaxQueuedHearts on every frame.
 */
#include "app/chat/poke/THHeartRainAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "SNSLib/Foundation/SLConsole.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

namespace {
platform::Immortal<std::shared_ptr<THHeartRainAnimation>> gHeartRainAnimation;

uint32_t heartRainRandom() {
  return platform::Random::shared().next();
}
}  // namespace

std::shared_ptr<THHeartRainAnimation> THHeartRainAnimation::sharedAnimation() {
  if (!*gHeartRainAnimation) *gHeartRainAnimation = std::make_shared<THHeartRainAnimation>();
  return *gHeartRainAnimation;
}

void THHeartRainAnimation::resetForTesting() {
  if (auto a = *gHeartRainAnimation) {
    // Both the tick timer and the frame timer are stopped before the instance is dropped.
    if (a->animationTimer_) a->animationTimer_->invalidate();
    a->timerInvalidate();
  }
  gHeartRainAnimation->reset();
}

std::shared_ptr<platform::Image> THHeartRainAnimation::heartImage() {
  // The image is loaded once. If it is missing, generateDropHeart draws nothing.
  if (!heartImage_) heartImage_ = platform::Image::imageNamed(kHeartImage);
  return heartImage_;
}

bool THHeartRainAnimation::isRaining() const {
  return animationTimer_ && animationTimer_->isValid();
}

bool THHeartRainAnimation::isFrameTimerRunning() const {
  return updateTimer_ && updateTimer_->isValid();
}

void THHeartRainAnimation::playAnimationInView(const std::shared_ptr<platform::View>& view, int32_t count) {
  // A new call cancels any running tick timer and replaces the target view and the counter.
  if (animationTimer_) {
    animationTimer_->invalidate();
    animationTimer_.reset();
  }
  view_ = view;
  count_ = 0;
  maxCount_ = std::min(count, kMaxRainTicks);
  // Below a count of 2, the queue size is read before the first heart is added. With 3 queued, 1 +
  // 5 = 6 hearts are added; with 6 queued, only one is. view_ is then cleared, so the burst is
  // left in the view with no ticking.
  if (count < 2) {
    const size_t queued = queue_.size();
    addHeartRain();
    if (queued <= 5) {
      for (int i = 0; i < 5; ++i) addHeartRain();
    }
    view_.reset();
    return;
  }
  std::weak_ptr<THHeartRainAnimation> weak = weak_from_this();
  animationTimer_ = platform::Timer::scheduledSeconds(kRainTick, true, [weak] {
    if (auto self = weak.lock()) self->playAnimation();
  });
}

// A count of 10 gives 10 ticks and 30 hearts, unless the view is released first.
void THHeartRainAnimation::playAnimation() {
  if (view_.expired()) {
    endRain();
    return;
  }
  generateDropHeart();
  generateDropHeart();
  generateDropHeart();
  ++count_;
  if (count_ >= maxCount_) endRain();
}

void THHeartRainAnimation::endRain() {
  if (animationTimer_) animationTimer_->invalidate();
  animationTimer_.reset();
  // Clearing view_ here means a later stopRainInView no longer matches any view.
  view_.reset();
}

void THHeartRainAnimation::stopRainInView(const std::shared_ptr<platform::View>& view) {
  // Rain stops only when the given view is the one it is running in. A null view or a different
  // view is ignored.
  if (view && view_.lock() == view) endRain();
}

void THHeartRainAnimation::generateDropHeart() {
  const uint32_t r1 = heartRainRandom(), r2 = heartRainRandom(), r3 = heartRainRandom();
  auto image = heartImage();
  auto view = view_.lock();
  if (!view || !image) return;
  // x is between 0 and 319 points, whatever the view's width, and the heart starts just above the
  // top edge.
  const double x = static_cast<double>(r1 % 320);
  const platform::Size size = image->size();
  auto heart = std::make_shared<platform::ImageView>(image);
  heart->setFrame(platform::Rect(x, -size.height, size.width, size.height));
  // The scale ranges from 0.5 to 1.49, and r2 % 100 = 50 gives 1.0.
  const double s = static_cast<double>(r2 % 100) / 100.0 + 0.5;
  const auto scaled = platform::AffineTransform::scale(s, s);
  heart->setTransform(scaled);
  view->addSubview(heart);
  // The heart turns s × 3 full circles while keeping its scale. For example, s = 1.0 gives 1080
  // degrees, converted to radians.
  const auto target = scaled.concat(platform::AffineTransform::rotation(s * 360 * 3 * std::numbers::pi / 180));
  // The duration ranges from 0.2 to 2.18 s, and r3 % 100 = 40 gives 1.0 s.
  const double duration = static_cast<double>(r3 % 100) / 100.0 * 2 + 0.2;
  // The animation block holds the heart strongly, and the completion holds it weakly before
  // removing it.
  std::weak_ptr<platform::ImageView> weakHeart = heart;
  platform::View::animateWithDuration(
      duration,
      [heart, x, target] {
        const platform::Rect frame = heart->frame();
        // The heart falls to y = 600 at the same x.
        heart->setFrame(platform::Rect(x, 600, frame.width(), frame.height()));
        heart->setTransform(target);
      },
      [weakHeart](bool) {
        if (auto h = weakHeart.lock()) h->removeFromSuperview();
      });
}

void THHeartRainAnimation::addHeartRain() {
  const uint32_t r1 = heartRainRandom(), r2 = heartRainRandom(), r3 = heartRainRandom(), r4 = heartRainRandom();
  const platform::Rect screen = platform::Screen::mainScreen()->bounds();
  const uint32_t width = static_cast<uint32_t>(screen.width() * 0.8);
  // The heart's column is within the left 80% of the screen width, and a zero width gives x = 0.
  const double x = width ? static_cast<double>(r1 % width) : 0;
  const double height = screen.height();
  // e (0.65 to 0.91) is the fraction of screen height where the bounce lands, d is 0.8, 0.9 or 1.0
  // seconds, and s (0.65 to 1.64) is the scale. For example, with a height of 800 and e = 0.75,
  // the heart ends at y = 600.
  const double e = static_cast<double>(r2 % 27) / 100.0 + 0.65;
  const double d = static_cast<double>(r3 % 3) / 10.0 + 0.8;
  const double s = static_cast<double>(r4 % 100) / 100.0 + 0.65;
  // num_ gives each heart its tag and is reset to 0 by startTimer.
  ++num_;
  auto image = heartImage();
  const platform::Size size = image ? image->size() : platform::Size{0, 0};
  auto heart = std::make_shared<platform::ImageView>(image);
  heart->setFrame(platform::Rect(x, -size.height, size.width, size.height));
  heart->setTransform(platform::AffineTransform::scale(s, s));
  heart->setTag(num_);
  if (auto view = view_.lock()) {
    view->addSubview(heart);
    view->bringSubviewToFront(heart);
  }
  // The heart moves from y = -height to e × height over d seconds, staying in column x.
  auto period =
      THHeartRainBouncePeriod::periodWithStartValue(static_cast<float>(-heart->frame().height()), static_cast<float>(x),
                                                    static_cast<float>(e * height), static_cast<float>(d));
  addQueuePeriod(std::move(period), shared_from_this(), &THHeartRainAnimation::updateHeartFrame, heart,
                 &THHeartRainAnimation::bounceEaseOut);
}

void THHeartRainAnimation::startTimer() {
  SLConsole::sllog("startTimer");
  // One frame timer: a running one (a gesture whose delayed stop has not come yet) stops here.
  timerInvalidate();
  num_ = 0;
  queue_.clear();
  std::weak_ptr<THHeartRainAnimation> weak = weak_from_this();
  updateTimer_ = platform::Timer::scheduledSeconds(kFrameInterval, true, [weak] {
    if (auto self = weak.lock()) self->updateHeart();
  });
}

void THHeartRainAnimation::stopTimer() {
  SLConsole::sllog("stopTimer");
  // The stop belongs to the timer running now: a later startTimer's timer is left alone.
  std::weak_ptr<THHeartRainAnimation> weak = weak_from_this();
  // Only a weak reference to the current timer is captured. If startTimer has replaced the timer
  // by the time the delay ends, the comparison fails and the new timer keeps running.
  std::weak_ptr<platform::Timer> running = updateTimer_;
  platform::Timer::scheduledSeconds(kStopDelay, false, [weak, running] {
    auto self = weak.lock();
    auto timer = running.lock();
    if (self && timer && self->updateTimer_ == timer) self->timerInvalidate();
  });
}

void THHeartRainAnimation::timerInvalidate() {
  if (updateTimer_) {
    updateTimer_->invalidate();
    updateTimer_.reset();
  }
}

void THHeartRainAnimation::updateHeart() {
  for (const auto& operation : queue_) {
    // Time advances by one fixed interval per tick rather than by the real elapsed time.
    // Operations marked canUseBuiltAnimation, or with no timing function, do not advance their
    // position.
    operation->timeOffset = static_cast<float>(operation->timeOffset + static_cast<float>(kFrameInterval));
    if (operation->timingFunction && !operation->canUseBuiltAnimation) {
      if (auto& period = operation->period) {
        if (operation->timeOffset <= period->duration) {
          period->tweenedValue = operation->timingFunction(operation->timeOffset, period->startValue,
                                                           period->endValue - period->startValue, period->duration);
        } else {
          // Once the time passes the duration, the heart stays at the end value.
          period->tweenedValue = period->endValue;
        }
      }
      if (operation->period && operation->updateSelector) {
        std::weak_ptr<THHeartRainBounceOperation> weakOperation = operation;
        auto selector = operation->updateSelector;
        std::weak_ptr<THHeartRainAnimation> target = operation->target;
        // The update is posted instead of run directly, and it holds only weak references, so an
        // operation released before the update runs is skipped.
        platform::RunLoop::main()->post([weakOperation, selector, target] {
          auto op = weakOperation.lock();
          auto self = target.lock();
          if (op && self) ((*self).*selector)(op);
        });
      }
    }
  }
  // A trimmed operation loses its period, so any update already posted for it returns early in
  // updateHeartFrame.
  removeQueueOperation();
}

void THHeartRainAnimation::updateHeartFrame(const std::shared_ptr<THHeartRainBounceOperation>& operation) {
  if (!operation || !operation->period || !operation->imageView) return;
  auto& heart = operation->imageView;
  const platform::Rect frame = heart->frame();
  // x comes from the period's start column and y from the tweened value, and the heart is brought
  // to the front on every frame.
  heart->setFrame(
      platform::Rect(operation->period->orignX, operation->period->tweenedValue, frame.width(), frame.height()));
  if (auto superview = heart->superview()) superview->bringSubviewToFront(heart);
}

std::shared_ptr<THHeartRainBounceOperation> THHeartRainAnimation::addQueuePeriod(
    std::shared_ptr<THHeartRainBouncePeriod> period, const std::shared_ptr<THHeartRainAnimation>& target,
    THHeartRainBounceOperation::UpdateSelector selector, std::shared_ptr<platform::ImageView> imageView,
    THHeartRainBounceOperation::TimingFunction timing) {
  auto operation = std::make_shared<THHeartRainBounceOperation>();
  operation->period = std::move(period);
  operation->target = target;
  operation->updateSelector = selector;
  operation->imageView = std::move(imageView);
  operation->timingFunction = timing;
  return addQueueOperation(std::move(operation));
}

std::shared_ptr<THHeartRainBounceOperation> THHeartRainAnimation::addQueueOperation(
    std::shared_ptr<THHeartRainBounceOperation> operation) {
  // Appending keeps the oldest operations at the front, which is where trimming starts.
  queue_.push_back(operation);
  return operation;
}

void THHeartRainAnimation::removeQueueOperation() {
  // With kMaxQueuedHearts + 3 operations, the first 3 are dropped. Their images and periods are
  // cleared, but their views stay in the superview.
  if (queue_.size() <= kMaxQueuedHearts) return;
  const size_t drop = queue_.size() - kMaxQueuedHearts;
  for (size_t i = 0; i < drop; ++i) {
    if (queue_[i]->imageView) queue_[i]->imageView->setImage(nullptr);
    queue_[i]->period.reset();
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void THHeartRainAnimation::removeAllHeart() {
  for (const auto& operation : queue_) {
    if (operation->imageView) operation->imageView->setImage(nullptr);
    operation->period.reset();
  }
  queue_.clear();
}

// t is the elapsed time, b the start value, c the change and d the duration. A ratio of 0.2 falls
// in the first arc, giving 7.5625 × 0.04 = 0.3025. A ratio of 1 gives 0.015625 + 0.984375 = 1,
// which is exactly b + c.
float THHeartRainAnimation::bounceEaseOut(float t, float b, float c, float d) {
  const float ratio = t / d;
  const double x = ratio;
  double v;
  if (x < 1 / 2.75) {
    v = 7.5625 * x * x;
  } else if (x < 2 / 2.75) {
    const float u = static_cast<float>(x - 1.5 / 2.75);
    v = 7.5625 * u * u + 0.75;
  } else if (x < 2.5 / 2.75) {
    const float u = static_cast<float>(x - 2.25 / 2.75);
    v = 7.5625 * u * u + 0.9375;
  } else {
    const float u = static_cast<float>(x - 2.625 / 2.75);
    v = 7.5625 * u * u + 0.984375;
  }
  return static_cast<float>(b + c * v);
}
