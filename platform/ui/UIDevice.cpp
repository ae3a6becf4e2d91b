/*
 * Holds one process-wide device object, which resetForTesting replaces. It posts the device
 * notifications with the device itself as the object. An orientation change is always stored but
 * is posted only while listeners are registered. Proximity changes post whenever the state
 * actually changes.
 */
#include "platform/ui/UIDevice.h"

#include "platform/foundation/NotificationCenter.h"

namespace platform {

namespace {
std::shared_ptr<UIDevice>& instance() {
  static std::shared_ptr<UIDevice> d = std::make_shared<UIDevice>();
  return d;
}
}  // namespace

std::shared_ptr<UIDevice> UIDevice::currentDevice() { return instance(); }

void UIDevice::post(const char* name) {
  NotificationCenter::defaultCenter().postNotificationName(
      name, Value(std::static_pointer_cast<ValueObject>(shared_from_this())));
}

void UIDevice::setOrientation(DeviceOrientation orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  // With no listeners the change is stored silently, and turning listeners on later posts nothing
  // for it.
  if (orientationListeners_ > 0) post(kOrientationDidChangeNotification);
}

void UIDevice::setProximityMonitoringEnabled(bool enabled) {
  proximityMonitoring_ = enabled;
  // Turning monitoring off while the state is near posts a change back to far.
  if (!enabled && proximityState_) {
    proximityState_ = false;
    post(kProximityStateDidChangeNotification);
  }
}

void UIDevice::setProximityState(bool near) {
  // Reports are dropped while monitoring is off, and repeated identical reports post nothing.
  if (!proximityMonitoring_ || near == proximityState_) return;
  proximityState_ = near;
  post(kProximityStateDidChangeNotification);
}

// Code that still holds the old pointer keeps the old object; only currentDevice() returns the new
// one.
void UIDevice::resetForTesting() { instance() = std::make_shared<UIDevice>(); }

}  // namespace platform
