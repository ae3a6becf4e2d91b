/*
 * Creates streams through shared_ptr factories and sends the stream's log lines to the shared
 * KynLogger, filtered by the logger's current level.
 */
#include "KynSDK/Connection/KynHttpStream.h"

#include "KynSDK/KSLogger/KynLogger.h"

std::shared_ptr<KynHttpStream> KynHttpStream::create() {
  return std::make_shared<KynHttpStream>();
}

std::shared_ptr<KynHttpStream> KynHttpStream::create(std::string addr, int32_t port,
                                                     std::weak_ptr<KynHttpStreamDelegate> delegate) {
  return std::make_shared<KynHttpStream>(std::move(addr), port, std::move(delegate));
}

// A level passes when it is at or below the logger's level: with 2 set, levels 0 to 2 pass and 3
// does not.
bool KynHttpStream::isLogged(int32_t level) const {
  return level <= KynLogger::instance()->logLevel();
}

void KynHttpStream::log(int32_t level, const char* file, const char* function, int32_t line,
                        const std::string& message) const {
  auto logger = KynLogger::instance();
  // Checked again so a message sent without asking isLogged first is still filtered.
  if (level > logger->logLevel()) return;
  logger->logMessage(level, file, function, line, message);
}
