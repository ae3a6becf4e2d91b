#pragma once
// DnsRequest: a host-name look-up run as a request of the service ("resolveDns", never sent). Once
// started it resolves the name on a thread of its own, puts the first address into the caller's
// result slot and signals the caller's semaphore. A failed look-up, a failure of the request or
// its time-out signal the semaphore too, with the slot left empty, so a waiting caller is always
// released; an answer that comes after the request ended is dropped.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

#include "KynSDK/RequestMgr/Request.h"

class DnsRequest : public Request {
 public:
  using Semaphore = std::counting_semaphore<>;
  // The caller's result slot; safe from any thread.
  class Result {
   public:
    std::optional<std::string> ip() const {
      std::lock_guard lock(mutex_);
      return ip_;
    }
    void setIp(std::string ip) {
      std::lock_guard lock(mutex_);
      ip_ = std::move(ip);
    }

   private:
    mutable std::mutex mutex_;
    std::optional<std::string> ip_;
  };
  // The look-up itself (tests may replace it; nullptr restores the system resolver).
  using Resolver = std::function<std::optional<std::string>(const std::string& host)>;
  static void setResolver(Resolver resolver);

  static std::shared_ptr<DnsRequest> create(std::string host, double timeoutSeconds,
                                            std::shared_ptr<Semaphore> semaphore, std::shared_ptr<Result> ip);
  ~DnsRequest() override;

  const std::string& dns() const { return state_->host; }

  bool readyForRun() override { return true; }
  void executeRequest() override;
  void onRequestTimeout() override;

  DnsRequest() = default;

 protected:
  void didFail(int32_t code) override;

 private:
  // Shared with the look-up thread, which may outlive the request.
  struct State {
    std::string host;
    std::shared_ptr<Semaphore> semaphore;
    std::shared_ptr<Result> ip;
    std::mutex mutex;
    bool ended = false;
    // Ends the look-up once: stores the address (when given) and signals the caller.
    void end(const std::optional<std::string>& address);
  };
  static void resolve(const std::shared_ptr<State>& state, std::weak_ptr<DnsRequest> request);
  void end();

  std::shared_ptr<State> state_ = std::make_shared<State>();
};
