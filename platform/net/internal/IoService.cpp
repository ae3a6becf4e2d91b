#include "platform/net/internal/IoService.h"

#include <asio/executor_work_guard.hpp>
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
    });
    id = thread.get_id();
    // The thread serves the whole process; it is never joined.
    thread.detach();
  }
};

Shared& shared() {
  // Never destroyed: sockets of other threads may still post to it while the process exits.
  static Shared* s = new Shared;
  return *s;
}

}  // namespace

asio::io_context& IoService::context() {
  return shared().context;
}

bool IoService::isIoThread() {
  return std::this_thread::get_id() == shared().id;
}

}  // namespace platform
