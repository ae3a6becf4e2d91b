#pragma once
// The phone as the app sees it (the phone's UIDevice; the plain name Device belongs to the facts
// of the host in the foundation layer): model, system name and version, the orientation, and the
// proximity sensor. Everything is injectable by the host or a test: a changed orientation or
// proximity state posts the phone's notification (object: the device) when the app listens for it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

enum class DeviceOrientation : int32_t {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6,
};

enum class UserInterfaceIdiom : int32_t { Phone = 0, Pad = 1 };

class UIDevice : public std::enable_shared_from_this<UIDevice>, public ValueObject {
 public:
  static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
  static constexpr const char* kProximityStateDidChangeNotification = "UIDeviceProximityStateDidChangeNotification";

  static std::shared_ptr<UIDevice> currentDevice();
  std::string className() const override { return "UIDevice"; }

  const std::string& model() const { return model_; }
  void setModel(std::string m) { model_ = std::move(m); }
  const std::string& localizedModel() const { return localizedModel_; }
  void setLocalizedModel(std::string m) { localizedModel_ = std::move(m); }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& systemName() const { return systemName_; }
  void setSystemName(std::string n) { systemName_ = std::move(n); }
  const std::string& systemVersion() const { return systemVersion_; }
  void setSystemVersion(std::string v) { systemVersion_ = std::move(v); }
  UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
  void setUserInterfaceIdiom(UserInterfaceIdiom i) { idiom_ = i; }
  bool isMultitaskingSupported() const { return true; }

  DeviceOrientation orientation() const { return orientation_; }
  // The device turns (posts the change while orientation notifications are being generated).
  void setOrientation(DeviceOrientation orientation);
  bool isGeneratingDeviceOrientationNotifications() const { return orientationListeners_ > 0; }
  void beginGeneratingDeviceOrientationNotifications() { orientationListeners_++; }
  void endGeneratingDeviceOrientationNotifications() {
    if (orientationListeners_ > 0) orientationListeners_--;
  }

  bool isProximityMonitoringEnabled() const { return proximityMonitoring_; }
  // Switching monitoring off makes the state "far" again (with a notification when it was near).
  void setProximityMonitoringEnabled(bool enabled);
  // True while something is near the screen (only while monitoring).
  bool proximityState() const { return proximityState_; }
  // The sensor reports (ignored while monitoring is off); a change posts the notification.
  void setProximityState(bool near);

  static void resetForTesting();

 private:
  void post(const char* name);

  std::string model_ = "iPhone";
  std::string localizedModel_ = "iPhone";
  std::string name_ = "iPhone";
  std::string systemName_ = "iPhone OS";
  std::string systemVersion_ = "6.1";
  UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
  int orientationListeners_ = 0;
  bool proximityMonitoring_ = false;
  bool proximityState_ = false;
};

}  // namespace platform
