#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"

OrvoStoreWriter& OrvoStoreWriter::shared() {
  // Never destroyed: stores may still be written while the process exits.
  static OrvoStoreWriter* writer = new OrvoStoreWriter();
  return *writer;
}

OrvoStoreWriter::OrvoStoreWriter() : queue_(platform::DispatchQueue::createSerial("orvo.store.writer")) {}

void OrvoStoreWriter::write(const std::string& path, platform::Data bytes, std::optional<uint32_t> permissions) {
  put(path, Pending{std::move(bytes), permissions});
}

void OrvoStoreWriter::remove(const std::string& path) {
  put(path, Pending{});
}

void OrvoStoreWriter::put(const std::string& path, Pending pending) {
  bool waiting = false;
  {
    std::lock_guard lock(mutex_);
    auto [at, added] = pending_.insert_or_assign(path, std::move(pending));
    (void)at;
    waiting = !added;
  }
  // A write of this file already waits on the queue: it takes the newest bytes when it runs.
  if (!waiting) queue_->async([this, path] { flush(path); });
}

void OrvoStoreWriter::flush(const std::string& path) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    auto at = pending_.find(path);
    if (at == pending_.end()) return;
    pending = std::move(at->second);
    pending_.erase(at);
  }
  std::string error;
  if (!pending.bytes) {
    platform::FileManager::removeItem(path);
  } else if (!platform::FileManager::writeAtomically(path, *pending.bytes, &error, pending.permissions)) {
    ORVO_LOG(1, "store not written: {}", error);
  }
}

void OrvoStoreWriter::waitForWrites() {
  queue_->sync([] {});
}
