/*
 * Simulates an accelerometer. A process-wide queue of samples is filled by feed or feedShake, and
 * each active manager drains it one sample per timer tick. Starting a manager stores the handler
 * and a function that posts work to the chosen queue, then schedules a repeating timer on the main
 * run loop. Each tick keeps the sample as the last data and posts the handler call. Because the
 * feed is shared, two active managers split its samples between them.
 */
#include "platform/media/MotionManager.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace platform {

namespace {
std::mutex gFeedMutex;
std::deque<Acceleration> gFeed;
}  // namespace

void MotionFeed::feed(const std::vector<Acceleration>& samples) {
  std::lock_guard lock(gFeedMutex);
  for (const auto& s : samples) {
    // A full feed drops the rest of the batch, so samples beyond kMaxQueued are lost.
    if (gFeed.size() >= kMaxQueued) break;
    gFeed.push_back(s);
  }
}

void MotionFeed::feedShake(int shakes, double amplitude, int samplesPerSwing) {
  std::vector<Acceleration> samples;
  for (int i = 0; i < shakes; i++) {
    // Example: feedShake(1, 2.5, 2) queues (2.5,0,-1) twice, then (-2.5,0,-1) twice, then
    // kResting, which makes five samples.
    for (int k = 0; k < samplesPerSwing; k++) samples.push_back({amplitude, 0, -1});
    for (int k = 0; k < samplesPerSwing; k++) samples.push_back({-amplitude, 0, -1});
  }
  samples.push_back(kResting);
  feed(samples);
}

Acceleration MotionFeed::next() {
  std::lock_guard lock(gFeedMutex);
  // An empty feed reads as the phone lying still, so ticks keep delivering samples.
  if (gFeed.empty()) return kResting;
  Acceleration a = gFeed.front();
  gFeed.pop_front();
  return a;
}

size_t MotionFeed::queued() {
  std::lock_guard lock(gFeedMutex);
  return gFeed.size();
}

void MotionFeed::resetForTesting() {
  std::lock_guard lock(gFeedMutex);
  gFeed.clear();
}

MotionManager::~MotionManager() {
  if (timer_) timer_->invalidate();
}

void MotionManager::setAccelerometerUpdateInterval(double seconds) {
  std::lock_guard lock(mutex_);
  // Clamped from below, so 0.001 becomes 0.01. A running timer keeps the interval that start read.
  interval_ = std::max(kMinUpdateInterval, seconds);
}

std::shared_ptr<AccelerometerData> MotionManager::accelerometerData() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void MotionManager::startAccelerometerUpdatesToQueue(std::shared_ptr<OperationQueue> queue,
                                                     AccelerometerHandler handler) {
  start([queue](std::function<void()> f) { queue->addOperationWithBlock(std::move(f)); }, std::move(handler));
}

void MotionManager::startAccelerometerUpdatesToQueue(std::shared_ptr<DispatchQueue> queue,
                                                     AccelerometerHandler handler) {
  start([queue](std::function<void()> f) { queue->async(std::move(f)); }, std::move(handler));
}

void MotionManager::start(std::function<void(std::function<void()>)> deliver, AccelerometerHandler handler) {
  // Ends any earlier run, so a second start replaces the handler and the timer instead of adding a
  // second timer.
  stopAccelerometerUpdates();
  double interval;
  {
    std::lock_guard lock(mutex_);
    deliver_ = std::move(deliver);
    handler_ = std::move(handler);
    active_ = true;
    interval = interval_;
  }
  // The timer holds only a weak reference, so it never keeps the manager alive. A manager not
  // owned by a shared_ptr gets an empty reference and never ticks.
  std::weak_ptr<MotionManager> weak = weak_from_this();
  auto timer = Timer::scheduled(seconds(interval), true, [weak] {
    if (auto m = weak.lock()) m->tick();
  }, RunLoop::main());
  std::lock_guard lock(mutex_);
  timer_ = timer;
}

void MotionManager::stopAccelerometerUpdates() {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    active_ = false;
    timer = std::move(timer_);
    handler_ = nullptr;
    deliver_ = nullptr;
  }
  if (timer) timer->invalidate();
}

void MotionManager::tick() {
  std::function<void(std::function<void()>)> deliver;
  AccelerometerHandler handler;
  std::shared_ptr<AccelerometerData> data;
  {
    std::lock_guard lock(mutex_);
    // A tick that fires after stop finds active_ false and delivers nothing.
    if (!active_) return;
    data = std::make_shared<AccelerometerData>(MotionFeed::next(),
                                               toSeconds(Clock::now().time_since_epoch()));
    last_ = data;
    deliver = deliver_;
    handler = handler_;
  }
  // Posted after the lock is released, so the queue runs the handler without the manager's mutex
  // held. The error argument is always null.
  if (deliver && handler) deliver([handler, data] { handler(data, nullptr); });
}

}  // namespace platform
