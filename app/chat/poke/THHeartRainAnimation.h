#pragma once
// THHeartRainAnimation: hearts over a screen when partners poke each other. The falling rain
// (counts of 2 and more) drops three hearts every 0.15 s, count times, from the top edge to far
// below, spinning and scaling; the bouncing hearts (smaller counts) fall from the top and bounce to
// rest in the lower part of the screen, moved by a 60-per-second frame timer over a queue that
// keeps the newest 40. Random values come from the shared seedable generator. One shared instance.
// Main thread only.
//
// The rain is bounded (kMaxRainTicks) and holds its view weakly: it ends when the view goes.
//
// The frame timer is one: starting it stops a running one first, and the delayed stop of a
// gesture stops only the timer that gesture started (a quick next gesture keeps its own).

#include <cstdint>
#include <memory>
#include <vector>

#include "app/chat/poke/THHeartRainBounceOperation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace platform {
class Image;
class Timer;
}  // namespace platform

class THHeartRainAnimation : public std::enable_shared_from_this<THHeartRainAnimation> {
 public:
  static constexpr const char* kHeartImage = "poker_heart_drop.png";
  static constexpr double kRainTick = 0.15;
  static constexpr double kFrameInterval = 1.0 / 60.0;
  static constexpr double kStopDelay = 1.0;
  static constexpr size_t kMaxQueuedHearts = 40;
  // The longest rain, in ticks of kRainTick (6 s): a larger count (the partner's, read from a
  // message) rains this long.
  static constexpr int32_t kMaxRainTicks = 40;

  static std::shared_ptr<THHeartRainAnimation> sharedAnimation();
  static void resetForTesting();

  // The falling rain for counts of 2 and more, a burst of bouncing hearts for smaller counts.
  void playAnimationInView(const std::shared_ptr<platform::View>& view, int32_t count);
  void playAnimation();
  // Ends the falling rain when it falls in this view (its screen is going away).
  void stopRainInView(const std::shared_ptr<platform::View>& view);
  void generateDropHeart();
  void addHeartRain();
  void startTimer();
  void stopTimer();
  void timerInvalidate();
  void updateHeart();
  void updateHeartFrame(const std::shared_ptr<THHeartRainBounceOperation>& operation);
  std::shared_ptr<THHeartRainBounceOperation> addQueuePeriod(std::shared_ptr<THHeartRainBouncePeriod> period,
                                                             const std::shared_ptr<THHeartRainAnimation>& target,
                                                             THHeartRainBounceOperation::UpdateSelector selector,
                                                             std::shared_ptr<platform::ImageView> imageView,
                                                             THHeartRainBounceOperation::TimingFunction timing);
  std::shared_ptr<THHeartRainBounceOperation> addQueueOperation(std::shared_ptr<THHeartRainBounceOperation> operation);
  void removeQueueOperation();
  void removeAllHeart();

  // Penner's bounce ease-out: elapsed time, start value, change, duration.
  static float bounceEaseOut(float t, float b, float c, float d);

  // State, for the screens' tests.
  int32_t num() const { return num_; }
  int32_t count() const { return count_; }
  int32_t maxCount() const { return maxCount_; }
  const std::vector<std::shared_ptr<THHeartRainBounceOperation>>& heartOperationArry() const { return queue_; }
  bool isRaining() const;
  bool isFrameTimerRunning() const;

 private:
  std::shared_ptr<platform::Image> heartImage();

  int32_t num_ = 0;
  std::shared_ptr<platform::Timer> animationTimer_;
  void endRain();

  // The rain's view is not kept alive by the rain: when it goes, the rain ends.
  std::weak_ptr<platform::View> view_;
  int32_t count_ = 0;
  int32_t maxCount_ = 0;
  std::shared_ptr<platform::Timer> updateTimer_;
  std::vector<std::shared_ptr<THHeartRainBounceOperation>> queue_;
  std::shared_ptr<platform::Image> heartImage_;
};
