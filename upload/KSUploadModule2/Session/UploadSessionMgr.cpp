/*
 * Runs the candidate-address loop for one upload request. `sessions_` holds original sessions,
 * newest first, and each one may own one redirect session. A failure flows through
 * `processSessionError` or `upSessionEvent`, then `shouldRunNextSession`, and then either
 * `runNextSession`, a waiting timer, or nothing. Removed sessions go through `retire`, which
 * cancels them at once but releases them only on a later run-loop pass, because the manager is
 * usually inside that session's own callback. Any delegate call may destroy the manager, so each
 * one is followed by a check of the weak `alive_` guard before members are touched again.
 */
#include "upload/KSUploadModule2/Session/UploadSessionMgr.h"

#include <algorithm>

#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"
#include "upload/KSUploadModule2/Util/KSUploadLog.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

// The observer captures `this` together with a weak copy of `alive_`. A notification that arrives
// after `alive_` has been destroyed therefore does nothing.
UploadSessionMgr::UploadSessionMgr() {
  reachability_ = platform::Reachability::reachabilityForInternetConnection();
  std::weak_ptr<bool> alive = alive_;
  reachToken_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      platform::Reachability::kChangedNotification,
      platform::Value(std::static_pointer_cast<platform::ValueObject>(reachability_)),
      [this, alive](const platform::Notification&) {
        if (alive.lock()) reachabilityChanged();
      });
  reachability_->startNotifier();
}

// `delegate_` is cleared before the sessions are cancelled. Any callback reached during
// cancellation then finds no request to report to.
UploadSessionMgr::~UploadSessionMgr() {
  *alive_ = false;
  reachToken_.reset();
  if (reachability_) reachability_->stopNotifier();
  delegate_ = nullptr;
  stopWaitingTimer();
  for (auto& s : sessions_) {
    if (s->redirectSession()) s->redirectSession()->cancel();
    s->cancel();
  }
  sessions_.clear();
  removeSessions_.clear();
}

// Any status other than Wi-Fi or WWAN, including not reachable, maps to 0.
int32_t UploadSessionMgr::netType() const {
  switch (reachability_->currentReachabilityStatus()) {
    case platform::Reachability::Status::ReachableViaWiFi: return 1;
    case platform::Reachability::Status::ReachableViaWWAN: return 2;
    default: return 0;
  }
}

// True while a no-route waiting timer is pending. `shouldRunNextSession` returned false in that
// case, and `waitingTimeout` will resume the loop.
bool UploadSessionMgr::isWaiting() const { return waitingTimer_ && waitingTimer_->isValid(); }

// Does nothing if any session exists, so a second start cannot run two address loops. `state_` 1
// marks the loop as running.
void UploadSessionMgr::runSession() {
  log_.traceFormatNT("run sessions:%zu", sessions_.size());
  if (!sessions_.empty()) {
    ksupLog(3, "已经有seesion在跑了");
    return;
  }
  KSUpIpMgr::instance().load();
  state_ = 1;
  runNextSession();
}

// When the IP list is exhausted and `retryCount_` < `retryMaxCount_`, the list is reset once and
// read again. With the default max of 1, the first exhaustion resets the list and sets the count
// to 1. The next exhaustion ends the loop and reports `hasModel` false.
void UploadSessionMgr::runNextSession() {
  auto model = KSUpIpMgr::instance().getIp();
  if (!model && retryCount_ < retryMaxCount_) {
    ksupLog(2, "ipModel is nil retryCount:%d maxCount:%d", retryCount_, retryMaxCount_);
    KSUpIpMgr::instance().reset();
    model = KSUpIpMgr::instance().getIp();
    ++retryCount_;
  }
  if (!model) {
    ksupLog(2, "ip策略尝试完毕了...");
    log_.traceStr("ip try finish no ip return");
    // Clearing also resets the retry counters and the IP list, so a later `runSession` starts from
    // the first address.
    clearSession();
    std::string trace = log_.trace();
    clearLog();
    state_ = 0;
    if (delegate_) delegate_->sessionMgrNotifyIpFind(*this, nullptr, false, trace);
    return;
  }
  log_.traceFormat("try models:%s", model->description().c_str());
  // The trace is taken before `clearLog`, so the delegate receives everything logged up to this
  // attempt.
  std::string trace = log_.trace();
  clearLog();
  std::weak_ptr<bool> alive = alive_;
  if (delegate_) delegate_->sessionMgrNotifyIpFind(*this, nullptr, true, trace);
  if (!alive.lock()) return;
  auto session = UploadSession::create(*model, this, extMap_);
  // Inserted at the front, so `originalSession` and `monitorInputStreamStatus` see the newest
  // attempt.
  sessions_.insert(sessions_.begin(), session);
  session->run();
}

// Turns the raw reference from a callback into an owning pointer, looking one level into each
// redirect. Callers hold the result so the session outlives its removal from `sessions_` during
// the call.
std::shared_ptr<UploadSession> UploadSessionMgr::find(UploadSession& session) const {
  for (const auto& s : sessions_) {
    if (s.get() == &session) return s;
    if (s->redirectSession().get() == &session) return s->redirectSession();
  }
  return nullptr;
}

// Cancels the session now and parks it in `removeSessions_`. `releasePosted_` keeps one posted
// task per batch, and that task releases everything parked before it runs.
void UploadSessionMgr::retire(const std::shared_ptr<UploadSession>& session) {
  if (!session) return;
  session->cancel();
  removeSessions_.push_back(session);
  if (releasePosted_) return;
  releasePosted_ = true;
  std::weak_ptr<bool> alive = alive_;
  platform::RunLoop::current()->post([this, alive] {
    if (!alive.lock()) return;
    releasePosted_ = false;
    removeSessions_.clear();
  });
}

void UploadSessionMgr::upSessionResult(UploadSession& session, int32_t result, const std::optional<UpSessionInfo>& info,
                                       const std::string& msg) {
  if (result == kUpResultSuccess) {
    processSessionSuccess(session, info);
  } else {
    processSessionError(session, result, msg);
  }
}

// `keep` holds the session alive across the delegate calls below.
void UploadSessionMgr::processSessionSuccess(UploadSession& session, const std::optional<UpSessionInfo>& info) {
  auto keep = find(session);
  KSUpIpInfo& model = session.ipModel();
  model.ipValue = model.ipType | 0x300;
  const std::string domainIp = info && info->domainIp ? *info->domainIp : std::string();
  KSUpIpMgr::instance().update(model, 2, domainIp);
  // The IP manager is updated first with the model as hand-shaken. Only afterwards is an empty ip
  // filled from the resolved domain ip.
  if (model.ip.empty()) model.ip = domainIp;
  ksupLog(2, model.protocol == 0 ? "[R:%d]session run sucess, TCP 创建成功, model:%s"
                                 : "[R:%d]session run sucess, HTTP 创建成功, model:%s",
          session.isRedirect() ? 1 : 0, model.description().c_str());
  state_ = 2;
  log_.traceFormat("[R:%d]session success %s", session.isRedirect() ? 1 : 0, session.log().trace().c_str());
  // The redirect is started before success is reported, so the request already sees the redirect
  // attached to the session.
  if (info) processRedirectSession(session, *info);
  std::string trace = log_.trace();
  clearLog();
  if (delegate_) delegate_->sessionMgrNotifySuccess(*this, &session, trace);
}

void UploadSessionMgr::processRedirectSession(UploadSession& session, const UpSessionInfo& info) {
  if (!info.redirectIpInfo) return;
  const KSUpIpInfo& target = *info.redirectIpInfo;
  // A redirect is followed only to an address of our own upload lists: the handshake reply is
  // outside input and must not send the user's files to any host it names.
  if (!KSUpIpMgr::instance().isAllowedRedirect(target.ip)) {
    ksupLog(0, "redirect refused:%s", target.ip.c_str());
    log_.traceFormat("redirect refused:%s", target.ip.c_str());
    return;
  }
  ksupLog(2, "将重定向至:%s", target.description().c_str());
  // A session owns at most one redirect, so any earlier one is retired first.
  if (session.redirectSession()) retire(session.redirectSession());
  auto redirect = UploadSession::create(target, this, extMap_);
  redirect->setIsRedirect(true);
  session.setRedirectSession(redirect);
  redirect->run();
}

// A failing redirect only detaches itself and gives status 1 back to its original. No delegate
// call is made and no next address is tried. A failing original is removed together with its
// redirect, then reported, and may lead to the next address.
void UploadSessionMgr::processSessionError(UploadSession& session, int32_t result, const std::string& msg) {
  const int r = session.isRedirect() ? 1 : 0;
  log_.traceFormat("[R:%d]session fail%s", r, session.log().trace().c_str());
  ksupLog(2, "[R:%d]session fail ret:%d msg:%s", r, result, msg.c_str());
  if (session.isRedirect()) {
    for (auto& s : sessions_) {
      if (s->redirectSession().get() == &session) {
        retire(s->redirectSession());
        s->setRedirectSession(nullptr);
        s->setStatus(1);
        break;
      }
    }
    return;
  }
  auto keep = find(session);
  if (keep) {
    if (keep->redirectSession()) retire(keep->redirectSession());
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), keep), sessions_.end());
    retire(keep);
  } else {
    // The session is no longer in `sessions_`, for example after a clear, so it is only cancelled.
    session.cancel();
  }
  std::string trace = log_.trace();
  clearLog();
  std::weak_ptr<bool> alive = alive_;
  if (delegate_) delegate_->sessionMgrNotifyFail(*this, nullptr, result, msg, trace);
  if (!alive.lock()) return;
  if (shouldRunNextSession(result)) runNextSession();
}

// Stops any pending wait first. Example: `kUpResultHostNotReach` on a reachable network with a
// positive no-route timeout sets the retry budget, starts the timer and returns false.
// `waitingTimeout` later retires the current sessions and tries the next address.
// `kUpResultSocketError` allows one list reset. Results not listed, such as handshake failures,
// always move on.
bool UploadSessionMgr::shouldRunNextSession(int32_t result) {
  stopWaitingTimer();
  const bool reachable = netType() != 0;
  switch (result) {
    case kUpResultSocketReset:
    case kUpResultOverflow:
    case kUpResultUnderflow:
    case kUpResultSendError:
      return true;
    case kUpResultConnectTimeout:
      return reachable;
    case kUpResultSocketError:
      if (!reachable) return false;
      retryMaxCount_ = 1;
      return true;
    case kUpResultHostNotReach:
    case kUpResultNoMemory:
      if (!reachable) return false;
      retryMaxCount_ = KSUploadUtil::noRouteToHostIPRetryCount();
      // Zeroing the count grants a fresh reset budget each time this branch runs.
      if (KSUploadUtil::noRouteToHostAlwaysRetry()) retryCount_ = 0;
      if (KSUploadUtil::noRouteToHostTimeoutSeconds() > 0) {
        performWaitingTimer();
        return false;
      }
      return true;
    default:
      return true;
  }
}

void UploadSessionMgr::performWaitingTimer() {
  ksupLog(2, "performWaitingTimer");
  log_.traceStr("performwaitingTimer");
  stopWaitingTimer();
  std::weak_ptr<bool> alive = alive_;
  waitingTimer_ = platform::Timer::scheduledSeconds(KSUploadUtil::noRouteToHostTimeoutSeconds(), false,
                                                    [this, alive] {
                                                      if (alive.lock()) waitingTimeout();
                                                    });
}

void UploadSessionMgr::waitingTimeout() {
  ksupLog(2, "waitingTimeout");
  stopWaitingTimer();
  runNextSessionExternal();
}

void UploadSessionMgr::stopWaitingTimer() {
  if (waitingTimer_) waitingTimer_->invalidate();
  waitingTimer_.reset();
}

// `sessions_` is emptied before retiring, so callbacks raised by the cancellations find no session
// in the list.
void UploadSessionMgr::runNextSessionExternal() {
  auto list = std::move(sessions_);
  sessions_.clear();
  for (auto& s : list) {
    if (s->redirectSession()) retire(s->redirectSession());
    retire(s);
  }
  runNextSession();
}

void UploadSessionMgr::clearSession() {
  ksupLog(3, "清除所有session");
  state_ = 0;
  retryCount_ = 0;
  retryMaxCount_ = 1;
  stopWaitingTimer();
  auto list = std::move(sessions_);
  sessions_.clear();
  for (auto& s : list) {
    if (s->redirectSession()) retire(s->redirectSession());
    retire(s);
  }
  KSUpIpMgr::instance().reset();
}

// `clearSession` empties `sessions_`, so the early return in `runSession` does not fire.
void UploadSessionMgr::reInitSession() {
  ksupLog(2, "[Reset & Init] 重置，并重新尝试建立session");
  clearSession();
  runSession();
}

// `find` holds the session alive while it is removed. When a redirect drops, every original is
// retired, because the pair is no longer usable. When an original drops, only it and its redirect
// go. In both cases `result` decides whether to try the next address.
void UploadSessionMgr::upSessionEvent(UploadSession& session, int32_t event, int32_t result, int32_t code,
                                      const std::string& msg) {
  if (event != 0) return;
  auto keep = find(session);
  const int r = session.isRedirect() ? 1 : 0;
  const int rs = session.redirectSession() ? session.redirectSession()->state() : -1;
  ksupLog(2, "[R:%d]session recv disconnect event s:%d rs:%d stream:%d active:%d", r, session.state(), rs,
          session.inputStreamStatus(), session.isActive() ? 1 : 0);
  log_.traceFormat("[R:%d]session recv disconnect event s:%d rs:%d", r, session.state(), rs);
  (void)code;
  if (!session.isActive()) return;
  ksupLog(2, "event happen and ready to remove isOk:%d", session.isOk() ? 1 : 0);
  std::string trace = log_.trace();
  clearLog();
  std::weak_ptr<bool> alive = alive_;
  if (delegate_) delegate_->sessionMgrNotifyFail(*this, &session, 0, msg, trace);
  if (!alive.lock()) return;
  session.cancel();
  if (session.isRedirect()) {
    auto list = std::move(sessions_);
    sessions_.clear();
    for (auto& s : list) retire(s);
  } else {
    if (session.redirectSession()) retire(session.redirectSession());
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                   [&](const std::shared_ptr<UploadSession>& s) { return s.get() == &session; }),
                    sessions_.end());
    retire(keep);
  }
  if (shouldRunNextSession(result)) runNextSession();
}

void UploadSessionMgr::upSessionData(UploadSession& session, const platform::Data& data) {
  if (delegate_) delegate_->sessionMgrNotifyData(*this, &session, data);
}

void UploadSessionMgr::upSessionSendResult(UploadSession& session, int32_t result, int64_t length, int64_t tag) {
  (void)tag;
  std::string trace = log_.trace();
  clearLog();
  if (delegate_) delegate_->sessionMgrNotifySendResultState(*this, &session, result, length, trace);
}

void UploadSessionMgr::upSessionWriteNum(UploadSession& session, int64_t writeNum, int64_t totalNum) {
  if (delegate_) delegate_->sessionMgrNotifyProgress(*this, &session, writeNum, totalNum);
}

// Works on a copy because a session's `send` can call back into the manager and change
// `sessions_`. Sessions are tried newest first. If none accepts, `checkSession` restarts or
// rebuilds the loop.
bool UploadSessionMgr::send(const platform::Data& data, int64_t tag) {
  auto list = sessions_;
  for (auto& s : list) {
    if (s->isOk() && s->send(data, tag)) return true;
  }
  ksupLog(0, "no avai session!!!");
  checkSession();
  return false;
}

bool UploadSessionMgr::sendRaw(platform::ByteView data, int64_t tag) {
  auto list = sessions_;
  for (auto& s : list) {
    if (s->isOk() && s->sendRaw(data, tag)) return true;
  }
  ksupLog(0, "no avai session!!!");
  checkSession();
  return false;
}

// Exactly one of the pair ends with status 1. The redirect is chosen only if it reached Success
// and is flagged as a redirect; otherwise the original is chosen.
void UploadSessionMgr::updateSessionStatus() {
  auto original = originalSession();
  if (!original) return;
  auto redirect = original->redirectSession();
  const bool redirectOk = redirect && redirect->currentOk() && redirect->isRedirect();
  if (redirectOk) {
    original->setStatus(0);
    redirect->setStatus(1);
  } else {
    original->setStatus(1);
    if (redirect) redirect->setStatus(0);
  }
  ksupLog(3, "updateSessionStatus redirectOk:%d redirect:%d", redirectOk ? 1 : 0, redirect ? 1 : 0);
}

// Logs every session's state and returns true if any of them is ok.
bool UploadSessionMgr::sessionCanSend() const {
  bool ok = false;
  for (const auto& s : sessions_) {
    ksupLog(3, "sessionCanSend state:%s and redirect state:%s", UploadSession::descState(s->state()).c_str(),
            s->redirectSession() ? UploadSession::descState(s->redirectSession()->state()).c_str() : "");
    if (s->isOk()) ok = true;
  }
  return ok;
}

namespace {
// Returns the deepest session in the redirect chain that reached Success. Example: if the original
// succeeded and its redirect is still connecting, the original is returned; once the redirect
// succeeds, the redirect is returned.
std::shared_ptr<UploadSession> sessionMgrAvailable(const std::shared_ptr<UploadSession>& session) {
  if (!session) return nullptr;
  if (auto deeper = sessionMgrAvailable(session->redirectSession())) return deeper;
  return session->currentOk() ? session : nullptr;
}
}  // namespace

// Only the first ok original is examined. If its chain yields nothing, later originals are not
// tried.
std::shared_ptr<UploadSession> UploadSessionMgr::currentSession() const {
  for (const auto& s : sessions_) {
    if (s->isOk()) return sessionMgrAvailable(s);
  }
  return nullptr;
}

std::shared_ptr<UploadSession> UploadSessionMgr::originalSession() const {
  return sessions_.empty() ? nullptr : sessions_.front();
}

// -1 means there is no session.
int UploadSessionMgr::monitorInputStreamStatus() const {
  return sessions_.empty() ? -1 : sessions_.front()->inputStreamStatus();
}

bool UploadSessionMgr::hasValidSession() const {
  return std::any_of(sessions_.begin(), sessions_.end(), [](const auto& s) { return !s->isError(); });
}

// When sessions exist but all are in error, the failure is reported with no result code and
// everything is rebuilt. With no sessions, the loop simply starts.
void UploadSessionMgr::checkSession() {
  ksupLog(2, "checkSession");
  if (!sessions_.empty()) {
    if (hasValidSession()) return;
    ksupLog(2, "hasValidSession...");
    std::weak_ptr<bool> alive = alive_;
    clearLog();
    if (delegate_) delegate_->sessionMgrNotifyFail(*this, nullptr, std::nullopt, "", "");
    if (!alive.lock()) return;
    reInitSession();
  } else {
    ksupLog(2, "session count is 0...");
    runSession();
  }
}

// Losing the network clears without retrying. Gaining Wi-Fi or mobile restarts the loop from the
// first address.
void UploadSessionMgr::reachabilityChanged() {
  ksupLog(2, "reachabilityChanged Thread:%d", platform::RunLoop::isMainThread() ? 0 : 1);
  switch (netType()) {
    case 0:
      ksupLog(2, "@reach:Access Not Available, count:%zu", sessions_.size());
      notifyApnState(-2, 1);
      clearSession();
      break;
    case 1:
      ksupLog(2, "@reach:Reachable WiFi, count:%zu", sessions_.size());
      notifyApnState(1, 3);
      reInitSession();
      break;
    case 2:
      ksupLog(2, "@reach:Reachable WWAN, count:%zu", sessions_.size());
      notifyApnState(1, 2);
      reInitSession();
      break;
    default:
      break;
  }
}

void UploadSessionMgr::notifyApnState(int32_t state, int32_t apn) {
  clearLog();
  if (delegate_) delegate_->sessionMgrNotifyApnChanged(*this, nullptr, state, apn);
}
