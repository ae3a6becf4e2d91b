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

void OrvoStoreWriter::whenWritten(const std::shared_ptr<platform::DispatchQueue>& queue, std::function<void()> then) {
  put(std::string(), [queue, then = std::move(then)]() mutable { queue->async(std::move(then)); });
}

void OrvoStoreWriter::whenWritten(const std::shared_ptr<platform::DispatchQueue>& queue,
                                  std::function<void(bool written)> then, std::chrono::milliseconds limit) {
  // Both ends run on `queue`: whichever comes first takes `then`.
  auto waiting = std::make_shared<std::function<void(bool)>>(std::move(then));
  auto once = [waiting](bool written) {
    if (!*waiting) return;
    auto told = std::move(*waiting);
    *waiting = nullptr;
    told(written);
  };
  whenWritten(queue, [once] { once(true); });
  queue->after(limit, [once] { once(false); });
}

void OrvoStoreWriter::put(const std::string& name, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Merged only with the last work asked, not yet begun: nothing else was asked between the two,
    // so the newer bytes in the earlier place change no order.
    if (!name.empty() && !pending_.empty() && pending_.back().name == name) {
      pending_.back().work = std::move(work);
      return;
    }
    pending_.push_back(Pending{name, std::move(work)});
  }
  // One turn of the writer's queue for each work kept: each takes the oldest one waiting.
  queue_->async([this] { runNext(); });
}

void OrvoStoreWriter::runNext() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    work = std::move(pending_.front().work);
    pending_.pop_front();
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
