/*
 * Sets up the upload SDK's HTTP stream, with a reply body cap applied at construction and log
 * output routed through the upload configuration manager.
 */
#include "upload/KSUploadModule2/UploadHttp/KSUploadHttpStream.h"

#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"

KSUploadHttpStream::KSUploadHttpStream(std::string addr, int32_t port, std::weak_ptr<KynHttpStreamDelegate> delegate)
    : RawHttpStream(std::move(addr), port, std::move(delegate)) {
  setMaxContentLength(kMaxReplyBody);
}

void KSUploadHttpStream::log(int32_t level, const char* file, const char* function, int32_t line,
                             const std::string& message) const {
  (void)file, (void)function, (void)line;
  // The source location is dropped; only the level and message reach the log.
  KSUploadConfigManager::log(level, message);
}

bool KSUploadHttpStream::isLogged(int32_t level) const {
  (void)level;
  // Every level is forwarded to the configuration manager.
  return true;
}
