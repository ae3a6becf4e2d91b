#pragma once
// Gives one upload request a working connection: walks the IP manager's candidate addresses, one
// session per address, until one hand-shakes; follows a redirect to an allowed address; decides
// after each failed session whether to try the next address, wait (no route) or stop; sends on
// the usable session; re-opens on network changes. Lives on the request's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "upload/KSUploadModule2/Session/UploadSession.h"

namespace platform {
class Reachability;
class Timer;
}  // namespace platform

class UploadSessionMgr;

class UpSessionMgrDelegate {
 public:
  virtual ~UpSessionMgrDelegate() = default;
  virtual void sessionMgrNotifyIpFind(UploadSessionMgr& mgr, UploadSession* session, bool hasModel,
                                      const std::string& log) = 0;
  virtual void sessionMgrNotifySuccess(UploadSessionMgr& mgr, UploadSession* session, const std::string& log) = 0;
  // `ret` absent: the manager found no usable session at all (no info).
  virtual void sessionMgrNotifyFail(UploadSessionMgr& mgr, UploadSession* session, std::optional<int32_t> ret,
                                    const std::string& msg, const std::string& log) = 0;
  virtual void sessionMgrNotifyData(UploadSessionMgr& mgr, UploadSession* session, const platform::Data& data) = 0;
  virtual void sessionMgrNotifySendResultState(UploadSessionMgr& mgr, UploadSession* session, int32_t state,
                                               int64_t length, const std::string& log) = 0;
  virtual void sessionMgrNotifyProgress(UploadSessionMgr& mgr, UploadSession* session, int64_t writeNum,
                                        int64_t totalNum) = 0;
  virtual void sessionMgrNotifyApnChanged(UploadSessionMgr& mgr, UploadSession* session, int32_t apnState,
                                          int32_t apn) = 0;
};

class UploadSessionMgr : public UpSessionDelegate {
 public:
  UploadSessionMgr();
  ~UploadSessionMgr() override;

  void start() { runSession(); }
  void clear() { clearSession(); }
  void reset() { reInitSession(); }
  bool send(const platform::Data& data, int64_t tag);
  bool sendRaw(platform::ByteView data, int64_t tag);
  void updateSessionStatus();
  bool sessionCanSend() const;
  std::shared_ptr<UploadSession> currentSession() const;
  std::shared_ptr<UploadSession> originalSession() const;
  // 0 not reachable, 1 Wi-Fi, 2 mobile.
  int32_t netType() const;
  int monitorInputStreamStatus() const;
  void runNextSessionExternal();

  KSUploadTraceString& log() { return log_; }
  void setExtMap(UploadSessionExt ext) { extMap_ = ext; }
  const UploadSessionExt& extMap() const { return extMap_; }
  void setDelegate(UpSessionMgrDelegate* delegate) { delegate_ = delegate; }
  const std::vector<std::shared_ptr<UploadSession>>& sessions() const { return sessions_; }
  int32_t state() const { return state_; }
  int32_t retryCount() const { return retryCount_; }
  int32_t retryMaxCount() const { return retryMaxCount_; }
  bool isWaiting() const;

  // Session callbacks.
  void upSessionResult(UploadSession& session, int32_t result, const std::optional<UpSessionInfo>& info,
                       const std::string& msg) override;
  void upSessionData(UploadSession& session, const platform::Data& data) override;
  void upSessionSendResult(UploadSession& session, int32_t result, int64_t length, int64_t tag) override;
  void upSessionWriteNum(UploadSession& session, int64_t writeNum, int64_t totalNum) override;
  void upSessionEvent(UploadSession& session, int32_t event, int32_t result, int32_t code,
                      const std::string& msg) override;

 private:
  void runSession();
  void runNextSession();
  void clearSession();
  void reInitSession();
  void processSessionSuccess(UploadSession& session, const std::optional<UpSessionInfo>& info);
  void processSessionError(UploadSession& session, int32_t result, const std::string& msg);
  void processRedirectSession(UploadSession& session, const UpSessionInfo& info);
  bool shouldRunNextSession(int32_t result);
  void performWaitingTimer();
  void waitingTimeout();
  void stopWaitingTimer();
  void checkSession();
  bool hasValidSession() const;
  // Cancels the session (and its redirect session) and lets it go once the current callback ended.
  void retire(const std::shared_ptr<UploadSession>& session);
  std::shared_ptr<UploadSession> find(UploadSession& session) const;
  void reachabilityChanged();
  void notifyApnState(int32_t state, int32_t apn);
  void clearLog() { log_.setTrace(""); }

  std::vector<std::shared_ptr<UploadSession>> sessions_;
  // Cancelled sessions, released at the next pass of the loop (never inside their own callback).
  std::vector<std::shared_ptr<UploadSession>> removeSessions_;
  bool releasePosted_ = false;
  int32_t state_ = 0;
  KSUploadTraceString log_;
  UploadSessionExt extMap_;
  std::shared_ptr<platform::Reachability> reachability_;
  platform::NotificationCenter::ObserverToken reachToken_;
  UpSessionMgrDelegate* delegate_ = nullptr;  // the request; not owned
  int32_t retryCount_ = 0;
  int32_t retryMaxCount_ = 1;
  std::shared_ptr<platform::Timer> waitingTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
