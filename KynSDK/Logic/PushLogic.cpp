/*
 * Receives business pushes from the request manager and checks them against the current uin. It
 * then records the push time, acknowledges the push, and hands each selected message to the
 * registered receivers on the main queue. install() must run first to register the unsolicited
 * handler, which forwards to the shared instance. Receivers sit in a lock-guarded list that
 * dispatch copies before use.
 */
#include "KynSDK/Logic/PushLogic.h"

#include <algorithm>
#include <exception>

#include "Brio/PackUvo.h"
#include "Brio/hxp/PUSHAPI.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Interface/KynPushDelegate.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logic/PushResponse.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"

namespace {
std::mutex gPushLogicInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<PushLogic>> gPushLogicInstanceHolder;
constinit std::shared_ptr<PushLogic>& gPushLogicInstance = *gPushLogicInstanceHolder;
}  // namespace

std::shared_ptr<PushLogic> PushLogic::sharedInstance() {
  std::lock_guard lock(gPushLogicInstanceMutex);
  if (!gPushLogicInstance) gPushLogicInstance = std::make_shared<PushLogic>();
  return gPushLogicInstance;
}

void PushLogic::resetForTesting() {
  std::lock_guard lock(gPushLogicInstanceMutex);
  gPushLogicInstance.reset();
}

void PushLogic::install() {
  RequestMgr::sharedInstance()->setUnsolicitedHandler(kPushCommand,
                                                      [](std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream) {
                                                        KYN_LOG(2, "Received business push .");
                                                        PushLogic::sharedInstance()->handlePush(std::move(downstream));
                                                      });
}

void PushLogic::addPushReceiver(const std::shared_ptr<KynPushDelegate>& receiver) {
  if (!receiver) return;
  std::lock_guard lock(mutex_);
  // Duplicate pointers are ignored, so a receiver gets each message once.
  if (std::find(pushReceivers_.begin(), pushReceivers_.end(), receiver) == pushReceivers_.end()) {
    pushReceivers_.push_back(receiver);
  }
}

void PushLogic::removePushReceiver(const std::shared_ptr<KynPushDelegate>& receiver) {
  std::lock_guard lock(mutex_);
  // Removing a receiver that is not registered leaves the list unchanged.
  pushReceivers_.erase(std::remove(pushReceivers_.begin(), pushReceivers_.end(), receiver), pushReceivers_.end());
}

std::vector<std::shared_ptr<KynPushDelegate>> PushLogic::pushReceivers() const {
  std::lock_guard lock(mutex_);
  // Returned by value under the lock, so callers walk a snapshot.
  return pushReceivers_;
}

void PushLogic::handlePush(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> downstream) {
  if (!downstream) return;
  try {
    uint64_t pushUin = static_cast<uint64_t>(downstream->Uin);
    uint64_t curUin = DataStore::sharedInstance()->getCurUin();
    // A push for another uin is dropped without an acknowledgement and leaves the stored time
    // unchanged.
    if (pushUin != curUin) {
      KYN_LOG(3, "push uin = {}, current uin = {}", static_cast<int64_t>(pushUin), static_cast<int64_t>(curUin));
      return;
    }
    const auto& body = downstream->BusiBuff;
    if (body.empty()) {
      KYN_LOG(3, "BusiBuff len ==0");
      return;
    }
    KYN_LOG(3, "UnpackUvo push ");
    PUSHAPI::Push push;
    int32_t ret = UnpackUvo(body.data(), static_cast<int32_t>(body.size()), push);
    // On an unpack failure nothing is acknowledged and the stored time stays as it was.
    if (ret != 0) {
      KYN_LOG(0, "Exception occured: UnpackUvo push failed, ret {}", ret);
      return;
    }

    // The stored time only moves forward: a push older than the last one seen must not reopen
    // the messages already handed out.
    auto store = DataStore::sharedInstance();
    uint32_t previous = store->pushTime();
    uint32_t pushTime = push.PushTime;
    store->setPushTime(std::max(previous, pushTime));

    // The acknowledgement carries this push's own time, not the stored maximum, together with the
    // push's Uid bytes.
    auto ack = PushResponse::create(pushTime, platform::Data(push.Uid.begin(), push.Uid.end()));
    RequestMgr::sharedInstance()->enqueueRequest(ack);

    // Messages are selected against the time stored before this push, which was read before
    // setPushTime replaced it.
    for (const auto& message : PUSHAPI::messagesToDispatch(push.MsgList, previous)) {
      dispathPushData(platform::Data(message.Data.begin(), message.Data.end()));
    }
  } catch (const std::exception& e) {
    KYN_LOG(0, "Exception occured: {}", e.what());
  } catch (...) {
    KYN_LOG(0, "Exception occured");
  }
}

void PushLogic::dispathPushData(const platform::Data& message) {
  // Walk a copy: the app may add or remove receivers on the main thread meanwhile.
  auto receivers = pushReceivers();
  auto main = platform::DispatchQueue::main();
  for (const auto& receiver : receivers) {
    // Each closure holds its own copies of the receiver pointer and the message, so both outlive
    // this call until the main queue runs it.
    main->async([receiver, message] { receiver->didPushArrived(message); });
  }
}
