/*
 * Keeps one process-wide logger, replaced and read under a mutex; write sends each line to it or,
 * when none is installed, to the platform log.
 */
#include "Brio/BrioLogger.h"

#include <mutex>

#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gLoggerMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<BrioLogger>> gLoggerHolder;
constinit std::shared_ptr<BrioLogger>& gLogger = *gLoggerHolder;
}  // namespace

void BrioLogger::setShared(std::shared_ptr<BrioLogger> logger) {
  std::lock_guard lock(gLoggerMutex);
  gLogger = std::move(logger);
}

std::shared_ptr<BrioLogger> BrioLogger::shared() {
  std::lock_guard lock(gLoggerMutex);
  return gLogger;
}

void BrioLogger::write(int level, const char* file, const char* function, int line, const std::string& message) {
  // shared() hands back a copy taken under the lock, so the logger outlives this call even if
  // another thread replaces it meanwhile.
  if (auto logger = shared()) {
    logger->log(level, file, function, line, message);
    return;
  }
  // Level mapping: 0 or less is Error, 1 Warning, 2 Info, anything higher Debug.
  auto platformLevel = level <= 0   ? platform::LogLevel::Error
                       : level == 1 ? platform::LogLevel::Warning
                       : level == 2 ? platform::LogLevel::Info
                                    : platform::LogLevel::Debug;
  if (static_cast<int>(platformLevel) > static_cast<int>(platform::logLevel())) return;
  platform::logMessage(platformLevel, platform::LogSite{file, function, line}, message);
}
