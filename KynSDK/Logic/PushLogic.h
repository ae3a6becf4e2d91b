#pragma once
// PushLogic: the push channel. The server pushes messages to the logged-in account as "kyn.push"
// packets of their own or inside heartbeat replies; both reach handlePush on the request thread.
// A push for the current account is acknowledged ("kyn.pushrsp"), and its messages newer than the
// last push time seen are handed, in time order, to every registered receiver on the main queue.
//
// The last push time persists in the configuration store and only moves forward, so a message is
// never handed out twice. The receiver list is guarded: the app changes it on the main thread
// while deliveries walk a copy of it on the request thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "platform/foundation/Data.h"

class KynPushDelegate;

class PushLogic {
 public:
  static constexpr const char* kPushCommand = "kyn.push";

  static std::shared_ptr<PushLogic> sharedInstance();
  static void resetForTesting();
  // Routes the request manager's "kyn.push" packets (and the heartbeat-carried pushes, which the
  // request layer hands over under the same command) to the push channel.
  static void install();

  // Appends the receiver unless it is already in the list (the list keeps it alive).
  void addPushReceiver(const std::shared_ptr<KynPushDelegate>& receiver);
  void removePushReceiver(const std::shared_ptr<KynPushDelegate>& receiver);
  std::vector<std::shared_ptr<KynPushDelegate>> pushReceivers() const;

  // Evaluates one push (request thread); the downstream is freed afterwards.
  void handlePush(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream);
  // Schedules the message for every receiver on the main queue.
  void dispathPushData(const platform::Data& message);

  PushLogic() = default;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<KynPushDelegate>> pushReceivers_;
};
