#pragma once
// Request: one exchange of the long connection. It takes a sequence number, waits until the
// account's tickets and a usable session are there, packs the upstream packet under its encryption
// mode, hands it to the session manager and then waits for the send result, the reply or its
// time-out. Every step after start() runs on the request thread ("RequestThread"); every outcome
// is delivered on the queue that was current when the request was created (the main queue, or the
// global queue for requests made on any other thread).
//
// Subclasses fill busiData in buildBusiData(), call the base onReceivedData() first and act only
// when it answers NO, and turn reportSuccess/reportError/reportTimeout into their own callbacks
// before calling the base versions, which finish the request.
//
// A request's outcome is decided once. The first failure, time-out, final answer, cancel or finish
// decides it (isDecided), whichever thread or event comes first; from then on nothing sends,
// retries, restarts or answers it: every step and session event looks at the decision first.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "Brio/uvo/UniAttribute.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class DispatchQueue;
class RunLoop;
class Timer;
}  // namespace platform

class KSTraceString_;
class KynData;
class KynLoginKeys;
class KynPacketWrapper;
class RequestDataPacker;

class Request : public std::enable_shared_from_this<Request> {
 public:
  // Outcome codes of the service ("sdkcode").
  enum Code : int32_t {
    kNoNetwork = -602,
    kNeedRelogin = -603,
    kEmptyReply = -604,
    kSendFailed = -605,
    kLoggingOut = -607,
    kNoSession = -631,
    kServerRefused = -804,
    kDisconnected = -808,
    kServerBusy = -810,
  };
  enum Enc : uint8_t { kEncNone = 0, kEncB2 = 1, kEncZeroKey = 2, kEncST = 3 };
  static constexpr uint32_t kFlagCanRecvTLV = 0x10;
  static constexpr uint32_t kFlagUsePacker = 0x20;
  static constexpr const char* kDataUpdateNotification = "KYNKVODataUpdateMsgNotify";
  static constexpr const char* kNeedReloginNotification = "KynNeedRelogin";

  struct ErrorInfo {
    int32_t kynCode = 0;
    int32_t bizCode = 0;
    int32_t sdkCode = 0;
    std::string kynDesc;
    std::string bizDesc;
  };

  Request();
  virtual ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // ---- class operations ----
  // The next sequence number of the process; thread-safe. The number binds an answer to its
  // question (requests, handshakes and heartbeats alike), so it does not repeat across runs: each
  // process starts at a random point of the positive 31-bit range and counts up from there
  // (after the largest comes 1; 0, "no number", is never handed out).
  static int32_t generateSeqNo();
  // "unknow", "3G", "wifi" or "2G" for the reachability status.
  static std::string getNetworkType();
  // The request thread's run loop; creates the thread on first use (exclusively).
  static std::shared_ptr<platform::RunLoop> threadForRequest();
  // Runs the task on the request thread without waiting.
  static void performOnRequestThread(std::function<void()> task);
  // Forgets the request thread (the next threadForRequest creates a new one). The thread given up
  // ends once its current task returns; its successor runs nothing before that, and then first
  // closes the long connection's sessions (served by the given-up loop) and opens them again on
  // its own loop. A thread that has not started yet (it waits for the one it replaces to return)
  // is not given up: nothing it was given has run, and it keeps what was posted to it. Answers
  // whether a thread was given up.
  static bool releaseCurrentThread();
  // Stops and joins the request thread; for tests and shutdown.
  static void resetForTesting();
  // Sets the process-wide packer switch (tests).
  static void setUsePacker(bool on);
  // Renews the A2 ticket of an account (installed by the login bridge); the renewed ticket is
  // announced by the data-update notification.
  using A2Renewer = std::function<void(uint64_t uin)>;
  static void setA2Renewer(A2Renewer renewer);
  static bool usePacker();
  // One statistics item of a failed request thread ("kyn.internal.threadexception", -100, the
  // reason as detail), and of a request thread that stopped running code (-101).
  static void reportThreadExceptionLog(const std::optional<std::string>& reason);
  static void reportThreadException();

  // ---- lifecycle ----
  void start();
  // Schedules cancelRequestInThread on the request thread.
  virtual void cancelRequest();
  // The request manager's cancel: the first call cancels (cancelRequest), later ones do nothing.
  void cancelOnce();
  virtual void cancelRequestInThread();
  bool networkAvailable() const;

  // ---- hooks ----
  virtual void buildBusiData() {}
  virtual bool readyForRun();
  // YES when the base consumed the reply.
  virtual bool onReceivedData(const std::shared_ptr<KynData>& data);
  virtual bool onReceivedTLV(const std::shared_ptr<KynData>& data);
  // The request fails with the code, unless its outcome was decided already (then nothing
  // happens): the decision is taken here, and didFail reports it.
  void onRequestFail(int32_t code);
  virtual void onRequestTimeout();
  virtual void reportSuccess(const platform::Value& result);
  virtual void reportError(const platform::Value& errorDict);
  virtual void reportTimeout();
  virtual void reportStatus(int32_t /*status*/) {}
  virtual bool retryRequest(const platform::Value& /*info*/) { return false; }

  // ---- streamed replies ----
  // The head packet of a streamed reply opened for this request (`opened` is the request's wrapper
  // as that opening left it): the units of that stream, and only those, open under it, in its mode
  // and under its key. A later reply taken for the request replaces it.
  void acceptStream(uint64_t streamId, const KynPacketWrapper& opened);
  // A whole reply was taken for the request: no stream is open.
  void closeStream();
  // The wrapper the units of the stream open under; none when the stream is not the one whose
  // head this request took (units before any head, or after a head that was dropped).
  std::shared_ptr<KynPacketWrapper> streamWrapper(uint64_t streamId) const;

  // ---- session events (request thread) ----
  void Notify(int32_t state, int32_t length, int64_t tag);
  virtual void NotifyDisconnect();
  virtual void NotifyOpenSessionError();
  // The request thread failed or was given up: heard on the thread that noticed it, while the
  // given-up thread may still be inside a task of this request. The -808 is decided here (nothing
  // acts on the request after it) and reported on the delivery queue, never written into the
  // request from the noticing thread.
  virtual void NotifyThreadException();
  void updateRequestTimer();

  // ---- steps (public for the manager and tests) ----
  void main();
  void initKVOData();
  // The same from keys already read.
  void initKVOData(const KynLoginKeys& keys);
  void enableKVO(bool enable);
  void updateKVOData();
  virtual void executeRequest();
  void sendWithData();
  void sendWithPacker();
  std::optional<platform::Data> buildRequestPacket();
  void initPackerData();
  void updateUsePacker();
  void finishRequest();
  void markAsFinished();
  void startTimer();
  void stopTimer();
  // Fails with -603 and posts the relogin event, unless the request failed with -603 already.
  void reLogin();
  // Fails with -603 (the account must log in again) without posting the relogin event. Once: the
  // refusal of a ticket reaches a request both through its own reply and through the others'.
  // Answers whether it failed the request now.
  bool failNeedingRelogin();
  static void postReloginEvent();
  void renewalA2(uint64_t uin);
  // The error dictionary of the outcome code with the request's other codes.
  platform::Value makeErrorDict(int32_t sdkCode) const;

  // ---- fields ----
  bool inProgress() const { return inProgress_; }
  bool isFinished() const { return finished_; }
  bool isDecided() const { return decided_; }
  bool isExecuting() const { return inProgress_; }
  bool isCancelled() const { return cancelled_; }
  bool isConcurrent() const { return true; }
  int32_t seqNo() const { return seqNo_; }
  int32_t timeout() const { return timeout_; }
  void setTimeout(int32_t v) { timeout_ = v; }
  int32_t retryCount() const { return retryCount_; }
  void setRetryCount(int32_t v) { retryCount_ = v; }
  const std::string& command() const { return command_; }
  void setCommand(std::string v) { command_ = std::move(v); }
  uint8_t enc() const { return enc_; }
  // The mode of the packet, and the only mode a reply to it is taken in.
  void setEnc(uint8_t v);
  bool requireLogin() const { return requireLogin_; }
  void setRequireLogin(bool v) { requireLogin_ = v; }
  bool requireConnection() const { return requireConnection_; }
  void setRequireConnection(bool v) { requireConnection_ = v; }
  bool waitResponse() const { return waitResponse_; }
  void setWaitResponse(bool v) { waitResponse_ = v; }
  uint32_t flag() const { return flag_; }
  void setFlag(uint32_t v) { flag_ = v; }
  bool canRecvTLV() const { return canRecvTLV_; }
  void setCanRecvTLV(bool v);
  bool isTlvMode() const { return isTlvMode_; }
  void setIsTlvMode(bool v) { isTlvMode_ = v; }
  uint64_t uin() const { return uin_; }
  void setUin(uint64_t v) { uin_ = v; }
  int32_t busiBufUpFlag() const { return busiBufUpFlag_; }
  void setBusiBufUpFlag(int32_t v) { busiBufUpFlag_ = v; }
  int32_t busiBufDownFlag() const { return busiBufDownFlag_; }
  void setBusiBufDownFlag(int32_t v) { busiBufDownFlag_ = v; }
  const std::optional<platform::Data>& busiData() const { return busiData_; }
  void setBusiData(std::optional<platform::Data> v) { busiData_ = std::move(v); }
  const std::optional<platform::Data>& returnBusiData() const { return returnBusiData_; }
  const std::optional<platform::Data>& requestData() const { return requestData_; }
  const ErrorInfo& errorInfo() const { return errorInfo_; }
  ErrorInfo& mutableErrorInfo() { return errorInfo_; }
  bool executed() const { return executed_; }
  bool sendSuccess() const { return sendSuccess_; }
  bool isDelayReq() const { return isDelayReq_; }
  const std::shared_ptr<platform::DispatchQueue>& fromQueue() const { return fromQueue_; }
  const std::shared_ptr<KynPacketWrapper>& wrapper() const { return wrapper_; }
  const std::shared_ptr<RequestDataPacker>& packer() const { return packer_; }
  const std::shared_ptr<KSTraceString_>& traceString() const { return traceString_; }
  HXP_PROTOCAL::HxpDownstream* hxpDownStream() const { return hxpDownStream_.get(); }
  void setHxpDownStream(std::unique_ptr<HXP_PROTOCAL::HxpDownstream> v) { hxpDownStream_ = std::move(v); }
  const std::optional<HXP_PROTOCAL::RetryInfo>& retryInfo() const { return retryInfo_; }
  void setRetryInfo(std::optional<HXP_PROTOCAL::RetryInfo> v) { retryInfo_ = std::move(v); }
  uvo::UniAttribute<>& uniExtra() { return uniExtra_; }
  const std::optional<platform::Data>& a2() const { return a2_; }
  const std::optional<platform::Data>& b2() const { return b2_; }
  // The body built last did not fit its buffer: the request fails instead of being sent.
  bool busiDataRefused() const { return busiDataRefused_; }
  int32_t sendPacketSize() const { return sendPacketSize_; }
  int32_t recvPacketSize() const { return recvPacketSize_; }
  // The time-out timer's fire date in seconds from now, or none without a valid timer.
  std::optional<double> timerSecondsLeft() const;

 protected:
  // Runs the task on fromQueue with the request kept alive for the trip.
  void deliver(std::function<void(Request&)> task);
  // The same for an outcome (a final answer or a failure): only when it decides the request.
  bool deliverOutcome(std::function<void(Request&)> task);
  // YES for the first outcome only: it decides the request.
  bool decide() { return !decided_.exchange(true); }
  // Reports the failure onRequestFail decided: trace, error code, reportError on fromQueue.
  virtual void didFail(int32_t code);
  double now() const;
  // Sets the body buildBusiData made; none refuses the send (the body did not fit).
  void setServiceBody(std::optional<platform::Data> body);
  // After buildBusiData: fails the request with kSendFailed when its body was refused.
  bool failRefusedBody();
  // YES for the first outcome only: a request tells its owner exactly once, whichever of reply,
  // failure and time-out comes first.
  bool takeAnswer() { return !answered_.exchange(true); }

  bool inProgress_ = false;
  std::atomic<bool> finished_{false};
  bool cancelled_ = false;
  std::atomic<bool> cancelAsked_{false};
  HXP_PROTOCAL::HxpTokenInfo token_;
  std::shared_ptr<platform::Timer> timer_;
  uint32_t flag_ = 0;
  ErrorInfo errorInfo_;
  std::shared_ptr<platform::DispatchQueue> fromQueue_;
  uvo::UniAttribute<> uniExtra_;
  std::optional<platform::Data> a2_;
  std::optional<platform::Data> b2_;
  bool observing() const;
  mutable std::mutex observerMutex_;
  platform::NotificationCenter::ObserverToken observer_;
  std::recursive_mutex executeLock_;
  mutable std::mutex timerMutex_;
  double initTime_ = 0, sendFinishTime_ = 0, recvFinishTime_ = 0, finishTime_ = 0, beginRunTime_ = 0;
  std::atomic<double> sendBeginTime_{0};  // also read where a failure is reported (its delivery queue)
  int32_t sendPacketSize_ = 0, recvPacketSize_ = 0;
  std::string sendAddress_;
  int32_t sendPort_ = 0;
  std::shared_ptr<KynPacketWrapper> wrapper_;
  mutable std::mutex streamMutex_;
  uint64_t streamId_ = 0;
  std::shared_ptr<KynPacketWrapper> streamWrapper_;
  double profile_sendtime_ = 0, profile_recvtime_ = 0, profile_queuetime_ = 0, profile_networktime_ = 0,
         profile_totaltime_ = 0;
  std::shared_ptr<KSTraceString_> traceString_;
  std::atomic<bool> sendSuccess_{false};  // read by whoever watches the request
  std::shared_ptr<RequestDataPacker> packer_;
  bool isDelayReq_ = false;
  int32_t seqNo_ = 0;
  int32_t timeout_ = 60;
  int32_t retryCount_ = 1;
  std::string command_;
  uint8_t enc_ = kEncB2;
  bool requireLogin_ = true;
  std::optional<platform::Data> requestData_;
  std::optional<platform::Data> busiData_;
  bool busiDataRefused_ = false;
  std::atomic<bool> answered_{false};
  std::atomic<bool> decided_{false};
  std::atomic<bool> failedForRelogin_{false};
  std::unique_ptr<HXP_PROTOCAL::HxpDownstream> hxpDownStream_;
  bool requireConnection_ = true;
  int32_t busiBufDownFlag_ = 0;
  int32_t busiBufUpFlag_ = 0;
  std::optional<platform::Data> returnBusiData_;
  bool executed_ = false;
  bool waitResponse_ = true;
  uint64_t uin_ = 0;
  bool canRecvTLV_ = false;
  bool isTlvMode_ = false;
  std::optional<HXP_PROTOCAL::RetryInfo> retryInfo_;
};
