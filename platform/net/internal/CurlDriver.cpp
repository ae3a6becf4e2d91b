/*
 * Runs every asynchronous transfer on one detached thread around a single libcurl multi handle.
 * Callers queue add or remove commands under a mutex and wake the thread; each loop pass applies
 * the queued commands in order, lets curl move all exchanges, hands finished ones their result,
 * then sleeps in curl_multi_poll for at most a second or until woken. running_ keeps each transfer
 * in the multi handle alive until it finishes or is removed.
 */
#include "platform/net/internal/CurlDriver.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Thread.h"
#include "platform/net/internal/CurlTransfer.h"

namespace platform {

namespace {

class Driver {
 public:
  Driver() {
    multi_ = curl_multi_init();
    // The thread is never joined; setting stopping_ through stop() is the only way its loop ends.
    std::thread([this] { run(); }).detach();  // serves the whole process
  }

  void command(std::shared_ptr<CurlTransfer> transfer, bool add) {
    {
      std::lock_guard lock(mutex_);
      commands_.push_back({std::move(transfer), add});
    }
    curl_multi_wakeup(multi_);
  }

  // For a process that is leaving: the thread ends after the exchange step it is in.
  void stop(std::chrono::milliseconds limit) {
    stopping_ = true;
    curl_multi_wakeup(multi_);
    std::unique_lock lock(mutex_);
    left_.wait_for(lock, limit, [this] { return ended_; });
  }

 private:
  struct Command {
    std::shared_ptr<CurlTransfer> transfer;
    bool add;
  };

  void run() {
    Thread::setCurrentName("net.curl");
    while (!stopping_) {
      std::deque<Command> commands;
      {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
      }
      for (auto& c : commands) {
        CURL* easy = static_cast<CURL*>(c.transfer->easyHandle());
        if (c.add) {
          // A remove queued before its add was applied has already set the cancel flag, so the
          // transfer is never added and the remove then finds nothing in running_.
          if (c.transfer->isCancelled()) continue;
          if (curl_multi_add_handle(multi_, easy) == CURLM_OK) running_[easy] = c.transfer;
        } else if (running_.erase(easy)) {
          curl_multi_remove_handle(multi_, easy);
        }
      }
      int active = 0;
      curl_multi_perform(multi_, &active);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = running_.find(msg->easy_handle);
        if (it == running_.end()) continue;
        // This copy keeps the transfer alive through finished() after its running_ entry is
        // erased.
        auto transfer = it->second;
        CURLcode result = msg->data.result;
        running_.erase(it);
        curl_multi_remove_handle(multi_, msg->easy_handle);
        transfer->finished(result);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    left_.notify_all();
  }

  CURLM* multi_;
  std::atomic<bool> stopping_{false};
  std::condition_variable left_;
  bool ended_ = false;  // under mutex_
  std::mutex mutex_;
  std::deque<Command> commands_;
  std::map<CURL*, std::shared_ptr<CurlTransfer>> running_;  // driver thread only
};

// Set only when the driver is made, so stopForExit can find it without creating one.
std::atomic<Driver*> gDriver{nullptr};

Driver& driver() {
  // Never destroyed: loads may still finish while the process exits.
  static Driver* d = [] {
    auto* made = new Driver;
    gDriver.store(made);
    return made;
  }();
  return *d;
}

}  // namespace

void CurlDriver::add(std::shared_ptr<CurlTransfer> transfer) {
  driver().command(std::move(transfer), true);
}

void CurlDriver::remove(const std::shared_ptr<CurlTransfer>& transfer) {
  transfer->cancel();
  driver().command(transfer, false);
}

void CurlDriver::stopForExit(std::chrono::milliseconds limit) {
  if (Driver* d = gDriver.load()) d->stop(limit);
}

}  // namespace platform
