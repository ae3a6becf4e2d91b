/*
 * Re-finds the latest reachable address for the current network while the app is backgrounded.
 * setApplicationState posts background or foreground to the stored run loop. background runs the
 * due test, which compares the time since the stored race time with an interval from the
 * parameters. idleCheckToRun then waits, polling every kIdleCheckDelay seconds, until no
 * transactions, pending requests or opening session remain. start resets the background strategy,
 * and runNextSession opens one session per candidate in priority order. Session callbacks report
 * successes and failures: a failure pulls the next candidates, a success cancels its transport's
 * sessions, and the race time is stored once no session remains and one succeeded. Reachability
 * notifications stop the race and, on a reachable network, retest background.
 */
#include "KynSDK/SessionMgr/HorseRaceMgr.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/SessionMgr/KynReachability.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

std::mutex gHorseRaceMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<HorseRaceMgr>> gHorseRaceMgrInstanceHolder;
constinit std::shared_ptr<HorseRaceMgr>& gHorseRaceMgrInstance = *gHorseRaceMgrInstanceHolder;
// Counts reachability changes to Wi-Fi, mobile or no network for logging only; resetForTesting
// sets it back to 0.
int32_t gReachCount = 0;

std::shared_ptr<IPStrategyMgr> bgStrategy() {
  return IPStrategyMgr::backgroundInstance();
}

std::string modelText(const std::shared_ptr<IPInfoModel>& model) {
  return model ? model->description() : std::string("(null)");
}

}  // namespace

std::shared_ptr<HorseRaceMgr> HorseRaceMgr::instance() {
  std::shared_ptr<HorseRaceMgr> made;
  {
    std::lock_guard lock(gHorseRaceMgrInstanceMutex);
    // An existing instance is returned without registering another observer.
    if (gHorseRaceMgrInstance) return gHorseRaceMgrInstance;
    made = std::make_shared<HorseRaceMgr>();
    gHorseRaceMgrInstance = made;
  }
  std::weak_ptr<HorseRaceMgr> weak = made;
  // Registered after the instance is published and outside the lock; the weak capture keeps the
  // observer from holding the manager alive.
  made->reachObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      KynReachability::kChangedNotification, platform::Value(), [weak](const platform::Notification& n) {
        auto self = weak.lock();
        auto watcher = n.object.objectAs<KynReachability>();
        // Notifications whose object is not a KynReachability are ignored.
        if (self && watcher) self->reachabilityChanged(watcher->currentReachabilityStatus());
      });
  return made;
}

void HorseRaceMgr::resetForTesting() {
  std::shared_ptr<HorseRaceMgr> old;
  {
    std::lock_guard lock(gHorseRaceMgrInstanceMutex);
    old = std::move(gHorseRaceMgrInstance);
  }
  if (old) {
    old->reachObserver_.reset();
    old->cancelIdleCheck();
    for (const auto& session : old->sessions_) session->cancel();
    old->sessions_.clear();
  }
  gReachCount = 0;
}

void HorseRaceMgr::takeOverOnCurrentThread() {
  std::shared_ptr<HorseRaceMgr> race;
  {
    std::lock_guard lock(gHorseRaceMgrInstanceMutex);
    race = gHorseRaceMgrInstance;
  }
  if (!race) return;
  // The idle timer and sessions were started on the old loop, so they are dropped before the loop
  // is replaced under loopMutex_.
  race->cancelIdleCheck();
  race->stop();
  std::lock_guard lock(race->loopMutex_);
  race->loop_ = platform::RunLoop::current();
}

// The constructing thread's loop, held weakly: once it is gone, state changes are recorded but
// nothing is posted.
HorseRaceMgr::HorseRaceMgr() : loop_(platform::RunLoop::current()) {}

HorseRaceMgr::~HorseRaceMgr() {
  cancelIdleCheck();
  for (const auto& session : sessions_) session->cancel();
}

// ---- the app's state ----

void HorseRaceMgr::setApplicationState(int32_t state) {
  std::weak_ptr<HorseRaceMgr> weak = weak_from_this();
  std::shared_ptr<platform::RunLoop> loop;
  {
    std::lock_guard lock(loopMutex_);
    loop = loop_.lock();
  }
  // Any state other than 0 or 1 does nothing.
  if (state == 1) {
    DataStore::sharedInstance()->setIsAppBackground(true);
    if (loop)
      loop->post([weak] {
        if (auto self = weak.lock()) self->background();
      });
  } else if (state == 0) {
    DataStore::sharedInstance()->setIsAppBackground(false);
    if (loop)
      loop->post([weak] {
        if (auto self = weak.lock()) self->foreground();
      });
  }
}

void HorseRaceMgr::background() {
  // Re-read on the loop: after a quick background then foreground, the posted background finds the
  // flag false and returns.
  if (!DataStore::sharedInstance()->isAppBackground()) return;
  if (shouldRunSession()) {
    idleCheckToRun();
  } else {
    KYN_LOG(2, "没有命中后台跑马逻辑");
  }
}

void HorseRaceMgr::foreground() {
  cancelIdleCheck();
}

void HorseRaceMgr::bgApnChanged() {
  background();
}

// ---- the due test ----

bool HorseRaceMgr::isLastIpException() {
  return IPStrategyMgr::sharedInstance()->isTCPLatestIPException();
}

int32_t HorseRaceMgr::getCheckSeconds() {
  auto parameters = DataStore::sharedInstance()->commonParm();
  int32_t hours = 0;
  if (parameters) hours = isLastIpException() ? parameters->noneTcpLastInterval() : parameters->updateLastIpInterval();
  // 6 hours gives 21600 seconds; 0, or no parameter set, gives 604800.
  return hours < 1 ? 604800 : hours * 3600;
}

std::optional<std::string> HorseRaceMgr::lastUpdateTimeKey() {
  const int32_t apn = IpInfoMgr::getApn();
  // apn 1 gives "lastIpUpdateTime__1"; apn 4 is keyed by bssid, and without a bssid there is no
  // key.
  if (apn != 4) return fmt::format("lastIpUpdateTime__{}", apn);
  const auto& bssid = bgStrategy()->bssid();
  if (!bssid || bssid->empty()) return std::nullopt;
  return fmt::format("lastIpUpdateTime_{}", *bssid);
}

bool HorseRaceMgr::shouldRunSession() {
  // No race when the manager is not opening and isNoProtocolHasLatestIP answers true.
  if (KynSessionMgr::instance()->state() != KynSessionMgr::kStateOpening &&
      IPStrategyMgr::sharedInstance()->isNoProtocolHasLatestIP())
    return false;
  bgStrategy()->checkApnInfoAndIPList();
  const int32_t interval = getCheckSeconds();
  const auto key = lastUpdateTimeKey();
  const double last = CacheTable::sharedInstance()->getLastIpTime(key.value_or(""));
  // Due once the seconds since the stored time reach the interval: stored 1000 s ago with 21600 s
  // required is not due.
  return platform::Clock::timeIntervalSinceReferenceDate() - last >= interval;
}

bool HorseRaceMgr::isIdle() {
  // A negative transaction count also counts as idle.
  return transCnt_ <= 0 && KynSessionRequestLayer::current()->pendingRequestCount() == 0 &&
         KynSessionMgr::instance()->state() != KynSessionMgr::kStateOpening;
}

bool HorseRaceMgr::idleCheckToRun() {
  // Cancelled first, so at most one idle timer exists.
  cancelIdleCheck();
  if (isIdle()) {
    start();
    return true;
  }
  KYN_LOG(2, "[后台跑马]idleCheckToRun transCnt:{} pendingRequest:{}", transCnt_,
          KynSessionRequestLayer::current()->pendingRequestCount());
  std::weak_ptr<HorseRaceMgr> weak = weak_from_this();
  idleTimer_ = platform::Timer::scheduledSeconds(kIdleCheckDelay, false, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Reset before rechecking, so the cancel at the top of idleCheckToRun does not invalidate the
    // timer that is firing.
    self->idleTimer_.reset();
    self->idleCheckToRun();
  });
  return false;
}

void HorseRaceMgr::cancelIdleCheck() {
  if (idleTimer_) {
    idleTimer_->invalidate();
    idleTimer_.reset();
  }
}

// ---- the race ----

void HorseRaceMgr::start() {
  KYN_LOG(2, "[后台跑马]开始跑马");
  if (!sessions_.empty()) {
    KYN_LOG(2, "[后台跑马]已经有seesion在跑了");
    return;
  }
  if (KynReachability::reachabilityForInternetConnection()->currentReachabilityStatus() ==
      KynReachability::kNotReachable) {
    KYN_LOG(2, "[后台跑马]当前没有网络，不创建session");
    return;
  }
  // haveSucc_ starts false for each race, and the strategy starts from fresh lists.
  haveSucc_ = false;
  bgStrategy()->reset();
  runNextSession();
}

void HorseRaceMgr::runNextSession() {
  const IPInfoModelList candidates = bgStrategy()->getCandidateIPs();
  if (candidates.empty()) {
    KYN_LOG(0, "[后台跑马]getCandidateIPs count is 0!");
    // Sessions still running decide the end; the race finishes here only when none remain.
    if (!sessions_.empty()) return;
    KYN_LOG(0, "[后台跑马]没有找到最近可用IP");
    bgStrategy()->reset();
    finishRunSession();
    return;
  }
  std::string texts;
  for (const auto& model : candidates) texts += model->detail();
  KYN_LOG(2, "[后台跑马]尝试 models:{}", texts);
  // Keeps the manager alive while the sessions are created and run.
  auto self = shared_from_this();
  for (const auto& model : candidates) {
    auto session = KynSession::create(model, weak_from_this());
    insertSession(session);
    session->run();
  }
}

void HorseRaceMgr::insertSession(const std::shared_ptr<KynSession>& session) {
  auto at = sessions_.begin();
  while (at != sessions_.end() && (*at)->priority() >= session->priority()) ++at;
  sessions_.insert(at, session);
}

void HorseRaceMgr::removeSession(const KynSession* session) {
  sessions_.erase(
      std::remove_if(sessions_.begin(), sessions_.end(), [session](const auto& s) { return s.get() == session; }),
      sessions_.end());
}

void HorseRaceMgr::processSessionSuccess(const std::shared_ptr<KynSession>& session, const KynSessionInfo& info) {
  bgStrategy()->update(session->ipModel(), IPInfoModel::kStatusSuccess, info.remoteIpAddress);
  // The winner has the same transport, so it is cancelled and removed too; finishRunSession then
  // acts only once the other transport's sessions are gone.
  cancelCurrentSession(session);
  haveSucc_ = true;
  finishRunSession();
}

void HorseRaceMgr::processSessionError(const std::shared_ptr<KynSession>& session, int32_t,
                                       const std::optional<std::string>&) {
  KYN_LOG(2, "[后台跑马]session run failed model:{}", modelText(session->ipModel()));
  bgStrategy()->update(session->ipModel(), IPInfoModel::kStatusFail, std::nullopt);
  // Removed before fetching candidates, so an empty candidate list with no other session ends the
  // race.
  removeSession(session.get());
  runNextSession();
}

void HorseRaceMgr::cancelCurrentSession(const std::shared_ptr<KynSession>& session) {
  const auto& model = session->ipModel();
  KYN_LOG(2, "[后台跑马]session创建成功({} {}:{}), 取消当前协议类型的session", model->protocol() == 0 ? "TCP" : "HTTP",
          model->ip(), model->port());
  cancelProtocolSession(model->protocol());
}

void HorseRaceMgr::cancelProtocolSession(int32_t protocol) {
  // Iterates a copy because removeSession changes sessions_.
  const auto sessions = sessions_;
  for (const auto& session : sessions) {
    if (session->ipModel()->protocol() != protocol) continue;
    session->cancel();
    removeSession(session.get());
  }
}

void HorseRaceMgr::cancelNotFinish() {
  const auto sessions = sessions_;
  for (const auto& session : sessions) {
    if (session->isOk()) continue;
    session->cancel();
    // Unfinished sessions' addresses return to the initial status rather than failed.
    bgStrategy()->update(session->ipModel(), IPInfoModel::kStatusInit, std::nullopt);
    removeSession(session.get());
  }
}

void HorseRaceMgr::finishRunSession() {
  if (!sessions_.empty()) return;
  if (haveSucc_) {
    KYN_LOG(2, "[后台跑马]跑马完成，并且成功更新");
    // The time is stored only after a success with a key; after a failure the race stays due.
    if (auto key = lastUpdateTimeKey()) CacheTable::sharedInstance()->updateLastIpTime(*key);
  } else {
    KYN_LOG(0, "[后台跑马]跑马完成，但两个都失败了");
  }
}

void HorseRaceMgr::stop() {
  KYN_LOG(2, "[后台跑马]停止跑马");
  clearSession();
}

void HorseRaceMgr::clearSession() {
  KYN_LOG(2, "[后台跑马]清除所有session");
  const auto sessions = sessions_;
  // Cleared before cancelling, so sessions_ is already empty while each session is cancelled.
  sessions_.clear();
  for (const auto& session : sessions) session->cancel();
  bgStrategy()->reset();
}

void HorseRaceMgr::reachabilityChanged(int32_t status) {
  bgStrategy()->notifyAPNChange(static_cast<uint32_t>(status));
  KYN_LOG(2, "@reach:Reachablity changed:{}", status);
  stop();
  // Both reachable statuses retest background(), which does nothing unless the app is
  // backgrounded; no network only stops the race.
  if (status == KynReachability::kReachableViaWiFi) {
    KYN_LOG(2, "[后台跑马]@reach:Reachable WiFi, count:{}", ++gReachCount);
    bgApnChanged();
  } else if (status == KynReachability::kReachableViaWWAN) {
    KYN_LOG(2, "[后台跑马]@reach:Reachable WWAN, count:{}", ++gReachCount);
    bgApnChanged();
  } else if (status == KynReachability::kNotReachable) {
    KYN_LOG(2, "[后台跑马]@reach:Access Not Available, count:{}", ++gReachCount);
  }
}

// ---- sessions ----

void HorseRaceMgr::kynSessionResult(KynSession& session, int32_t result, const KynSessionInfo& info,
                                    const std::optional<std::string>& msg) {
  auto self = shared_from_this();
  // Held strongly because handling the result removes the session from sessions_, which can drop
  // its last reference.
  auto held = session.shared_from_this();
  if (result == 0) {
    processSessionSuccess(held, info);
  } else {
    processSessionError(held, result, msg);
  }
}

void HorseRaceMgr::kynSessionStalled(KynSession& session) {
  if (session.isRedirect()) return;
  auto self = shared_from_this();
  auto held = session.shared_from_this();
  // Ignored for sessions no longer in the race, such as cancelled ones.
  if (std::find(sessions_.begin(), sessions_.end(), held) == sessions_.end()) return;
  KYN_LOG(0, "[后台跑马]session {} heard only packets that do not open: next candidates", modelText(session.ipModel()));
  // The address is released, not failed; the stalled session keeps running alongside the next
  // candidates.
  bgStrategy()->release(session.ipModel());
  runNextSession();
}

void HorseRaceMgr::kynSessionKynData(KynSession&, const std::shared_ptr<KynData>&) {
  KYN_LOG(2, "[后台跑马]收到了一些数据。。。!");
}

void HorseRaceMgr::kynSessionEvent(KynSession& session, int32_t event, int32_t code, const std::string& msg) {
  KYN_LOG(0, "[后台跑马]kynSession({}) Event:{} Code:{} Msg:{}", modelText(session.ipModel()), event, code, msg);
}

void HorseRaceMgr::kynSessionSendResult(KynSession&, int32_t, int32_t, int64_t) {
  KYN_LOG(2, "[后台跑马]send result....");
}
