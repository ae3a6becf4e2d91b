#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"

#include <unistd.h>

#include <cstdlib>
#include <future>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"

namespace {

// The process that made the writer (a child forked without exec has no writer thread to wait for).
pid_t gWriterProcess = 0;

void waitAtExit() {
  if (::getpid() != gWriterProcess) return;
  OrvoStoreWriter::shared().waitForWrites(OrvoStoreWriter::kExitWait);
}

}  // namespace

OrvoStoreWriter& OrvoStoreWriter::shared() {
  // Never destroyed: stores may still be written while the process exits.
  static OrvoStoreWriter* writer = [] {
    auto* made = new OrvoStoreWriter();
    gWriterProcess = ::getpid();
    std::atexit(waitAtExit);
    return made;
  }();
  return *writer;
}

OrvoStoreWriter::OrvoStoreWriter() : queue_(platform::DispatchQueue::createSerial("orvo.store.writer")) {}

void OrvoStoreWriter::write(const std::string& path, platform::Data bytes, std::optional<uint32_t> permissions,
                            Failure failed) {
  put(path, Pending{std::move(bytes), permissions, std::move(failed)});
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
    if (pending.failed) {
      pending.failed(error);
    } else {
      ORVO_LOG(1, "store not written: {}", error);
    }
  }
}

void OrvoStoreWriter::waitForWrites() {
  queue_->sync([] {});
}

bool OrvoStoreWriter::waitForWrites(std::chrono::milliseconds limit) {
  if (platform::DispatchQueue::current() == queue_) return true;
  // Shared with the task: a wait that gives up leaves it to finish alone.
  auto done = std::make_shared<std::promise<void>>();
  auto made = done->get_future();
  queue_->async([done] { done->set_value(); });
  return made.wait_for(limit) == std::future_status::ready;
}
