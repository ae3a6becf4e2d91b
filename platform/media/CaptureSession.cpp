/*
 * Keeps a session's camera inputs and still-image outputs under one recursive mutex. After each
 * add, and after an input is removed, it re-attaches every output so that output's connection
 * follows the first input's device. Running state changes only when it really flips. The start,
 * stop and runtime-error notifications are posted after the lock is released, with the session
 * itself as the object.
 */
#include "platform/media/CaptureSession.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureDeviceInput.h"
#include "platform/media/CaptureStillImageOutput.h"

namespace platform {

// Allows at most one input, so a second is refused until the first is removed. A null input is
// always refused.
bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
  std::lock_guard lock(mutex_);
  return input && inputs_.empty();
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  if (!canAddInput(input)) return;
  std::lock_guard lock(mutex_);
  inputs_.push_back(input);
  relink();
}

// Removing the last input leaves videoDevice null, so relink makes each output drop its
// connection.
void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  std::lock_guard lock(mutex_);
  std::erase(inputs_, input);
  relink();
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureStillImageOutput>& output) const {
  std::lock_guard lock(mutex_);
  return output && std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureStillImageOutput>& output) {
  if (!canAddOutput(output)) return;
  std::lock_guard lock(mutex_);
  outputs_.push_back(output);
  relink();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureStillImageOutput>& output) {
  std::lock_guard lock(mutex_);
  if (std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end()) return;
  std::erase(outputs_, output);
  output->attach(nullptr);
}

std::vector<std::shared_ptr<CaptureStillImageOutput>> CaptureSession::outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

std::shared_ptr<CaptureDevice> CaptureSession::videoDevice() const {
  std::lock_guard lock(mutex_);
  return inputs_.empty() ? nullptr : inputs_.front()->device();
}

// Runs with mutex_ held. Each attach calls back into videoDevice on the same thread, which is why
// the mutex is recursive. shared_from_this needs the session to be owned by a shared_ptr, as
// create() gives.
void CaptureSession::relink() {
  auto self = shared_from_this();
  for (auto& o : outputs_) o->attach(self);
}

void CaptureSession::startRunning() {
  {
    std::lock_guard lock(mutex_);
    if (running_) return;
    running_ = true;
  }
  NotificationCenter::defaultCenter().postNotificationName(kDidStartRunningNotification,
                                                           Value(std::static_pointer_cast<ValueObject>(shared_from_this())));
}

void CaptureSession::stopRunning() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
  }
  NotificationCenter::defaultCenter().postNotificationName(kDidStopRunningNotification,
                                                           Value(std::static_pointer_cast<ValueObject>(shared_from_this())));
}

bool CaptureSession::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

// Clears running_ without posting the stop notification, and a later stopRunning then returns
// early. The error's description goes into userInfo under kErrorKey.
void CaptureSession::reportRuntimeError(const ErrorInfo& error) {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  Value::Dictionary info{{Value(kErrorKey), Value(error.localizedDescription)}};
  NotificationCenter::defaultCenter().postNotificationName(
      kRuntimeErrorNotification, Value(std::static_pointer_cast<ValueObject>(shared_from_this())), Value(info));
}

}  // namespace platform
