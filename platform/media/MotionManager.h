#pragma once
// The accelerometer. Its samples (in g) come from the motion feed, filled by a test or the host
// (a recorded shake, say); an active manager takes one sample from the feed at every update
// interval, on the main run loop's clock, and hands it to its handler on the queue it was given.
// While the feed is empty the phone lies still, face up (0, 0, -1).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/ErrorInfo.h"

namespace platform {

class DispatchQueue;
class OperationQueue;
class Timer;

struct Acceleration {
  double x = 0;
  double y = 0;
  double z = 0;
};

class AccelerometerData {
 public:
  AccelerometerData(Acceleration a, double timestamp) : acceleration_(a), timestamp_(timestamp) {}
  const Acceleration& acceleration() const { return acceleration_; }
  // Seconds of the monotonic clock when the sample was taken.
  double timestamp() const { return timestamp_; }

 private:
  Acceleration acceleration_;
  double timestamp_;
};

// Samples waiting to be read by the accelerometer.
class MotionFeed {
 public:
  static constexpr Acceleration kResting{0, 0, -1};
  // A feed holds at most this many samples; more are dropped.
  static constexpr size_t kMaxQueued = 100000;

  static void feed(const std::vector<Acceleration>& samples);
  // A shake: `shakes` swings of the phone along x between +amplitude and -amplitude g, each
  // swing `samplesPerSwing` samples long, then the phone at rest again.
  static void feedShake(int shakes, double amplitude = 2.5, int samplesPerSwing = 2);
  static Acceleration next();
  static size_t queued();
  static void resetForTesting();
};

class MotionManager : public std::enable_shared_from_this<MotionManager> {
 public:
  using AccelerometerHandler = std::function<void(std::shared_ptr<AccelerometerData>, const ErrorInfo*)>;
  // The shortest update interval the sensor gives.
  static constexpr double kMinUpdateInterval = 0.01;

  ~MotionManager();

  bool isAccelerometerAvailable() const { return true; }
  bool isAccelerometerActive() const { return active_; }
  double accelerometerUpdateInterval() const { return interval_; }
  void setAccelerometerUpdateInterval(double seconds);
  // The last sample taken (none before the first update).
  std::shared_ptr<AccelerometerData> accelerometerData() const;

  void startAccelerometerUpdatesToQueue(std::shared_ptr<OperationQueue> queue, AccelerometerHandler handler);
  void startAccelerometerUpdatesToQueue(std::shared_ptr<DispatchQueue> queue, AccelerometerHandler handler);
  void stopAccelerometerUpdates();

 private:
  void start(std::function<void(std::function<void()>)> deliver, AccelerometerHandler handler);
  void tick();

  mutable std::mutex mutex_;
  double interval_ = 0.1;
  bool active_ = false;
  std::shared_ptr<AccelerometerData> last_;
  std::shared_ptr<Timer> timer_;
  std::function<void(std::function<void()>)> deliver_;
  AccelerometerHandler handler_;
};

}  // namespace platform
