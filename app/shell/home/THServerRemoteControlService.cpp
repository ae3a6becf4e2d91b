/*
 * Keeps one process-wide remote-control service, built lazily on first request, and hands each
 * order's flags and unparsed parameter text to the installed executor. resetForTesting drops the
 * instance, so the next request builds a fresh one with no executor.
 */
#include "app/shell/home/THServerRemoteControlService.h"

#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
platform::Immortal<std::shared_ptr<THServerRemoteControlService>> gRemoteControlInstance;
}  // namespace

std::shared_ptr<THServerRemoteControlService> THServerRemoteControlService::sharedServiceRemoteControlService() {
  if (!*gRemoteControlInstance) *gRemoteControlInstance = std::make_shared<THServerRemoteControlService>();
  return *gRemoteControlInstance;
}

void THServerRemoteControlService::resetForTesting() { gRemoteControlInstance->reset(); }

void THServerRemoteControlService::executeWithFlags(int32_t flags, const std::optional<std::string>& param) {
  TWYN_LOG_DEBUG("remote control flags {} (param of {} bytes)", flags, param ? param->size() : 0);
  // Without an executor the order ends after the debug log above.
  if (executor_) executor_(flags, param);
}
