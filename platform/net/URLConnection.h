#pragma once
// platform::URLConnection: one HTTP load. Asynchronous loads report to the delegate on the run
// loop of the thread that started them: the reply head, body chunks, body-sent progress, then
// exactly one of finish or failure. A running load keeps itself alive. cancel() stops it with
// nothing more reported. The time-out counts time without traffic on the platform clock (a timer
// of the starting loop) and fails the load with TimedOut (-1001).
//
// The synchronous form blocks the caller, follows redirects and times out in real time.
//
// A reply body longer than the connection's body limit (a head that announces more included)
// fails the load with DataLengthExceedsMaximum (-1103) as soon as it shows: the bytes beyond the
// limit are never taken. The default limit is generous; callers that know their largest reply
// set a tighter one before the load starts.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/NetError.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLRequest.h"

namespace platform {

class RunLoop;
class Timer;
class CurlTransfer;

class URLConnection : public std::enable_shared_from_this<URLConnection> {
 public:
  static constexpr int kMaxRedirects = 16;
  static constexpr size_t kDefaultMaxBodyLength = 32 * 1024 * 1024;

  static std::shared_ptr<URLConnection> connectionWithRequest(const URLRequest& request,
                                                              std::weak_ptr<URLConnectionDelegate> delegate,
                                                              bool startImmediately = true);
  // Loads started and not yet finished, failed or cancelled, in the whole process.
  static size_t runningCount();
  // Answers the body (also for error statuses) with the reply head, or nullopt with the error.
  static std::optional<Data> sendSynchronousRequest(const URLRequest& request, HTTPURLResponse* response,
                                                    NetError* error,
                                                    size_t maxBodyLength = kDefaultMaxBodyLength);

  ~URLConnection();
  URLConnection(const URLConnection&) = delete;
  URLConnection& operator=(const URLConnection&) = delete;

  // Starts the load on the calling thread's run loop (once).
  void start();
  void cancel();

  const URLRequest& originalRequest() const { return original_; }
  const URLRequest& currentRequest() const { return current_; }
  bool isRunning() const { return running_; }
  // The body limit (above 0); takes effect for the loads started after it is set.
  size_t maxBodyLength() const { return maxBodyLength_; }
  void setMaxBodyLength(size_t bytes) { maxBodyLength_ = bytes > 0 ? bytes : kDefaultMaxBodyLength; }

  URLConnection(const URLRequest& request, std::weak_ptr<URLConnectionDelegate> delegate);

 private:
  struct Pending;
  void startTransfer();
  void handle(uint64_t generation, int type, HTTPURLResponse response, Data data, int64_t sent, int64_t total,
              NetError error);
  void restartTimer();
  void end();
  void fail(const NetError& error);

  URLRequest original_;
  URLRequest current_;
  std::weak_ptr<URLConnectionDelegate> delegate_;
  std::weak_ptr<RunLoop> loop_;
  std::shared_ptr<CurlTransfer> transfer_;
  std::shared_ptr<Timer> timer_;
  uint64_t generation_ = 0;
  bool started_ = false;
  bool running_ = false;
  int redirects_ = 0;
  int64_t lastSent_ = 0;
  size_t maxBodyLength_ = kDefaultMaxBodyLength;
  // A redirect reply being received: its head and body, kept in case the delegate declines it.
  std::unique_ptr<Pending> redirect_;
};

}  // namespace platform
