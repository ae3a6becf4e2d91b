#pragma once
// KynDeviceTokenDelegate: told whether the device's push registration ("kyn.push.register") was
// accepted, on the queue that asked for it.

class KynDeviceTokenDelegate {
 public:
  virtual ~KynDeviceTokenDelegate() = default;
  virtual void didSetDeviceToken(bool success) = 0;
};
