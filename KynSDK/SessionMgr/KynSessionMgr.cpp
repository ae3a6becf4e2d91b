/*
 * Opens the long connection by racing one KynSession per candidate address from the address
 * strategy, keeping the attempts in sessions_ ordered by descending priority. Each session reports
 * back through the delegate callbacks: a success marks its address good, cancels the attempts it
 * makes pointless and may start a redirect follower, while a failure marks the address failed and
 * asks the strategy for more candidates. When none are left, runSessionFail resets the strategy
 * and, if requests are waiting, schedules a back-off retry. Outgoing packets go to the first
 * usable listed session, and reachability changes clear or restart the whole race.
 */
#include "KynSDK/SessionMgr/KynSessionMgr.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/SessionMgr/HeartBeatMgr.h"
#include "KynSDK/SessionMgr/KynReachability.h"
#include "KynSDK/SessionMgr/KynSession.h"
#include "KynSDK/SessionMgr/KynSessionMonitor.h"
#include "KynSDK/SessionMgr/KynSessionRequestLayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Timer.h"

namespace {

// Guards only the lookup, creation and swap of the shared instance pointer; the manager's own
// members are not protected by it.
std::mutex gKynSessionMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<KynSessionMgr>> gKynSessionMgrInstanceHolder;
constinit std::shared_ptr<KynSessionMgr>& gKynSessionMgrInstance = *gKynSessionMgrInstanceHolder;
// Counts reachability changes for the log lines only; resetForTesting sets it back to zero.
int32_t gReachCount = 0;

std::optional<SessionMgrLog::Address> addressOf(const std::shared_ptr<IPInfoModel>& model) {
  if (!model) return std::nullopt;
  return SessionMgrLog::Address{model->ip(), model->port(), model->protocol(), model->type()};
}

std::string modelText(const std::shared_ptr<IPInfoModel>& model) {
  return model ? model->description() : std::string("(null)");
}

std::shared_ptr<IPStrategyMgr> strategy() {
  return IPStrategyMgr::sharedInstance();
}

std::shared_ptr<KynSessionRequestLayer> requestLayer() {
  return KynSessionRequestLayer::current();
}

}  // namespace

// Only the call that finds no stored manager builds one and wires it; later calls return the
// stored pointer under the lock. The watcher and the log callbacks capture a weak pointer because
// the manager owns log_, so a strong capture would keep the manager alive through its own member.
std::shared_ptr<KynSessionMgr> KynSessionMgr::instance() {
  std::shared_ptr<KynSessionMgr> made;
  {
    std::lock_guard lock(gKynSessionMgrInstanceMutex);
    if (gKynSessionMgrInstance) return gKynSessionMgrInstance;
    made = std::make_shared<KynSessionMgr>();
    gKynSessionMgrInstance = made;
  }
  // The watcher needs the object's shared ownership; it starts on the creating thread's loop.
  std::weak_ptr<KynSessionMgr> weak = made;
  // Filtered on this manager's own reach_ object, so changes posted by other reachability objects
  // are not heard.
  made->reachObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      KynReachability::kChangedNotification,
      platform::Value(std::static_pointer_cast<platform::ValueObject>(made->reach_)),
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->reachabilityChanged();
      });
  made->reach_->startNotifier();
  // Once the manager is gone, the log sees kStateNone.
  made->log_->setManagerStateProvider([weak] {
    auto self = weak.lock();
    return self ? self->state() : kStateNone;
  });
  made->log_->setRenewSessionResultHandler([](bool ok) { KynSessionMonitor::instance()->renewSessionResult(ok); });
  return made;
}

// The pointer is taken out under the lock but shut down outside it; any caller still holding the
// old manager keeps a shut-down object.
void KynSessionMgr::resetForTesting() {
  std::shared_ptr<KynSessionMgr> old;
  {
    std::lock_guard lock(gKynSessionMgrInstanceMutex);
    old = std::move(gKynSessionMgrInstance);
  }
  if (old) old->shutDown();
  gReachCount = 0;
}

void KynSessionMgr::takeOverOnCurrentThread() {
  std::shared_ptr<KynSessionMgr> manager;
  {
    std::lock_guard lock(gKynSessionMgrInstanceMutex);
    manager = gKynSessionMgrInstance;
  }
  // Its timers sit on the old loop: stopped here, restarted when a session opens.
  HeartBeatMgr::instance()->stop();
  // The heartbeat is stopped even when no manager exists yet.
  if (!manager) return;
  // Heard on this loop from now on.
  manager->reach_->startNotifier();
  // reset runs clearSession and then runSession, so sessions and the monitor timer are started
  // again on the calling thread's loop.
  manager->reset();
}

KynSessionMgr::KynSessionMgr()
    : reach_(KynReachability::reachabilityForInternetConnection()), log_(std::make_unique<SessionMgrLog>()) {
  setState(kStateNone);
}

KynSessionMgr::~KynSessionMgr() {
  shutDown();
}

// The observer is dropped first so a reachability change during teardown cannot reach
// reInitSession and open new sessions. The null checks let the destructor run this again after
// resetForTesting.
void KynSessionMgr::shutDown() {
  reachObserver_.reset();
  cancelRetry();
  for (const auto& session : sessions_) session->cancel();
  sessions_.clear();
  cancelRetiredSessions();
  if (reach_) reach_->stopNotifier();
  if (log_) log_->stopOpenSessionTimer();
}

// ---- state ----

void KynSessionMgr::setState(int32_t state) {
  KYN_LOG(2, "SessionMgr state change old:{} to new:{}", state_, state);
  // This early return also keeps the constructor's setState(kStateNone) from reaching
  // shared_from_this, which needs an owning shared_ptr.
  if (state == state_) return;
  const int32_t old = state_;
  state_ = state;
  platform::NotificationCenter::defaultCenter().postNotificationName(
      kStateChangedNotification, platform::Value(std::static_pointer_cast<platform::ValueObject>(shared_from_this())));
  // The request layer hears of a disconnect only when the state goes from available to none, not
  // when an opening round fails.
  if (state == kStateNone && old == kStateAvailable) requestLayer()->NotifyDisconnect();
  if (state == kStateNone) carrierType_.reset();
  // Every entry into available sends one heartbeat at once and (re)starts its timer.
  if (state == kStateAvailable) {
    auto heartbeat = HeartBeatMgr::instance();
    heartbeat->performHeartBeat();
    heartbeat->start();
  }
}

// Any status other than kNotReachable (WiFi or WWAN) counts as reachable.
bool KynSessionMgr::isReachable() const {
  return reach_->currentReachabilityStatus() != KynReachability::kNotReachable;
}

// ---- the facade's operations ----

void KynSessionMgr::start() {
  HeartBeatMgr::instance()->start();
  runSession();
  KynSessionMonitor::instance()->start();
}

void KynSessionMgr::clear() {
  clearSession();
}

void KynSessionMgr::reset() {
  reInitSession();
  KynSessionMonitor::instance()->start();
}

// ---- sending ----

bool KynSessionMgr::trySend(const platform::Data& bytes, int64_t tag) {
  // A copy: a session that fails while taking the packet may clear the list.
  const auto sessions = sessions_;
  // The list is in priority order, so the highest-priority open session carries the packet. An
  // open session whose send returns false passes the packet to the next one.
  for (const auto& session : sessions) {
    if (session->isOk() && session->send(bytes, tag)) return true;
  }
  return false;
}

void KynSessionMgr::send(const platform::Data& bytes, int64_t tag) {
  // The packet is not kept here; checkSession only opens a round (empty list) or clears a list
  // where every session has errored.
  if (trySend(bytes, tag)) return;
  KYN_LOG(0, "no avai session!!!");
  checkSession();
}

void KynSessionMgr::sendWithPacker(RequestDataPacker& packer, int64_t tag) {
  const auto sessions = sessions_;
  for (const auto& session : sessions) {
    if (session->isOk() && session->sendWithPacker(packer, tag)) return;
  }
  KYN_LOG(0, "no avai session!!!");
  checkSession();
}

// With sessions [A errored, B opening] nothing is done. With [A errored, B errored] the list is
// only cleared, and the next send finds it empty and opens a round.
void KynSessionMgr::checkSession() {
  KYN_LOG(2, "checkSession");
  if (sessions_.empty()) {
    runSession();
    return;
  }
  const bool allFailed =
      std::all_of(sessions_.begin(), sessions_.end(), [](const auto& session) { return session->isError(); });
  if (allFailed) clearSession();
}

// Sessions that are still opening count as valid too; only errored ones do not.
bool KynSessionMgr::hasValidSession() const {
  return std::any_of(sessions_.begin(), sessions_.end(), [](const auto& session) { return !session->isError(); });
}

std::shared_ptr<KynSession> KynSessionMgr::currentSession() const {
  for (const auto& session : sessions_) {
    if (session->isOk()) return avaiableSession(session);
  }
  return nullptr;
}

// Returns the deepest successful session along the redirect chain. With A succeeded and its
// follower B still opening, A is returned; once B succeeds, B is returned. A null session or a
// chain with no success gives nullptr.
std::shared_ptr<KynSession> KynSessionMgr::avaiableSession(const std::shared_ptr<KynSession>& session) {
  if (!session) return nullptr;
  if (auto redirected = avaiableSession(session->redirectSession())) return redirected;
  return session->state() == KynSession::kStateSuccess ? session : nullptr;
}

// Redirects to the same address: a fresh connection to it replaces the current session through
// retireReplacedSession once it opens.
void KynSessionMgr::renewCurSession() {
  auto current = currentSession();
  if (!current) return;
  KYN_LOG(2, "hookNewSession 将启动新连接:{}", modelText(current->ipModel()));
  redirectSession(current, current->ipModel());
}

void KynSessionMgr::redirectSession(const std::shared_ptr<KynSession>& session,
                                    const std::shared_ptr<IPInfoModel>& model) {
  if (!session || !model) return;
  // A session has at most one pending follower; starting a new one cancels the earlier one.
  if (auto previous = session->redirectSession()) previous->cancel();
  auto follower = KynSession::create(model, weak_from_this());
  follower->setIsRedirect(true);
  // Attached before it runs: it may report at once.
  session->setRedirectSession(follower);
  follower->run();
}

// The old closed retired sessions are pruned first. Example: for a chain A→B→C with C as the
// follower, A is pointed at C and B is detached and retired. For A→C, the list slot itself becomes
// C. The slot is replaced in place, so the priority order is not re-sorted. A follower found in no
// chain changes nothing.
void KynSessionMgr::retireReplacedSession(const std::shared_ptr<KynSession>& follower) {
  dropClosedRetiredSessions();
  // The follower hangs under a listed session, possibly under earlier followers of it; it takes
  // the replaced session's place there.
  for (auto& listed : sessions_) {
    std::shared_ptr<KynSession> parent;
    for (auto at = listed; at; parent = at, at = at->redirectSession()) {
      if (at->redirectSession() != follower) continue;
      if (parent) {
        parent->setRedirectSession(follower);
      } else {
        listed = follower;
      }
      at->setRedirectSession(nullptr);
      at->retire();
      retired_.push_back(at);
      return;
    }
  }
}

// A retired session is released once its retired connection has closed.
void KynSessionMgr::dropClosedRetiredSessions() {
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                [](const auto& session) { return session->hasClosedRetiredConnection(); }),
                 retired_.end());
}

// The list is emptied before any cancel runs, so nothing reached from a cancel sees the sessions
// being canceled.
void KynSessionMgr::cancelRetiredSessions() {
  const auto retired = std::move(retired_);
  retired_.clear();
  for (const auto& session : retired) session->cancel();
}

void KynSessionMgr::clearAllSessionHashID() {
  for (const auto& session : sessions_) session->clearSessionHashID();
}

void KynSessionMgr::postNetReachableNotification(bool reachable) {
  // Receivers run later on the main queue, not on the manager's thread.
  platform::DispatchQueue::main()->async([reachable] {
    platform::Value info = platform::Value::emptyDictionary();
    info.set("isReachable", reachable);
    platform::NotificationCenter::defaultCenter().postNotificationName(kNetReachableNotification, platform::Value(),
                                                                       info);
  });
}

bool KynSessionMgr::isDBTest() const {
  auto s = strategy();
  return s->devMode() && s->devIP() == std::string(IPStrategyMgr::kTestEnvironmentIP1);
}

// ---- opening ----

void KynSessionMgr::runSession() {
  log_->traceFormatWithTime("当前存在session数:{}", sessions_.size());
  KYN_LOG(2, "当前存在session数:{}", sessions_.size());
  // The checks run in order: the stopped flag, then any listed session (even an errored one blocks
  // a new round), then reachability. Only a round that passes all three cancels a pending retry.
  if (DataStore::sharedInstance()->isKynStop()) {
    KYN_LOG(0, "Kyn已经被停止，不创建session (后台超过9分30秒了)");
    return;
  }
  if (!sessions_.empty()) {
    KYN_LOG(2, "已经有session在跑了");
    for (const auto& session : sessions_)
      KYN_LOG(2, "current running session state:{}, ipModel:{}", session->state(), modelText(session->ipModel()));
    return;
  }
  if (!isReachable()) {
    KYN_LOG(2, "当前没有网络，不创建session");
    return;
  }
  cancelRetry();
  KynSessionMonitor::instance()->notifyActive();
  strategy()->checkApnInfoAndIPList();
  log_->sessionRun();
  // Set before the attempts start, so an attempt that succeeds at once moves the state from
  // opening to available.
  setState(kStateOpening);
  runNextSession();
}

void KynSessionMgr::runNextSession() {
  const IPInfoModelList candidates = strategy()->getCandidateIPs();
  // With no candidates left but attempts still listed, those attempts decide the outcome; only an
  // empty list ends the round as failed.
  if (candidates.empty()) {
    KYN_LOG(0, "getCandidateIPs count is 0!");
    if (sessions_.empty()) runSessionFail();
    return;
  }
  std::string texts;
  for (const auto& model : candidates) texts += model->detail();
  log_->traceFormatWithTime("尝试 models:{}", texts);
  KYN_LOG(2, "尝试 models:{}", texts);
  // Keeps the manager alive across the loop, since a session's run may report through the delegate
  // at once.
  auto self = shared_from_this();
  for (const auto& model : candidates) {
    auto session = KynSession::create(model, weak_from_this());
    // Listed before it runs: an attempt that fails at once is then removed like any other.
    insertSession(session);
    // After the loop, the log holds the address of the last candidate started.
    log_->setTheEndModel(addressOf(model));
    session->run();
  }
}

// Inserts after every session of equal or higher priority, so equal priorities keep their arrival
// order. Example: [10,5] with a new 5 gives [10,5,5]; with a new 10 it gives [10,10,5].
void KynSessionMgr::insertSession(const std::shared_ptr<KynSession>& session) {
  auto at = sessions_.begin();
  while (at != sessions_.end() && (*at)->priority() >= session->priority()) ++at;
  sessions_.insert(at, session);
}

void KynSessionMgr::runSessionFail() {
  setState(kStateNone);
  log_->openSessionFail();
  KYN_LOG(0, "openSession失败，无路可走了，重置下策略内部状态");
  strategy()->reset();
  failedRounds_ += 1;
  // When the network is reachable but no requests are pending, no retry is scheduled; a later
  // send's checkSession opens the next round.
  if (isReachable()) {
    if (requestLayer()->pendingRequestCount() > 0) {
      KYN_LOG(2, "有网络，并且请求队列中有请求，则再次跑session");
      scheduleRetry();
    }
  } else {
    requestLayer()->NotifyOpenSessionError();
  }
}

// The delay is kFirstRetryDelay doubled once per failed round after the first, capped at
// kMaxRetryDelay. Example: 1 round gives 2 s, 3 rounds give 8 s, and 7 or more rounds give 64 s.
void KynSessionMgr::scheduleRetry() {
  cancelRetry();
  double delay = kFirstRetryDelay;
  for (int32_t i = 1; i < failedRounds_ && delay < kMaxRetryDelay; ++i) delay *= 2;
  retryDelay_ = std::min(delay, kMaxRetryDelay);
  KYN_LOG(2, "next session round in {} seconds (failed rounds {})", retryDelay_, failedRounds_);
  std::weak_ptr<KynSessionMgr> weak = weak_from_this();
  retryTimer_ = platform::Timer::scheduledSeconds(retryDelay_, false, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // The timer clears its own pointer before runSession, so pendingRetryDelay reports none and
    // runSession's cancelRetry finds nothing to invalidate.
    self->retryTimer_.reset();
    self->runSession();
  });
}

void KynSessionMgr::cancelRetry() {
  if (retryTimer_) {
    retryTimer_->invalidate();
    retryTimer_.reset();
  }
}

// Matches by raw pointer and removes every entry for that session. A session that is not listed
// leaves the list unchanged.
void KynSessionMgr::removeSession(const KynSession* session) {
  sessions_.erase(
      std::remove_if(sessions_.begin(), sessions_.end(), [session](const auto& s) { return s.get() == session; }),
      sessions_.end());
}

// ---- outcomes ----

void KynSessionMgr::kynSessionResult(KynSession& session, int32_t result, const KynSessionInfo& info,
                                     const std::optional<std::string>& msg) {
  // Both strong references keep the manager and the session alive while the handlers cancel
  // sessions and remove them from the lists.
  auto self = shared_from_this();
  auto held = session.shared_from_this();
  if (result == 0) {
    processSessionSuccess(held, info);
  } else {
    processSessionError(held, result, info, msg);
  }
  KynSessionMonitor::instance()->notifyActive();
}

// Success clears both failure counters, so the next back-off starts at the first delay. Retirement
// runs before the cancel step, so a follower holds its listed place before the other sessions are
// scanned.
void KynSessionMgr::processSessionSuccess(const std::shared_ptr<KynSession>& session, const KynSessionInfo& info) {
  strategy()->update(session->ipModel(), IPInfoModel::kStatusSuccess, info.remoteIpAddress);
  // Protocol 0 is logged as TCP and any other value as HTTP.
  const bool http = session->ipModel()->protocol() != 0;
  KYN_LOG(2, "session run sucess, {} session创建成功, model:{}", http ? "HTTP" : "TCP", modelText(session->ipModel()));
  failedRounds_ = 0;
  ticketRefusedRounds_ = 0;
  requestLayer()->updateRequestTimer();
  if (session->isRedirect()) retireReplacedSession(session);
  cancelOtherSession(session);
  setState(kStateAvailable);
  log_->openSessionSuccess(addressOf(session->ipModel()), session->isRedirect());
  // Carrier and redirect handling run only when the info carries something.
  if (!info.empty()) processSession(session, info);
}

void KynSessionMgr::cancelOtherSession(const std::shared_ptr<KynSession>& session) {
  const auto& model = session->ipModel();
  // A TCP success cancels every unfinished attempt. An HTTP success cancels only unfinished HTTP
  // attempts, so TCP attempts keep racing.
  if (model->protocol() == 0) {
    KYN_LOG(2, "==!==session创建成功(TCP {}:{}), 取消其他还在尝试的所有session==!==", model->ip(), model->port());
    cancelNotFinish();
  } else {
    KYN_LOG(2, "==!==session创建成功(HTTP {}:{}), 仅取消其他还在尝试的HTTP session==!==", model->ip(), model->port());
    cancelNotFinishHttp();
  }
}

void KynSessionMgr::cancelNotFinish() {
  const auto sessions = sessions_;
  for (const auto& session : sessions) {
    if (session->isOk()) continue;
    session->cancel();
    // A canceled address is set back to init, not marked failed, so the strategy may offer it
    // again.
    strategy()->update(session->ipModel(), IPInfoModel::kStatusInit, std::nullopt);
    removeSession(session.get());
  }
}

void KynSessionMgr::cancelNotFinishHttp() {
  const auto sessions = sessions_;
  for (const auto& session : sessions) {
    if (session->isOk() || session->ipModel()->protocol() == 0) continue;
    session->cancel();
    strategy()->update(session->ipModel(), IPInfoModel::kStatusInit, std::nullopt);
    removeSession(session.get());
  }
}

void KynSessionMgr::processSession(const std::shared_ptr<KynSession>& session, const KynSessionInfo& info) {
  // The carrier is overwritten even when the reply has none, which clears it.
  carrierType_ = info.clientInfoCarrier;
  if (info.clientInfoCarrier) strategy()->setWifiCarrierType(info.clientInfoCarrier);
  if (info.redirectIpInfo) {
    KYN_LOG(2, "将重定向至:{}", info.redirectIpInfo->description());
    redirectSession(session, info.redirectIpInfo);
  }
}

void KynSessionMgr::processSessionError(const std::shared_ptr<KynSession>& session, int32_t result,
                                        const KynSessionInfo& info, const std::optional<std::string>& msg) {
  // A ticket refusal leaves the address's status untouched, since the connection itself worked.
  if (info.ticketRefused) {
    // The address works; the account's ticket does not.
    requestLayer()->NotifyTicketRefused();
  } else {
    strategy()->update(session->ipModel(), IPInfoModel::kStatusFail, info.remoteIpAddress);
  }
  log_->openSessionError(addressOf(session->ipModel()), session->isRedirect(), result, msg);
  // A failed follower starts no new candidates; its parent keeps serving, and the monitor hears
  // that the renewal failed.
  if (session->isRedirect()) {
    // The failed follower stays attached to its parent, which keeps working.
    KynSessionMonitor::instance()->renewSessionResult(false);
    return;
  }
  // The counter moves only on refusals because of the short-circuit. The first refusal since a
  // success restarts the race and sets the counter to 1; a second refusal takes the ordinary
  // remove-and-next path.
  if (info.ticketRefused && ticketRefusedRounds_++ == 0) {
    // The request layer no longer sends under the refused ticket (handshakes go out in the clear
    // from now on): the race starts over at once rather than waiting for the attempts still under
    // way with it. Once: a second refusal in a row is an ordinary failure.
    KYN_LOG(2, "票据被拒，重新建立session");
    reInitSession();
    return;
  }
  removeSession(session.get());
  runNextSession();
}

// ---- traffic ----

void KynSessionMgr::kynSessionStalled(KynSession& session) {
  // Followers and sessions no longer listed trigger nothing. A stalled attempt stays listed and
  // running, so its own result still counts.
  if (session.isRedirect()) return;
  auto self = shared_from_this();
  auto held = session.shared_from_this();
  if (std::find(sessions_.begin(), sessions_.end(), held) == sessions_.end()) return;
  KYN_LOG(0, "session {} heard only packets that do not open: next candidates", modelText(session.ipModel()));
  strategy()->release(session.ipModel());
  runNextSession();
}

void KynSessionMgr::kynSessionKynData(KynSession&, const std::shared_ptr<KynData>& data) {
  KynSessionMonitor::instance()->notifyActive();
  // Unit data goes to the TLV path. Other data is first offered to the heartbeat manager and
  // reaches the request layer only if that does not take it.
  if (data->type() == KynData::kTypeUnit) {
    requestLayer()->NotifyTLV(data);
    return;
  }
  if (HeartBeatMgr::instance()->processHeartbeatResp(data)) return;
  requestLayer()->Notify(data);
}

void KynSessionMgr::kynSessionSendResult(KynSession& session, int32_t state, int32_t length, int64_t tag) {
  auto self = shared_from_this();
  // A retired session's own packets were dropped on purpose: they go out again on its follower.
  if (state == 3 && session.ipModel()->protocol() != 0 && session.isOk() && !session.isRetired()) reInitSession();
  requestLayer()->NotifySendResultState(state, length, tag);
}

void KynSessionMgr::kynSessionEvent(KynSession& session, int32_t event, int32_t code, const std::string& msg) {
  auto self = shared_from_this();
  KYN_LOG(0, "kynSession({}) Event:{} Code:{} Msg:{}", modelText(session.ipModel()), event, code, msg);
  if (event != KynSession::kEventDisconnect) return;
  KYN_LOG(0, "recv disconnect event");
  log_->traceStr("recv disconnect event");
  // The drop is ignored if another listed session, not containing this one, is open with equal or
  // higher priority. Example: a TCP session (10) drops while an HTTP session (5) is open; since 5
  // < 10, the drop is not ignored.
  for (const auto& other : sessions_) {
    if (other->isContainOfSession(&session)) continue;
    if (other->priority() >= session.priority() && other->isOk()) {
      KYN_LOG(2, "忽略该链接事件，当前存在更高级可用(进行中)的session:{}", modelText(other->ipModel()));
      return;
    }
  }
  // If the reporting session still reads as open, nothing is reset.
  if (session.isOk()) {
    KYN_LOG(2, "不需要重置session");
  } else {
    KYN_LOG(2, "需要重置session");
    reInitSession();
  }
}

// ---- clearing ----

void KynSessionMgr::clearSession() {
  KYN_LOG(2, "清除所有session");
  cancelRetry();
  setState(kStateNone);
  // The list is copied and emptied before canceling, so callbacks fired by a cancel see no
  // sessions.
  const auto sessions = sessions_;
  sessions_.clear();
  for (const auto& session : sessions) session->cancel();
  cancelRetiredSessions();
  strategy()->reset();
}

void KynSessionMgr::reInitSession() {
  clearSession();
  KYN_LOG(2, "[Reset & Init] 重置，并重新尝试建立session");
  runSession();
}

void KynSessionMgr::reachabilityChanged() {
  const int32_t status = reach_->currentReachabilityStatus();
  strategy()->notifyAPNChange(static_cast<uint32_t>(status));
  KynSessionMonitor::instance()->notifyActive();
  KYN_LOG(2, "@reach:Reachablity changed:{}", status);
  // Any network change restarts the back-off at its first delay. Both branches advance
  // gReachCount; a reachable network restarts the race, and an unreachable one only clears it.
  failedRounds_ = 0;
  if (status == KynReachability::kReachableViaWiFi || status == KynReachability::kReachableViaWWAN) {
    const int32_t count = ++gReachCount;
    if (status == KynReachability::kReachableViaWiFi) {
      KYN_LOG(2, "@reach:Reachable WiFi, count:{}", count);
      log_->traceFormat("apn:WiFi, count:{}", count);
    } else {
      KYN_LOG(2, "@reach:Reachable WWAN, count:{}", count);
      log_->traceFormat("apn:WWAN, count:{}", count);
    }
    reInitSession();
    postNetReachableNotification(true);
  } else {
    const int32_t count = ++gReachCount;
    KYN_LOG(2, "@reach:Access Not Available, count:{}", count);
    log_->traceFormat("apn:NotReachable, count:{}", count);
    clearSession();
    postNetReachableNotification(false);
  }
}
