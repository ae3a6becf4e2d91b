#include "platform/net/internal/IoService.h"

#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"

namespace platform {

namespace {

struct Shared {
  asio::io_context context{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard{context.get_executor()};
  std::thread thread;
  std::thread::id id;
  // Set when the thread left its loop (after stopForExit).
  std::mutex mutex;
  std::condition_variable left;
  bool ended = false;

  Shared() {
    thread = std::thread([this] {
      Thread::setCurrentName("net.io");
      for (;;) {
        try {
          context.run();
          break;
        } catch (const std::exception& e) {
          TWYN_LOG_ERROR("network I/O thread: uncaught exception: {}", e.what());
        }
      }
      {
        std::lock_guard lock(mutex);
        ended = true;
      }
      left.notify_all();
    });
    id = thread.get_id();
    // The thread serves the whole process; it is never joined.
    thread.detach();
  }
};

std::atomic<Shared*> gShared{nullptr};

Shared& shared() {
  // Never destroyed: sockets of other threads may still post to it while the process exits.
  static Shared* s = [] {
    auto* made = new Shared;
    gShared.store(made);
    return made;
  }();
  return *s;
}

}  // namespace

asio::io_context& IoService::context() {
  return shared().context;
}

bool IoService::isIoThread() {
  return std::this_thread::get_id() == shared().id;
}

void IoService::stopForExit(std::chrono::milliseconds limit) {
  Shared* s = gShared.load();
  if (!s) return;
  s->context.stop();
  if (std::this_thread::get_id() == s->id) return;
  std::unique_lock lock(s->mutex);
  s->left.wait_for(lock, limit, [s] { return s->ended; });
}

}  // namespace platform
