#pragma once
// AnaNetworkHandlerBase: one send order run on a worker thread of the handler queue. It makes a
// transport engine, posts the request, runs the thread's loop until the exchange has ended,
// retries the failures worth retrying (no network, the watchdog's time-out, an empty reply)
// with growing waits and allowances, calls its subclass's completion hook and reports the
// exchange to the traffic recorder.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crashreport/network/AnaCommunicationRequestDelegate.h"
#include "crashreport/network/CommunicateMethod.h"
#include "crashreport/protocol/AnaRequestDataPackage.h"
#include "platform/foundation/Operation.h"

namespace platform {
class RunLoop;
class Timer;
}  // namespace platform

class AnaNetworkHandlerBase : public platform::Operation, public AnaCommunicationRequestDelegate {
 public:
  AnaNetworkHandlerBase() = default;

  void start() override;
  void cancel() override;

  virtual void prepare(const std::shared_ptr<AnaRequestDataPackage>& order);
  virtual void retryRequest();
  void failWithError(const AnalyticsError& error) override;
  void succeedWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  // Completion hooks of the concrete handlers.
  virtual void finishWithResponse(const std::shared_ptr<NSResponsePackage>& /*response*/) {}
  virtual void failWithResponse(const std::optional<AnalyticsError>& /*error*/) {}
  virtual void doCancel() {}
  virtual std::string className() const { return "AnaNetworkHandlerBase"; }

  // Not executing, not cancelled, no retries.
  void doStausReset();
  void setRequest(std::shared_ptr<AnaRequestDataPackage> order);
  std::shared_ptr<AnaRequestDataPackage> request() const;
  std::shared_ptr<CommunicateMethod> engine() const;
  int32_t currentRetryCount() const;
  int32_t timeout() const;

 protected:
  // Makes the engine from the order's names and the given envelope settings.
  void makeEngine(int32_t zipAlg, int32_t encAlg, std::optional<std::string> encKey,
                  std::optional<std::string> encPubKey);
  void send();
  // Ends the run (the loop stops; the queue then releases the handler).
  void endRun();
  void report(const char* status);

  mutable std::mutex stateMutex_;
  std::shared_ptr<AnaRequestDataPackage> request_;
  std::shared_ptr<CommunicateMethod> engine_;
  int32_t currentRetryCount_ = 0;
  int32_t timeout_ = 0;
  std::atomic<bool> ended_{false};
  std::shared_ptr<platform::RunLoop> loop_;
  std::shared_ptr<platform::Timer> retryTimer_;
};
