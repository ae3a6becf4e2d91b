#pragma once
// The upload worker: an operation of the SDK's shared queue (at most 2 running) that runs on a
// thread of its own, spins that thread's run loop until finished, and uploads one after another
// every file its manager hands out: session (through its UploadSessionMgr), control packet, data
// from the server's offset, progress replies, final reply. Replies, the data time-out, the
// connection check and the retry rules are handled here too. Everything but the few operations
// the manager calls on the main thread runs on the request's own thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Operation.h"
#include "upload/KSUploadModule2/MultiSegment/KSUploadMultiSegments.h"
#include "upload/KSUploadModule2/Session/UploadSessionMgr.h"

namespace platform {
class OperationQueue;
class RunLoop;
class Timer;
}  // namespace platform

class KSUploadManager;
class KSUploadPacket;
struct KSUploadRepInfo;
class KSUploadRespPacket;
class KSUploadVideo;

// A failed file: a small negative code (or the server's) and a short description.
struct KSUploadError {
  int32_t code = 0;
  std::string domain;
};

enum KSUploadRequestState : int32_t {
  kURInit = 0,
  kURDisconnected = 1,
  kURConnecting = 2,
  kURConnected = 3,
  kURControl = 4,
  kURFile = 5,
  kURError = 6,
  kURFinish = 7,
  kURTimeout = 8,
  kURKeepConnect = 9,
};

class KSUploadRequest : public platform::Operation, public UpSessionMgrDelegate, public KSUploadMultiSegmentsDelegate {
 public:
  // Error codes of the engine's own.
  static constexpr int32_t kErrFileNotExist = -7;
  static constexpr int32_t kErrDecode = -8;
  static constexpr int32_t kErrNoAddressAfterControl = -9;
  static constexpr int32_t kErrDataTimeout = -11;
  static constexpr int32_t kErrNoControlPacket = -12;
  static constexpr int32_t kErrOffset = -14;
  // A data packet that could not be made from the file (unreadable, vanished, too big).
  static constexpr int32_t kErrNoBodyPacket = -16;
  static constexpr int32_t kErrNoAddress = -18;
  static constexpr int32_t kErrCancelled = -20;
  static constexpr int32_t kErrControlTimeout = -23;
  static constexpr const char* kCancelledDomain = "上传已取消";
  static constexpr const char* kNoBodyPacketDomain = "数据包为空";
  // A data timer that fires more than this late (the app was suspended) reconnects instead.
  static constexpr double kLatenessSeconds = 5.0;

  static std::shared_ptr<KSUploadRequest> create();
  ~KSUploadRequest() override;

  static std::shared_ptr<platform::OperationQueue> sharedQueue();
  static void resetSharedQueueForTesting();
  static std::string descState(int32_t state);

  // Main thread (manager).
  void setUploadManager(std::shared_ptr<KSUploadManager> manager);
  std::shared_ptr<KSUploadManager> uploadManager() const;
  void upload();
  // Runs the task on the request's thread; false when the request is not running (yet or any
  // more). A cancel asked before the request started makes it end at once when it starts.
  bool perform(std::function<void(KSUploadRequest&)> task);
  void cancelFromManager();

  // Read by the manager from the main thread.
  int32_t state() const { return state_.load(); }
  std::shared_ptr<KSUploadPacket> packet() const;

  void start() override;

  // Request thread.
  void sendNextFile();
  void keepConnectionTimerAlive();
  // Ends this request if it only holds an idle connection for files to come.
  void yieldKeptConnection();
  void checkStatus();
  void cancelRequest();
  // Cancels the file when it is still the current one; nothing otherwise.
  void cancelCurrentFile(const std::shared_ptr<KSUploadPacket>& file);
  void finishUpload();
  void applicationWillEnterBackground();
  void applicationWillEnterForeground();

  // The current packet's compression time (a KSUploadLogParam in its param), else 0.
  double getCompressTime() const;

  // Test view.
  int32_t retryCnt() const { return retryCnt_; }
  int32_t dataTimeoutSecs() const { return dataTimeoutSecs_; }
  UploadSessionMgr* sessionMgr() const { return sessionMgr_.get(); }

  // Session manager callbacks.
  void sessionMgrNotifyIpFind(UploadSessionMgr& mgr, UploadSession* session, bool hasModel,
                              const std::string& log) override;
  void sessionMgrNotifySuccess(UploadSessionMgr& mgr, UploadSession* session, const std::string& log) override;
  void sessionMgrNotifyFail(UploadSessionMgr& mgr, UploadSession* session, std::optional<int32_t> ret,
                            const std::string& msg, const std::string& log) override;
  void sessionMgrNotifyData(UploadSessionMgr& mgr, UploadSession* session, const platform::Data& data) override;
  void sessionMgrNotifySendResultState(UploadSessionMgr& mgr, UploadSession* session, int32_t state, int64_t length,
                                       const std::string& log) override;
  void sessionMgrNotifyProgress(UploadSessionMgr& mgr, UploadSession* session, int64_t writeNum,
                                int64_t totalNum) override;
  void sessionMgrNotifyApnChanged(UploadSessionMgr& mgr, UploadSession* session, int32_t apnState,
                                  int32_t apn) override;

  // Segmented video callbacks.
  void notifySegmentDecode(const platform::Data& data, KSUploadHttp& http) override;
  void notifySegmentFailed(int32_t code, const std::string& domain) override;
  void notifySegmentProcess(int64_t sent, int64_t total) override;

 private:
  void sendMultiSegments();
  // Streamed video: sends the file's next blocks, in runs, while the connection takes each run at once.
  void sendVideoRuns(KSUploadVideo& video);
  bool isSendingVideoPartInHTTP();
  KSUploadRequest();
  void setState(int32_t state);
  void sendControlPacketV2();
  void sendDataPacketV2(int64_t offset);
  void switchHttpRspProcess();
  bool keepConnectionAlive();
  void finishUploadAndKeepConnection();
  void markAsFinished();
  void updateConnectionTimer();
  void cancelConnectionTimer();
  int32_t networkType();
  void prePacketInit();
  int32_t curIndex() const;

  void decodePacket(const platform::Data& data);
  void processControlResp(int64_t offset);
  void processProgressResp(int64_t recvLen, int64_t totalLen);
  void processUploadResp(const std::shared_ptr<KSUploadRespPacket>& resp);
  void processRespError(const KSUploadRespPacket& resp);
  void throwErrorCode(int32_t code, const std::string& domain);
  void retrySendFile();
  void connectNextNetStat();
  void netCancel();
  void resetParam();
  void updateDataTimer();
  void cancelDataTimer();
  void dataInteractTimeOut();
  bool checkStreamStatus();
  bool checkTimerState();
  bool checkLastProgressRspTime();

  // Usage reports to the SDK's report receiver: a failed or retried exchange (with the packet's
  // trace), a finished file (its duration in milliseconds), a control reply.
  void uploadErrCode(int32_t code);
  void uploadSuccss(double costMilliseconds);
  void report(const std::shared_ptr<KSUploadPacket>& p, const KSUploadRepInfo& info);

  void notifyBegin();
  void notifyPCLinkerBegin();
  void checkPCLinker();
  void notifyProgress(int64_t recv, int64_t total);
  void notifySucess(const std::shared_ptr<KSUploadRespPacket>& resp);
  void notifyFail(const KSUploadError& error);
  std::shared_ptr<UploadSession> currentSession() const;

  std::atomic<int32_t> state_{kURInit};
  mutable std::mutex shared_;  // guards packet_, manager_, loop_, cancelBeforeStart_
  std::shared_ptr<KSUploadPacket> packet_;
  std::shared_ptr<KSUploadManager> manager_;
  std::shared_ptr<platform::RunLoop> loop_;
  bool cancelBeforeStart_ = false;
  std::atomic<bool> cancelRequested_{false};
  // The current packet has had its one success or failure report.
  bool fileReported_ = true;

  std::shared_ptr<platform::Timer> dataTimer_;
  std::shared_ptr<platform::Timer> connectionTimer_;
  bool finished_ = false;
  int32_t retryCnt_ = 0;
  int32_t dataTimeoutSecs_ = 0;
  double fileTime_ = 0;
  int32_t netRetryCnt_ = 0;
  bool isKeepingConn_ = false;
  bool isExplicitCancel_ = false;
  bool entryBackground_ = false;
  double lastProgressRespTime_ = 0;
  bool progressRsp_ = false;
  int32_t progressRspRetryCnt_ = 0;
  double updateTimeoutAbsoluteTime_ = 0;
  int32_t updateTimeoutRetryCnt_ = 0;
  bool everConnected_ = false;
  int32_t timeoutState_ = 0;
  int32_t successNum_ = 0;
  int32_t failNum_ = 0;
  std::unique_ptr<UploadSessionMgr> sessionMgr_;
  // sendVideoRuns is writing a run, and the connection reported it written meanwhile.
  bool sendingVideoRun_ = false;
  bool videoRunWritten_ = false;
  std::shared_ptr<KSUploadMultiSegments> uploadSegs_;
};
