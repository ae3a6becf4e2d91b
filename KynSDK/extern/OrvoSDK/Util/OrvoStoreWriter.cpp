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
  put(path, [path, bytes = std::move(bytes), permissions, failed = std::move(failed)] {
    std::string error;
    if (platform::FileManager::writeAtomically(path, bytes, &error, permissions)) return;
    if (failed) {
      failed(error);
    } else {
      ORVO_LOG(1, "store not written: {}", error);
    }
  });
}

void OrvoStoreWriter::remove(const std::string& path) {
  put(path, [path] { platform::FileManager::removeItem(path); });
}

void OrvoStoreWriter::run(const std::string& name, std::function<void()> task) {
  put(name, std::move(task));
}

void OrvoStoreWriter::put(const std::string& name, std::function<void()> work) {
  uint64_t turn = 0;
  {
    std::lock_guard lock(mutex_);
    turn = ++lastTurn_;
    pending_.insert_or_assign(name, Pending{std::move(work), turn});
  }
  // The newest work of a name takes the last turn: one of the name still waiting is dropped rather
  // than run in its earlier place, so what is asked after another store's write (tickets sealed
  // under a key the keychain item is being given) never reaches the disk before it.
  queue_->async([this, name, turn] { flush(name, turn); });
}

void OrvoStoreWriter::flush(const std::string& name, uint64_t turn) {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    auto at = pending_.find(name);
    if (at == pending_.end() || at->second.turn != turn) return;
    work = std::move(at->second.work);
    pending_.erase(at);
  }
  work();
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
