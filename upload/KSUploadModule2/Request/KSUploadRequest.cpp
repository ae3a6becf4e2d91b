/*
 * Runs one upload request as an operation on a shared queue that runs at most two at once. start()
 * binds the calling thread's run loop, asks the manager for files one by one and turns that loop
 * until finished_ is set. Each file connects through UploadSessionMgr, sends its control packet
 * and gets back the offset for sendDataPacketV2. The body then goes through the session, as
 * streamed video runs or through KSUploadMultiSegments, and the final reply reports success and
 * asks for the next file. A data timer and checkStatus trigger reconnects and retries; a file
 * whose retries run out fails and the loop moves on. Other threads act through perform(), and
 * manager reports are posted to the main run loop.
 */
#include "upload/KSUploadModule2/Request/KSUploadRequest.h"

#include <filesystem>
#include <future>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/OutputStream.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"
#include "upload/KSUploadModule2/KSUploadManager.h"
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"
#include "upload/KSUploadModule2/Model/KSUploadLogParam.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"
#include "upload/KSUploadModule2/Util/KSUploadLog.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

namespace {
// The mutex guards the lazy creation in sharedQueue and the swap in resetSharedQueueForTesting.
struct KSUploadRequestQueueSlot {
  std::mutex mutex;
  std::shared_ptr<platform::OperationQueue> queue;
};
KSUploadRequestQueueSlot& ksUploadRequestQueueSlot() {
  static platform::Immortal<KSUploadRequestQueueSlot> slot;
  return *slot;
}
double ksUploadRequestNow() { return platform::Clock::wallTime(); }
bool ksUploadRequestIsVideo(const std::shared_ptr<KSUploadPacket>& p) {
  // The types must match exactly, so a subclass does not count here, unlike the
  // dynamic_pointer_cast checks used elsewhere.
  return p && typeid(*p) == typeid(KSUploadVideo);
}
bool ksUploadRequestIsConnection(const std::shared_ptr<KSUploadPacket>& p) {
  return p && typeid(*p) == typeid(KSUploadConection);
}
}  // namespace

// The queue is created on first use, and at most two requests run on it at once.
std::shared_ptr<platform::OperationQueue> KSUploadRequest::sharedQueue() {
  auto& slot = ksUploadRequestQueueSlot();
  std::lock_guard<std::mutex> guard(slot.mutex);
  if (!slot.queue) {
    slot.queue = platform::OperationQueue::create("KSUploadRequest");
    slot.queue->setMaxConcurrentOperationCount(2);
  }
  return slot.queue;
}

// The queue is swapped out under the lock and waited on outside it. Each request is cancelled
// through cancelFromManager so its run loop ends, and the wait can then return.
void KSUploadRequest::resetSharedQueueForTesting() {
  std::shared_ptr<platform::OperationQueue> old;
  {
    auto& slot = ksUploadRequestQueueSlot();
    std::lock_guard<std::mutex> guard(slot.mutex);
    old = std::move(slot.queue);
  }
  if (old) {
    old->cancelAllOperations();
    for (auto& op : old->operations()) {
      if (auto request = std::dynamic_pointer_cast<KSUploadRequest>(op)) request->cancelFromManager();
    }
    old->waitUntilAllOperationsAreFinished();
  }
}

// Out-of-range states map to the first name. For example, 7 gives "U-FINISH" and 12 gives
// "U-INIT".
std::string KSUploadRequest::descState(int32_t state) {
  static const char* const names[] = {"U-INIT", "U-DISCONNECTED", "U-CONNECTING", "U-CONNECTED", "U-CONTROL",
                                      "U-FILE", "U-ERROR",        "U-FINISH",     "U-TIMEOUT",   "U-KEEPCONNECT"};
  if (state < 0 || state > 9) return "U-INIT";
  return names[state];
}

std::shared_ptr<KSUploadRequest> KSUploadRequest::create() {
  return std::shared_ptr<KSUploadRequest>(new KSUploadRequest());
}

KSUploadRequest::KSUploadRequest() {
  dataTimeoutSecs_ = KSUploadUtil::dataTimeoutSecs();
  ksupLog(3, "new request alloc %p", static_cast<void*>(this));
}

KSUploadRequest::~KSUploadRequest() {
  cancelDataTimer();
  if (connectionTimer_) connectionTimer_->invalidate();
  if (sessionMgr_) {
    sessionMgr_->setDelegate(nullptr);
    sessionMgr_->clear();
  }
}

void KSUploadRequest::setUploadManager(std::shared_ptr<KSUploadManager> manager) {
  std::lock_guard<std::mutex> guard(shared_);
  manager_ = std::move(manager);
}

std::shared_ptr<KSUploadManager> KSUploadRequest::uploadManager() const {
  std::lock_guard<std::mutex> guard(shared_);
  return manager_;
}

std::shared_ptr<KSUploadPacket> KSUploadRequest::packet() const {
  std::lock_guard<std::mutex> guard(shared_);
  return packet_;
}

void KSUploadRequest::upload() {
  auto queue = sharedQueue();
  queue->addOperation(shared_from_this());
  ksupLog(3, "request upload operationCount:%zu max:%d", queue->operationCount(), queue->maxConcurrentOperationCount());
  // A request that only holds its connection open for files to come keeps a slot of the shared
  // queue for minutes; with every slot taken that way, this request would wait as long. The idle
  // ones give way, as when their keep-alive time runs out.
  if (static_cast<int>(queue->operationCount()) <= queue->maxConcurrentOperationCount()) return;
  // Every other request is asked on its own thread. yieldKeptConnection acts only on one that is
  // idle with a kept connection, so busy ones carry on. For example, with two slots both holding
  // idle connections, this third request makes the count 3, and both are asked to finish.
  for (auto& op : queue->operations()) {
    auto other = std::dynamic_pointer_cast<KSUploadRequest>(op);
    if (other && other.get() != this) other->perform([](KSUploadRequest& r) { r.yieldKeptConnection(); });
  }
}

// Setting finished_ ends start()'s loop, which then tears down the connection and frees the queue
// slot.
void KSUploadRequest::yieldKeptConnection() {
  if (!isKeepingConn_ || state_ != kURKeepConnect) return;
  ksupLog(2, "request(%p) gives up its kept connection to a waiting request", static_cast<void*>(this));
  finishUpload();
}

// Returns false when the request has no run loop, either before start() or after its loop ended;
// the task is then dropped. A task that arrives after finished_ is set is skipped. Capturing self
// keeps the request alive until the post runs.
bool KSUploadRequest::perform(std::function<void(KSUploadRequest&)> task) {
  std::shared_ptr<platform::RunLoop> loop;
  {
    std::lock_guard<std::mutex> guard(shared_);
    loop = loop_;
  }
  if (!loop) return false;
  auto self = std::static_pointer_cast<KSUploadRequest>(shared_from_this());
  loop->post([self, task = std::move(task)] {
    if (!self->finished_) task(*self);
  });
  return true;
}

void KSUploadRequest::cancelFromManager() {
  // From now on the request takes no more files from the manager, even before its thread gets to
  // the cancel: the manager's next batch is not pulled into a request that is going away.
  cancelRequested_ = true;
  {
    std::lock_guard<std::mutex> guard(shared_);
    // Without a loop, the flag makes start() end at once as an explicit cancel instead of pulling
    // a file.
    if (!loop_) {
      cancelBeforeStart_ = true;
      return;
    }
  }
  perform([](KSUploadRequest& r) { r.cancelRequest(); });
}

// Only real changes are logged and stored.
void KSUploadRequest::setState(int32_t state) {
  const int32_t old = state_.load();
  if (old == state) return;
  ksupLog(3, "upload request state change, state:[%s]-->[%s]", descState(old).c_str(), descState(state).c_str());
  state_ = state;
}

// A request cancelled by the queue before it ran finishes without telling the manager. One
// cancelled through cancelFromManager runs on, so that its finish reaches the manager as an
// explicit cancel.
void KSUploadRequest::start() {
  if (isCancelled() && !cancelBeforeStart_) {
    finish();
    return;
  }
  ksupLog(3, "request start %p", static_cast<void*>(this));
  auto self = std::static_pointer_cast<KSUploadRequest>(shared_from_this());
  auto loop = platform::RunLoop::current();
  bool cancelNow = false;
  {
    std::lock_guard<std::mutex> guard(shared_);
    loop_ = loop;
    cancelNow = cancelBeforeStart_;
  }
  // The loop below turns in 50 ms slices, so posted tasks, timers and connection events all run on
  // this thread until finished_ is set.
  setExecuting(true);
  finished_ = false;
  if (cancelNow) {
    isExplicitCancel_ = true;
    finished_ = true;
  } else {
    sendNextFile();
  }
  while (!finished_) loop->runOnce(std::chrono::milliseconds(50));
  // Decided while the session is still there: an HTTP session keeps nothing alive, so its batch
  // gets its finish report below.
  const bool keep = keepConnectionAlive();
  {
    std::lock_guard<std::mutex> guard(shared_);
    loop_.reset();
  }
  // Everything this request made on its thread goes before the thread moves on.
  cancelDataTimer();
  if (connectionTimer_) connectionTimer_->invalidate();
  connectionTimer_.reset();
  // Teardown follows a fixed order: timers, segment upload and sessions, then drain(), so that
  // every task already posted to this loop runs before the manager hears of the finish.
  if (uploadSegs_) uploadSegs_->cancel();
  uploadSegs_.reset();
  if (sessionMgr_) {
    sessionMgr_->setDelegate(nullptr);
    sessionMgr_->clear();
    sessionMgr_.reset();
  }
  loop->drain();
  auto manager = uploadManager();
  const bool explicitCancel = isExplicitCancel_;
  if (manager) {
    // With a kept connection the manager is told to finish and remove the request; otherwise it
    // hears the finish together with whether the cancel was explicit.
    platform::RunLoop::main()->post([manager, self, keep, explicitCancel] {
      if (keep) {
        manager->notifyRequestFinishAndRemove(self);
      } else {
        manager->notifyRequestFinish(self, explicitCancel);
      }
    });
  }
  setUploadManager(nullptr);
  finish();
}

void KSUploadRequest::markAsFinished() {
  ksupLog(3, "request(%p) markAsFinished", static_cast<void*>(this));
  finished_ = true;
}

// The index is taken from a photo packet; every other packet type gives 0.
int32_t KSUploadRequest::curIndex() const {
  auto p = packet();
  if (auto photo = std::dynamic_pointer_cast<KSUploadPhoto>(p)) return photo->curNum;
  return 0;
}

double KSUploadRequest::getCompressTime() const {
  auto p = packet();
  auto param = p ? std::dynamic_pointer_cast<KSUploadLogParam>(p->param) : nullptr;
  return param ? param->cTime : 0;
}

std::shared_ptr<UploadSession> KSUploadRequest::currentSession() const {
  return sessionMgr_ ? sessionMgr_->currentSession() : nullptr;
}

// ---- per-file loop ----

void KSUploadRequest::sendNextFile() {
  // Also creates the session manager on first use. The loop runs again only when a file is missing
  // on disk: that file is failed and the next one is requested.
  if (finished_) return;
  if (!sessionMgr_) {
    sessionMgr_ = std::make_unique<UploadSessionMgr>();
    sessionMgr_->setDelegate(this);
  }
  auto manager = uploadManager();
  for (;;) {
    if (finished_) return;
    if (cancelRequested_) {
      cancelRequest();
      return;
    }
    auto previous = packet();
    ksupLog(3, "sendNextFile asks for a file after:%s", previous ? previous->filePath().c_str() : "(none)");
    // With no manager, next is null and the request finishes as if the manager had no more files.
    auto next = manager ? manager->getNextUploadFile(*this) : nullptr;
    ksupLog(3, "sendNextFile packet:%s _packet:%s", next ? next->name().c_str() : "(null)",
            previous ? previous->name().c_str() : "(null)");
    if (!next) {
      // Cancelled while it asked: the manager handed it nothing, and it ends at once.
      if (cancelRequested_) {
        cancelRequest();
        return;
      }
      if (keepConnectionAlive()) {
        finishUploadAndKeepConnection();
      } else {
        finishUpload();
      }
      return;
    }
    bool typeChanged = false;
    std::string keptTrace;
    // A change of file type drops the kept-connection timer and later clears the sessions, so the
    // new type connects from scratch.
    if (previous && previous->fileType != next->fileType) {
      ksupLog(2, "[KSUP]TypeChange! old packet type:%d new packet type:%d", previous->fileType, next->fileType);
      cancelConnectionTimer();
      typeChanged = true;
    }
    // The trace of a preceding connection packet is carried into the next file's trace.
    if (ksUploadRequestIsConnection(previous) && !previous->trace().empty()) keptTrace = previous->trace();
    {
      std::lock_guard<std::mutex> guard(shared_);
      packet_ = next;
    }
    fileReported_ = false;
    if (!keptTrace.empty()) next->traceFormatNT("%s", keptTrace.c_str());
    // Photos and files of type 0 use IP category 0; all others use 1.
    KSUpIpMgr::instance().setIpCategory(
        (std::dynamic_pointer_cast<KSUploadPhoto>(next) || next->fileType == 0) ? 0 : 1);
    if (typeChanged) sessionMgr_->clear();
    if (ksUploadRequestIsVideo(next)) sessionMgr_->setExtMap({KSUploadUtil::isWifiNetwork(), true});
    sessionMgr_->log().setTrace("");
    sessionMgr_->start();
    // Starting the session can end the request through its callbacks, so finished_ is checked
    // again.
    if (finished_) return;
    if (ksUploadRequestIsConnection(next)) {
      isKeepingConn_ = true;
    } else {
      isKeepingConn_ = false;
      cancelConnectionTimer();
      std::error_code ec;
      if (!std::filesystem::is_regular_file(next->filePath(), ec)) {
        ksupLog(0, "上传文件不存在:%s", next->filePath().c_str());
        next->traceFormat("fileNotExist file:%s", next->filePath().c_str());
        notifyFail({kErrFileNotExist, "文件不存在"});
        continue;
      }
    }
    ksupLog(2, "[KSUP] begin upload file (%s) fileSize:%llu", next->filePath().c_str(),
            static_cast<unsigned long long>(KSUploadUtil::getFileSize(next->filePath())));
    notifyBegin();
    notifyPCLinkerBegin();
    checkPCLinker();
    // Per-file counters are reset here only, so retries are counted per file and not per request.
    fileTime_ = ksUploadRequestNow();
    retryCnt_ = 0;
    netRetryCnt_ = 0;
    progressRspRetryCnt_ = 0;
    updateTimeoutRetryCnt_ = 0;
    entryBackground_ = false;
    everConnected_ = false;
    sendControlPacketV2();
    return;
  }
}

void KSUploadRequest::sendControlPacketV2() {
  // A session that cannot send yet makes this return early; sessionMgrNotifySuccess calls it again
  // once connected. A repeated call while the control or data packet is already out is only
  // traced. timeoutState_ 0 makes a data timeout count as a control timeout. lastProgressRespTime_
  // marks when the control packet left, and processControlResp measures from it.
  if (finished_) return;
  progressRsp_ = false;
  auto p = packet();
  if (!p) {
    sendNextFile();
    return;
  }
  sessionMgr_->updateSessionStatus();
  if (!sessionMgr_->sessionCanSend()) {
    ksupLog(3, "session can not send data");
    cancelDataTimer();
    return;
  }
  switchHttpRspProcess();
  if (ksUploadRequestIsConnection(p) || isKeepingConn_) {
    ksupLog(3, "sendControlPacket waiting packet:%s keepingConn:%d", p->name().c_str(), isKeepingConn_ ? 1 : 0);
    updateConnectionTimer();
    return;
  }
  p->traceFormat("sendCtrlPacket networktype:%d", networkType());
  ksupLog(3, "[Thread:%p] sendCtrlPacket", static_cast<void*>(this));
  if (state_ == kURControl || state_ == kURFile) {
    p->traceStr("resend controlpacket");
    ksupLog(2, "resend control packet!");
    return;
  }
  setState(kURControl);
  isKeepingConn_ = false;
  everConnected_ = true;
  timeoutState_ = 0;
  prePacketInit();
  auto control = p->getControlPacket();
  if (!control) {
    p->traceStr("ctlPacketIsNull");
    throwErrorCode(kErrNoControlPacket, "控制包为空");
    return;
  }
  lastProgressRespTime_ = ksUploadRequestNow();
  progressRsp_ = true;
  fileTime_ = ksUploadRequestNow();
  updateDataTimer();
  sessionMgr_->send(*control, 0);
}

void KSUploadRequest::sendDataPacketV2(int64_t offset) {
  // The offset comes from the control reply. An offset at or past the data length, for example
  // 5000 of 5000, means there is nothing left to send. The file is restarted while retryCnt_ is 0,
  // 1 or 2 and failed with kErrOffset after that. A video on protocol 1 over a non-wifi network
  // goes to sendMultiSegments, whose parts carry their own timers, so the request's data timer is
  // stopped.
  if (finished_) return;
  progressRsp_ = false;
  auto p = packet();
  if (!p) {
    sendNextFile();
    return;
  }
  switchHttpRspProcess();
  if (ksUploadRequestIsConnection(p) || isKeepingConn_) {
    ksupLog(3, "sendDataPacket waiting packet:%s keepingConn:%d", p->name().c_str(), isKeepingConn_ ? 1 : 0);
    updateConnectionTimer();
    return;
  }
  ksupLog(3, "[Thread:%p] sendDataPacket", static_cast<void*>(this));
  setState(kURFile);
  timeoutState_ = 1;
  const int64_t dataLen = p->sendDataLength();
  p->traceFormat("sendDataPacket datalen:%lld", static_cast<long long>(dataLen));
  if (offset >= dataLen) {
    p->traceStr("Offset larget than Datalen!");
    ksupLog(2, "[Thread:%p]file(%s) send finish, but send again!", static_cast<void*>(this), p->filePath().c_str());
    if (retryCnt_ <= 2) {
      retrySendFile();
    } else {
      throwErrorCode(kErrOffset, "查询文件偏移出错,请重试");
    }
    return;
  }
  notifyProgress(offset, dataLen);
  p->offset = offset;
  auto session = currentSession();
  if (ksUploadRequestIsVideo(p) && session && session->ipModel().protocol == 1) {
    if (!KSUploadUtil::isWifiNetwork()) {
      cancelDataTimer();
      sendMultiSegments();
      return;
    }
    ksupLog(3, "sendDataPacket HTTP upload video wifi network");
  }
  auto body = p->getBodyPacket();
  if (!body) {
    // The file could not be read for this upload: fail it now rather than wait for a time-out.
    p->traceStr("bodyPacketIsNull");
    throwErrorCode(kErrNoBodyPacket, kNoBodyPacketDomain);
    return;
  }
  lastProgressRespTime_ = ksUploadRequestNow();
  progressRsp_ = true;
  updateDataTimer();
  sessionMgr_->send(*body, 0);
}

void KSUploadRequest::sendMultiSegments() {
  // An existing segment uploader is cancelled, then given the packet again so its offsets are
  // reloaded. A new one takes the current session's IP, or the domain when the IP is empty, as its
  // address and the domain as its host name. A non-video packet returns without sending anything.
  progressRsp_ = false;
  auto p = packet();
  if (!p) {
    sendNextFile();
    return;
  }
  switchHttpRspProcess();
  p->traceStr("sendMultiSegments");
  ksupLog(3, "[Thread:%p] sendMultiSegments", static_cast<void*>(this));
  // retryCnt_ counts the restarts of this file (reset for the next file only): a video whose parts
  // keep failing ends failed at videoFileRetryCount.
  timeoutState_ = 1;
  if (!std::dynamic_pointer_cast<KSUploadVideo>(p)) return;
  if (uploadSegs_) {
    uploadSegs_->cancel();
    uploadSegs_->setPacket(p);
  } else {
    uploadSegs_ = KSUploadMultiSegments::create(p);
    uploadSegs_->setDelegate(this);
    if (auto session = currentSession()) {
      const KSUpIpInfo& model = session->ipModel();
      uploadSegs_->setAddress(model.ip.empty() ? model.domain : model.ip);
      uploadSegs_->setPort(model.port);
      uploadSegs_->setHostName(model.domain);
    }
  }
  uploadSegs_->upload();
}

// True only while parts are actually in flight; updateDataTimer then keeps the request's own timer
// off.
bool KSUploadRequest::isSendingVideoPartInHTTP() {
  auto session = currentSession();
  return session && session->ipModel().protocol == 1 && ksUploadRequestIsVideo(packet()) && uploadSegs_ &&
         uploadSegs_->isUploading();
}

void KSUploadRequest::notifySegmentDecode(const platform::Data& data, KSUploadHttp& http) {
  // A negative retCode drops the segment uploader and takes the same error path as the session
  // replies. Otherwise sendNext retires the part and posts the next one before the reply is
  // handled. The local segs copy keeps the uploader alive even if that handling resets
  // uploadSegs_. Any reply type not listed is the file's final answer.
  if (finished_) return;
  auto resp = KSUploadRespPacket::decodePacket(data);
  if (!resp) return;
  if (resp->retCode < 0) {
    if (uploadSegs_) uploadSegs_->cancel();
    uploadSegs_.reset();
    setState(kURError);
    fileTime_ = 0;
    processRespError(*resp);
    return;
  }
  auto segs = uploadSegs_;
  if (segs) segs->sendNext(http);
  const auto& type = typeid(*resp);
  if (type == typeid(KSUploadProgressResp)) {
    auto& progress = static_cast<KSUploadProgressResp&>(*resp);
    processProgressResp(progress.recvLen, progress.totalLen);
  } else if (type == typeid(KSUploadControlResp)) {
    processControlResp(static_cast<KSUploadControlResp&>(*resp).offset);
  } else if (type != typeid(KSUploadVideoPartResp) && type != typeid(KSUploadHandShakeResp)) {
    processUploadResp(resp);
  }
}

void KSUploadRequest::notifySegmentFailed(int32_t code, const std::string& domain) {
  // When the network is reachable, the whole file is restarted on the next session until
  // videoFileRetryCount is reached, and then it fails. Part failures are not reported on their
  // own, but timeouts are. When it is unreachable, only the data timer stops; the next session or
  // checkStatus event picks the file up again.
  auto p = packet();
  if (p) p->traceFormat("multiSeg upload code:%d domain:%s", code, domain.c_str());
  ksupLog(0, "multiSeg upload failed code:%d domain:%s", code, domain.c_str());
  setState(kURError);
  if (KSUploadUtil::isRealNetReachable()) {
    if (retryCnt_ >= KSUploadUtil::videoFileRetryCount()) {
      throwErrorCode(code, domain);
    } else {
      ++retryCnt_;
      if (code != KSUploadMultiSegments::kErrPartFailed) uploadErrCode(code);
      connectNextNetStat();
    }
  } else {
    ksupLog(2, "network not reachable");
    cancelDataTimer();
  }
}

void KSUploadRequest::notifySegmentProcess(int64_t sent, int64_t total) {
  ksupLog(3, "s %lld, t:%lld", static_cast<long long>(sent), static_cast<long long>(total));
  notifyProgress(sent, total);
}

// Sets httpRspProcess to 1 only for a video on wifi over protocol 1. Protocol 0 sets 0, and other
// protocols leave the value unchanged.
void KSUploadRequest::switchHttpRspProcess() {
  auto p = packet();
  auto session = currentSession();
  if (!p || !session) return;
  if (session->ipModel().protocol == 0) {
    p->httpRspProcess = 0;
  } else if (session->ipModel().protocol == 1) {
    p->httpRspProcess = (std::dynamic_pointer_cast<KSUploadVideo>(p) && KSUploadUtil::isWifiNetwork()) ? 1 : 0;
  }
}

void KSUploadRequest::sessionMgrNotifySendResultState(UploadSessionMgr&, UploadSession*, int32_t sendState,
                                                      int64_t length, const std::string& log) {
  auto p = packet();
  if (!p) return;
  if (!log.empty()) p->traceFormatNT("%s", log.c_str());
  const bool video = std::dynamic_pointer_cast<KSUploadVideo>(p) != nullptr;
  if (sendState == 1 || sendState == 2) {
    if (!video) p->traceFormatNT("s:%lld", static_cast<long long>(length));
    updateDataTimer();
    if (!video && sendState == 2 && state_ == kURFile) {
      ksupLog(3, "data packet written len:%lld, data timer from now", static_cast<long long>(length));
    }
  }
  if (fileTime_ == 0 || sendState != 2) return;
  auto v = std::dynamic_pointer_cast<KSUploadVideo>(p);
  if (!v || state_ != kURFile) {
    p->traceFormatNT("sf:%lld", static_cast<long long>(length));
    return;
  }
  // A write may have carried several blocks: each is counted and logged in order, as if it had
  // been written alone (a write of one block keeps the length the connection reported).
  const size_t blocks = std::max<size_t>(1, v->blocksInFlight());
  for (size_t i = 0; i < blocks; ++i) {
    const int64_t counted = v->sendFinish();
    const int64_t n = blocks == 1 ? length : counted;
    p->traceFormatNT("sf:%lld", static_cast<long long>(n));
    ksupLog(3, "sendFinish tLen:%lld cLen:%lld nLen:%lld", static_cast<long long>(v->totalSendLen()),
            static_cast<long long>(v->curSendLen()), static_cast<long long>(n));
  }
  auto session = currentSession();
  if (session && session->ipModel().protocol == 1) updateDataTimer();
  // Inside sendVideoRuns only the flag is set, so a write that completes at once does not start a
  // nested sendVideoRuns.
  if (sendingVideoRun_) {
    // Written at once, inside sendVideoRuns: its loop sends the next run (no recursion per write).
    videoRunWritten_ = true;
    return;
  }
  sendVideoRuns(*v);
}

static_assert(KSUploadVideo::kBlockSize * KSUploadVideo::kStreamBlocks <= platform::OutputStream::kSendBufferSize,
              "a run of streamed video blocks (one read-ahead) must fit the output stream at once");

void KSUploadRequest::sendVideoRuns(KSUploadVideo& v) {
  // Each pass joins the first block with the buffered ones into a single write. For example, three
  // 64 KiB blocks become one 192 KiB run. The flag is cleared before each write; a completion
  // reported during sendRaw sets it, and the loop goes on with the next run. Otherwise it returns,
  // and the later send-result callback resumes.
  for (;;) {
    auto first = v.nextFileData();
    if (!first || first->empty()) {
      ksupLog(3, "no data to send");
      return;
    }
    // The blocks the read-ahead already holds go out with the first in one write (the output
    // stream takes a whole read-ahead at once); they lie side by side there, so nothing is copied.
    ksupLog(3, "sendFinish and send new datasize:%zu", first->size());
    platform::ByteView run = *first;
    while (auto more = v.nextBufferedFileData()) {
      ksupLog(3, "sendFinish and send new datasize:%zu", more->size());
      run = platform::ByteView(run.data(), run.size() + more->size());
    }
    if (!sessionMgr_) return;
    sendingVideoRun_ = true;
    videoRunWritten_ = false;
    sessionMgr_->sendRaw(run, 0);
    sendingVideoRun_ = false;
    // Not written at once: the connection reports it when the rest has gone, and that report
    // sends the next run.
    if (!videoRunWritten_) return;
  }
}

// ---- keep-alive and finishing ----

bool KSUploadRequest::keepConnectionAlive() {
  // Keep-alive needs a maximum concurrency below 2, no explicit cancel, the setting turned on, a
  // session that is not on protocol 1, and either no packet or a packet of file type 0.
  if (KSUploadUtil::maxConcurrentCount() >= 2) {
    ksupLog(3, "concurrentcount>1 keepConnectionAlive return");
    return false;
  }
  if (isExplicitCancel_) {
    ksupLog(3, "isExplicitCancel is true");
    return false;
  }
  if (!KSUploadUtil::keepConnectionAlive()) return false;
  auto session = currentSession();
  if (session && session->ipModel().protocol == 1) return false;
  auto p = packet();
  return !p || p->fileType == 0;
}

// The loop keeps running with the connection open; the connection timer ends the request after
// keepConnectionSeconds unless another file arrives first.
void KSUploadRequest::finishUploadAndKeepConnection() {
  isKeepingConn_ = true;
  setState(kURKeepConnect);
  updateConnectionTimer();
  cancelDataTimer();
  const bool explicitCancel = isExplicitCancel_;
  if (auto manager = uploadManager()) {
    platform::RunLoop::main()->post([manager, explicitCancel] { manager->notifyRequestFinishAndKeepAlive(explicitCancel); });
  }
}

void KSUploadRequest::keepConnectionTimerAlive() {
  ksupLog(3, "keepConnectionTimerAlive isKeepingConn:%d", isKeepingConn_ ? 1 : 0);
  if (isKeepingConn_) updateConnectionTimer();
}

// Does nothing without keep-alive. A live timer only has its fire date moved forward; a new one
// holds a weak reference and finishes the request when it fires.
void KSUploadRequest::updateConnectionTimer() {
  if (!keepConnectionAlive()) return;
  const double secs = KSUploadUtil::keepConnectionSeconds();
  if (connectionTimer_ && connectionTimer_->isValid()) {
    connectionTimer_->setFireDate(platform::Clock::now() + platform::seconds(secs));
    return;
  }
  std::weak_ptr<platform::Operation> weak = weak_from_this();
  connectionTimer_ = platform::Timer::scheduledSeconds(secs, false, [weak] {
    auto self = std::static_pointer_cast<KSUploadRequest>(weak.lock());
    if (!self) return;
    ksupLog(2, "connectionTimeOut");
    self->finishUpload();
  });
}

void KSUploadRequest::cancelConnectionTimer() {
  // Without keep-alive the connection timer is left untouched here; finishUpload and cancelRequest
  // still stop it.
  if (!keepConnectionAlive()) return;
  if (connectionTimer_) connectionTimer_->invalidate();
  connectionTimer_.reset();
}

void KSUploadRequest::finishUpload() {
  cancelDataTimer();
  if (connectionTimer_) connectionTimer_->invalidate();
  connectionTimer_.reset();
  markAsFinished();
}

void KSUploadRequest::cancelRequest() {
  ksupLog(2, "[KSUP] request(%p) cancel", static_cast<void*>(this));
  auto p = packet();
  if (p && !fileReported_) {
    p->traceFormat("everConnected:%d timeoutState:%d", everConnected_ ? 1 : 0, timeoutState_);
    // The file in flight is reported to the caller, who would otherwise never hear of it; a file
    // already answered is not reported twice.
    notifyFail({kErrCancelled, kCancelledDomain});
  }
  cancelDataTimer();
  if (connectionTimer_) connectionTimer_->invalidate();
  connectionTimer_.reset();
  if (sessionMgr_) sessionMgr_->clear();
  if (uploadSegs_) uploadSegs_->cancel();
  uploadSegs_.reset();
  // An explicit cancel makes keepConnectionAlive false, so start() reports a plain finish that
  // carries the cancel.
  isExplicitCancel_ = true;
  markAsFinished();
}

void KSUploadRequest::cancelCurrentFile(const std::shared_ptr<KSUploadPacket>& file) {
  auto p = packet();
  // A cancel for a file that is no longer current, or for a null file, is ignored.
  if (!file || p != file) {
    ksupLog(2, "[KSUP] request(%p) cancel of a file no longer sent (%s)", static_cast<void*>(this),
            file ? file->filePath().c_str() : "");
    return;
  }
  ksupLog(2, "[KSUP] request(%p) cancel file (%s)", static_cast<void*>(this), p ? p->filePath().c_str() : "");
  if (p) p->traceFormat("everConnected:%d timeoutState:%d", everConnected_ ? 1 : 0, timeoutState_);
  if (p) uploadErrCode(kErrCancelled);
  cancelDataTimer();
  {
    std::lock_guard<std::mutex> guard(shared_);
    packet_.reset();
  }
  if (sessionMgr_) sessionMgr_->clear();
  if (uploadSegs_) uploadSegs_->cancel();
  uploadSegs_.reset();
  setState(kURDisconnected);
  sendNextFile();
}

void KSUploadRequest::applicationWillEnterBackground() {
  ksupLog(3, "background state:%d", state_.load());
  if (auto p = packet()) p->traceStr("Back");
  // Being in the background gives a file two more data-timeout retries.
  entryBackground_ = true;
}

void KSUploadRequest::applicationWillEnterForeground() {
  ksupLog(3, "foreground state:%d", state_.load());
  if (auto p = packet()) p->traceStr("Fore");
  // The data timer is re-armed only while a control or data packet is outstanding; a kept
  // connection gets its timer back only when no data timer is live.
  if (state_ == kURControl || state_ == kURFile) updateDataTimer();
  if (isKeepingConn_ && !(dataTimer_ && dataTimer_->isValid())) updateConnectionTimer();
  if (uploadSegs_) uploadSegs_->applicationWillEnterForeground();
}

int32_t KSUploadRequest::networkType() {
  const int32_t t = sessionMgr_ ? sessionMgr_->netType() : 0;
  // Any type other than 1 or 2 becomes 0, so prePacketInit's name lookup stays within its three
  // entries.
  return (t == 1 || t == 2) ? t : 0;
}

void KSUploadRequest::prePacketInit() {
  const int32_t t = networkType();
  static const char* const names[] = {"无网络", "WIFI网络", "2G/3G网络"};
  ksupLog(3, "当前网络类型:%s", names[t]);
  if (auto p = packet()) p->netType = t;
}

// ---- notifications to the manager ----

void KSUploadRequest::notifyBegin() {
  // Whether the session can already send is captured here, on the request's thread, before the
  // post.
  auto p = packet();
  auto manager = uploadManager();
  if (!p || !manager) return;
  const bool canSend = sessionMgr_ && sessionMgr_->sessionCanSend();
  const std::string path = p->filePath();
  platform::RunLoop::main()->post([manager, path, canSend] { manager->notifyReadyUploadV2(path, canSend); });
}

void KSUploadRequest::notifyPCLinkerBegin() {
  auto photo = std::dynamic_pointer_cast<KSUploadPhoto>(packet());
  auto manager = uploadManager();
  if (!photo || !photo->pclinkerFlag || !manager) return;
  // The one report that waits for the main thread; nothing of the manager is held meanwhile.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  platform::RunLoop::main()->post([manager, photo, done] {
    manager->notifyBeginUpload(photo);
    done->set_value();
  });
  platform::RunLoop::ParkScope park;
  future.wait();
}

void KSUploadRequest::checkPCLinker() {
  auto photo = std::dynamic_pointer_cast<KSUploadPhoto>(packet());
  if (!photo || !photo->pclinkerFlag) return;
  // The photo's counts are raised to the request's running totals and never lowered.
  if (photo->succNum < successNum_) {
    ksupLog(0, "pclinker sync error");
    photo->succNum = successNum_;
  }
  if (photo->failNum < failNum_) photo->failNum = failNum_;
}

void KSUploadRequest::notifyProgress(int64_t recv, int64_t total) {
  // The index and path are copied now because packet_ may move to another file before the main
  // loop runs the post.
  auto p = packet();
  auto manager = uploadManager();
  if (!p || !manager) return;
  const int32_t index = curIndex();
  const std::string path = p->filePath();
  platform::RunLoop::main()->post([manager, index, path, recv, total] { manager->notifyProcess(index, path, recv, total); });
}

void KSUploadRequest::notifySucess(const std::shared_ptr<KSUploadRespPacket>& resp) {
  // fileReported_ keeps cancelRequest from reporting this file again. The counter rises even when
  // no report can be posted.
  ++successNum_;
  fileReported_ = true;
  auto p = packet();
  auto manager = uploadManager();
  if (!p || !manager) return;
  const int32_t index = curIndex();
  const std::string path = p->filePath();
  platform::RunLoop::main()->post([manager, index, path, resp] { manager->notifySucess(index, path, resp); });
}

void KSUploadRequest::notifyFail(const KSUploadError& error) {
  // The counter and fileReported_ change even with no packet. The error code reaches the report
  // delegate even when there is no manager.
  ++failNum_;
  fileReported_ = true;
  auto p = packet();
  auto manager = uploadManager();
  if (!p) return;
  ksupLog(0, "upload fail code:%d info:%s trace:%s", error.code, p->internalInfo().c_str(), p->trace().c_str());
  uploadErrCode(error.code);
  if (!manager) return;
  const int32_t index = curIndex();
  const std::string path = p->filePath();
  platform::RunLoop::main()->post([manager, index, path, error] { manager->notifyFail(index, path, error); });
}

// ---- replies ----

void KSUploadRequest::sessionMgrNotifyData(UploadSessionMgr&, UploadSession*, const platform::Data& data) {
  // Any data from the session counts as activity and pushes the data timer back before decoding.
  updateDataTimer();
  decodePacket(data);
}

void KSUploadRequest::decodePacket(const platform::Data& data) {
  // Dispatch is on the exact reply type. Handshake and video-part replies are only accepted;
  // anything not listed is the file's final answer.
  if (finished_) return;
  auto resp = KSUploadRespPacket::decodePacket(data);
  if (!resp) return;
  if (resp->retCode < 0) {
    setState(kURError);
    fileTime_ = 0;
    if (auto p = packet()) {
      auto session = currentSession();
      p->traceFormat("upload error code:%d, subCode:%d, errDesc:%s ip:%s", resp->retCode, resp->retSubCode,
                     resp->errDesc.c_str(), session ? session->ipModel().ip.c_str() : "");
    }
    processRespError(*resp);
    return;
  }
  const auto& type = typeid(*resp);
  if (type == typeid(KSUploadControlResp)) {
    processControlResp(static_cast<KSUploadControlResp&>(*resp).offset);
  } else if (type == typeid(KSUploadHandShakeResp)) {
    ksupLog(3, "request process handshakeResp...");
  } else if (type == typeid(KSUploadProgressResp)) {
    auto& progress = static_cast<KSUploadProgressResp&>(*resp);
    processProgressResp(progress.recvLen, progress.totalLen);
  } else if (type == typeid(KSUploadVideoPartResp)) {
    // nothing to do
  } else {
    processUploadResp(resp);
  }
}

void KSUploadRequest::processControlResp(int64_t offset) {
  // The cost is in milliseconds since the control packet left. The packet is captured before
  // sendDataPacketV2, which may move on to another file, so the report goes to the file this reply
  // was for.
  progressRsp_ = false;
  const double cost = (ksUploadRequestNow() - lastProgressRespTime_) * 1000.0;
  ksupLog(3, "[Thread:%p] recv control resp offset:%lld costTime:%f", static_cast<void*>(this),
          static_cast<long long>(offset), cost);
  if (auto p = packet()) p->traceFormat("recv control resp offset:%lld costTime:%f", static_cast<long long>(offset), cost);
  auto reported = packet();
  sendDataPacketV2(offset);
  KSUploadRepInfo info;
  info.costTime = cost;
  report(reported, info);
}

void KSUploadRequest::processProgressResp(int64_t recvLen, int64_t totalLen) {
  lastProgressRespTime_ = ksUploadRequestNow();
  progressRsp_ = true;
  if (auto p = packet()) p->traceFormatNT("p:%lld/%lld", static_cast<long long>(recvLen), static_cast<long long>(totalLen));
  // A zero total is traced but not passed on as progress.
  if (totalLen != 0) notifyProgress(recvLen, totalLen);
}

void KSUploadRequest::processUploadResp(const std::shared_ptr<KSUploadRespPacket>& resp) {
  // The duration is in seconds since fileTime_, and the rate is in KB/s. For example, a 2048 KB
  // file in 4 s logs 512 KB/s. The usage report, state, success report and next file follow in
  // that order.
  progressRsp_ = false;
  auto p = packet();
  const double duration = ksUploadRequestNow() - fileTime_;
  const double kb = p ? static_cast<double>(KSUploadUtil::getFileSize(p->filePath())) / 1024.0 : 0;
  ksupLog(2, "[KSUP][Thread:%p](%s) Upload file Finish, size:%.1fKB, time consume:%.2f ms, rate:%.2fKB/s",
          static_cast<void*>(this), p ? p->filePath().c_str() : "", kb, duration * 1000, duration > 0 ? kb / duration : 0);
  if (const double compress = getCompressTime(); compress > 0) ksupLog(3, "[KSUP] compress time:%f", compress);
  uploadSuccss(duration * 1000.0);
  fileTime_ = 0;
  ksupLog(2, "[KSUP] upload finish");
  if (p) p->traceFormat("upload finish ret:%d", resp->retCode);
  updateDataTimer();
  setState(kURFinish);
  notifySucess(resp);
  sendNextFile();
}

void KSUploadRequest::processRespError(const KSUploadRespPacket& resp) {
  // Decode errors and -3000 replies are retried while retryCnt_ is 0 or 1, then failed. For codes
  // below -999, the sub-code is reported instead. For example, -3001 is reported as its
  // retSubCode, while -50 is reported as -50.
  if (resp.retCode == KSUploadRespPacket::kDecodeError && retryCnt_ <= 1) {
    uploadErrCode(KSUploadRespPacket::kDecodeError);
    retrySendFile();
    return;
  }
  if (resp.retCode == -3000 && retryCnt_ <= 1) {
    uploadErrCode(resp.retSubCode);
    retrySendFile();
    return;
  }
  throwErrorCode(resp.retCode < -999 ? resp.retSubCode : resp.retCode, resp.errDesc);
}

void KSUploadRequest::throwErrorCode(int32_t code, const std::string& domain) {
  // The file fails and the loop goes on with the next file; the request itself does not end.
  notifyFail({code, domain});
  sendNextFile();
}

void KSUploadRequest::retrySendFile() {
  auto p = packet();
  ksupLog(2, "retrySendFile (%s)", p ? p->filePath().c_str() : "");
  // Only moves to the next session; once it connects, sessionMgrNotifySuccess sends the control
  // packet again.
  ++retryCnt_;
  if (p) p->traceFormat("retrySendFile times:%d", retryCnt_);
  connectNextNetStat();
}

void KSUploadRequest::connectNextNetStat() {
  if (auto p = packet()) p->traceFormat("runNextExternal:%d", netRetryCnt_);
  ksupLog(2, "runNextSessionExternal:%d", netRetryCnt_);
  cancelDataTimer();
  // Segment parts are dropped and the state becomes Disconnected before the session manager
  // switches, so no old part or timer acts on the new session.
  netCancel();
  sessionMgr_->runNextSessionExternal();
}

void KSUploadRequest::netCancel() {
  if (uploadSegs_) uploadSegs_->cancel();
  uploadSegs_.reset();
  setState(kURDisconnected);
}

void KSUploadRequest::resetParam() {
  retryCnt_ = 0;
  netRetryCnt_ = 0;
  progressRspRetryCnt_ = 0;
  updateTimeoutRetryCnt_ = 0;
  everConnected_ = false;
}

// ---- data timer and connection check ----

void KSUploadRequest::updateDataTimer() {
  auto p = packet();
  // No data timer runs while a connection is only being kept, or while segment parts run with
  // their own timers. updateTimeoutAbsoluteTime_ records each arm, and dataInteractTimeOut
  // measures lateness from it.
  if (keepConnectionAlive() && (ksUploadRequestIsConnection(p) || isKeepingConn_)) {
    ksupLog(3, "updateDataTimer packet is KSUploadConection or isKeepingConn...");
    return;
  }
  if (isSendingVideoPartInHTTP()) {
    ksupLog(3, "Send Video Part HTTP");
    cancelDataTimer();
    return;
  }
  if (dataTimeoutSecs_ == 0) dataTimeoutSecs_ = KSUploadUtil::dataTimeoutSecs();
  if (dataTimer_ && dataTimer_->isValid()) {
    dataTimer_->setFireDate(platform::Clock::now() + platform::seconds(dataTimeoutSecs_));
  } else {
    std::weak_ptr<platform::Operation> weak = weak_from_this();
    dataTimer_ = platform::Timer::scheduledSeconds(dataTimeoutSecs_, false, [weak] {
      if (auto self = std::static_pointer_cast<KSUploadRequest>(weak.lock())) self->dataInteractTimeOut();
    });
  }
  updateTimeoutAbsoluteTime_ = ksUploadRequestNow();
}

void KSUploadRequest::cancelDataTimer() {
  if (dataTimer_) dataTimer_->invalidate();
  dataTimer_.reset();
}

void KSUploadRequest::dataInteractTimeOut() {
  if (finished_) return;
  auto p = packet();
  // Lateness is the time since the last arm minus the timeout. For example, armed at 100 s with 30
  // s, a fire at 200 s is 70 s late. Past kLatenessSeconds, the first two such fires only
  // reconnect, without using a file retry.
  const double lateness = (ksUploadRequestNow() - updateTimeoutAbsoluteTime_) - dataTimeoutSecs_;
  if (lateness > kLatenessSeconds) {
    if (p) p->traceFormat("timeout actual time:%f count:%d", lateness, updateTimeoutRetryCnt_);
    if (updateTimeoutRetryCnt_ <= 1) {
      connectNextNetStat();
      ++updateTimeoutRetryCnt_;
      return;
    }
  }
  auto session = currentSession();
  ksupLog(0, "[Thread:%p] dataInteractTimeOut file:%s connection ip:%s dataTimeoutSecs:%d offset:%lld",
          static_cast<void*>(this), p ? p->filePath().c_str() : "", session ? session->ipModel().ip.c_str() : "",
          dataTimeoutSecs_, p ? static_cast<long long>(p->offset) : 0LL);
  if (p) p->traceFormat("dataInteractTimeOut offset:%lld", static_cast<long long>(p->offset));
  // The timeout doubles for the rest of the request, and the timer is re-armed. A video may retry
  // up to videoFileRetryCount times and other files up to dataTimeoutRetryCount times, with two
  // more after a trip to the background. timeoutState_ chooses between the control and data error
  // codes.
  dataTimeoutSecs_ = 2 * KSUploadUtil::dataTimeoutSecs();
  ksupLog(2, "[KSUP] updateDataTimer:%d", dataTimeoutSecs_);
  setState(kURTimeout);
  cancelDataTimer();
  updateDataTimer();
  int allowed = ksUploadRequestIsVideo(p) ? KSUploadUtil::videoFileRetryCount() : KSUploadUtil::dataTimeoutRetryCount();
  if (entryBackground_) allowed += 2;
  const int32_t code = timeoutState_ == 0 ? kErrControlTimeout : kErrDataTimeout;
  if (retryCnt_ < allowed) {
    uploadErrCode(code);
    retrySendFile();
  } else {
    if (p) p->traceStr("ready send next file");
    throwErrorCode(code, "发送超时");
  }
}

void KSUploadRequest::checkStatus() {
  // Outside the control and data states, only the data timer is stopped, and the next file is
  // requested if none is current. Inside them, a stream status of 5 reconnects at once; otherwise
  // lost timers are re-armed and reply delays checked.
  if (finished_) return;
  ksupLog(3, "checkStatus request state:%s", descState(state_).c_str());
  if (state_ != kURControl && state_ != kURFile) {
    cancelDataTimer();
    if (!packet()) {
      ksupLog(3, "checkFileStatus packet is nil");
      sendNextFile();
    }
    return;
  }
  if (checkStreamStatus()) return;
  checkTimerState();
  if (uploadSegs_) uploadSegs_->checkTimerValid();
  checkLastProgressRspTime();
}

bool KSUploadRequest::checkStreamStatus() {
  auto p = packet();
  if (!p) return false;
  const int status = sessionMgr_->monitorInputStreamStatus();
  ksupLog(3, "inputstream status:%d", status);
  if (status != 5) return false;
  p->traceFormat("inputstream status:%d", status);
  connectNextNetStat();
  return true;
}

bool KSUploadRequest::checkTimerState() {
  if (dataTimer_ && dataTimer_->isValid()) return false;
  ksupLog(2, "checkTimerState and dataTimer invalid or nil");
  updateDataTimer();
  return true;
}

bool KSUploadRequest::checkLastProgressRspTime() {
  // Applies only while a reply is awaited. For example, with a 30 s timeout and the last reply 25
  // s ago, 25 > 20 doubles the timeout and reconnects, at most connectionMonitorTimes times per
  // file.
  if (!progressRsp_) return false;
  const double wait = ksUploadRequestNow() - lastProgressRespTime_;
  auto p = packet();
  if (p) p->traceFormat("last p rsp:%f", wait);
  if (wait > dataTimeoutSecs_ - 10 && progressRspRetryCnt_ < KSUploadUtil::connectionMonitorTimes()) {
    if (p) p->traceFormat("progress retry:%d", progressRspRetryCnt_);
    dataTimeoutSecs_ = 2 * KSUploadUtil::dataTimeoutSecs();
    ++progressRspRetryCnt_;
    connectNextNetStat();
    return true;
  }
  return false;
}

// ---- session manager events ----

void KSUploadRequest::sessionMgrNotifyProgress(UploadSessionMgr&, UploadSession*, int64_t writeNum, int64_t totalNum) {
  // Progress is reported only in the file state, and it also pushes the data timer back.
  if (state_ != kURFile) return;
  if (auto p = packet()) p->traceFormatNT("(h)p:%lld/%lld", static_cast<long long>(writeNum), static_cast<long long>(totalNum));
  updateDataTimer();
  notifyProgress(writeNum, totalNum);
}

void KSUploadRequest::sessionMgrNotifySuccess(UploadSessionMgr& mgr, UploadSession* session, const std::string& log) {
  // With no file, the next one is requested; a connection packet only waits. On a redirected
  // session, the control packet is skipped when the original session is already working. The
  // manager hears of the connection in every case.
  auto p = packet();
  if (p && !log.empty()) p->traceFormatNT("%s", log.c_str());
  if (!p) {
    sendNextFile();
  } else if (ksUploadRequestIsConnection(p)) {
    ksupLog(2, "connected success and waiting!!!");
    updateConnectionTimer();
  } else {
    auto original = mgr.originalSession();
    const bool sentOnOriginal = session && session->isRedirect() && original && original->currentOk();
    if (!sentOnOriginal) sendControlPacketV2();
  }
  if (auto manager = uploadManager()) platform::RunLoop::main()->post([manager] { manager->notifyConnected(); });
}

void KSUploadRequest::sessionMgrNotifyFail(UploadSessionMgr&, UploadSession*, std::optional<int32_t> ret,
                                           const std::string& msg, const std::string& log) {
  // Only traces the loss, marks the request disconnected and stops the data timer; retries come
  // from the session manager or checkStatus.
  if (auto p = packet()) p->traceFormat("%s net DisConnect errCode:%d", log.c_str(), ret.value_or(0));
  ksupLog(2, "sessionMgrNotifyFail connect error:%s errCode:%d", msg.c_str(), ret.value_or(0));
  setState(kURDisconnected);
  cancelDataTimer();
}

void KSUploadRequest::sessionMgrNotifyIpFind(UploadSessionMgr&, UploadSession*, bool hasModel, const std::string& log) {
  // Each call counts a network retry. Without a model, the file fails with a code that depends on
  // whether a control packet was ever sent.
  cancelDataTimer();
  ++netRetryCnt_;
  auto p = packet();
  if (p && !log.empty()) p->traceFormatNT("%s,IpFind:%d", log.c_str(), hasModel ? 1 : 0);
  if (hasModel || !p) return;
  netRetryCnt_ = 0;
  throwErrorCode(everConnected_ ? kErrNoAddressAfterControl : kErrNoAddress, "服务器连接出错");
}

void KSUploadRequest::sessionMgrNotifyApnChanged(UploadSessionMgr&, UploadSession*, int32_t apnState, int32_t apn) {
  auto p = packet();
  if (p) p->traceFormat("apn changed:%d", apn);
  if (!p) return;
  // State -2 only marks the request disconnected. State 1 restores the base timeout, stops both
  // timers, drops segment parts and resets every retry counter.
  if (apnState == -2) {
    setState(kURDisconnected);
  } else if (apnState == 1) {
    dataTimeoutSecs_ = KSUploadUtil::dataTimeoutSecs();
    cancelDataTimer();
    if (connectionTimer_) connectionTimer_->invalidate();
    connectionTimer_.reset();
    netCancel();
    resetParam();
  }
}

// ---- usage reports ----

void KSUploadRequest::report(const std::shared_ptr<KSUploadPacket>& p, const KSUploadRepInfo& info) {
  // Nothing is reported without a receiver or a packet. The IP model is passed as null when there
  // is no session.
  auto receiver = KSUploadConfigManager::reportDelegate();
  if (!receiver || !p) return;
  auto session = currentSession();
  receiver->uploadRes(session ? &session->ipModel() : nullptr, *p, info);
}

void KSUploadRequest::uploadErrCode(int32_t code) {
  auto p = packet();
  if (!p) return;
  KSUploadRepInfo info;
  info.costTime = 0.0;
  info.errCode = code;
  // The error report carries the file's trace and the current retry count.
  info.msg = p->trace();
  info.retryCnt = retryCnt_;
  report(p, info);
}

void KSUploadRequest::uploadSuccss(double costMilliseconds) {
  KSUploadRepInfo info;
  info.costTime = costMilliseconds;
  info.errCode = 0;
  info.retryCnt = retryCnt_;
  report(packet(), info);
}
