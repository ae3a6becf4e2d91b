#include "platform/net/internal/CurlDriver.h"

#include <curl/curl.h>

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
    std::thread([this] { run(); }).detach();  // serves the whole process
  }

  void command(std::shared_ptr<CurlTransfer> transfer, bool add) {
    {
      std::lock_guard lock(mutex_);
      commands_.push_back({std::move(transfer), add});
    }
    curl_multi_wakeup(multi_);
  }

 private:
  struct Command {
    std::shared_ptr<CurlTransfer> transfer;
    bool add;
  };

  void run() {
    Thread::setCurrentName("net.curl");
    for (;;) {
      std::deque<Command> commands;
      {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
      }
      for (auto& c : commands) {
        CURL* easy = static_cast<CURL*>(c.transfer->easyHandle());
        if (c.add) {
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
        auto transfer = it->second;
        CURLcode result = msg->data.result;
        running_.erase(it);
        curl_multi_remove_handle(multi_, msg->easy_handle);
        transfer->finished(result);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_;
  std::mutex mutex_;
  std::deque<Command> commands_;
  std::map<CURL*, std::shared_ptr<CurlTransfer>> running_;  // driver thread only
};

Driver& driver() {
  static Driver* d = new Driver;  // never destroyed: loads may still finish while the process exits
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

}  // namespace platform
