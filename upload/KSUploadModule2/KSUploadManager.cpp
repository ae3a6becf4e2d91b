/*
 * Keeps one shared upload manager that holds the waiting packets in a queue and the open requests
 * in a list, both guarded by one recursive lock. start or appendItem opens a request through
 * openRequest, and each request pulls packets with getNextUploadFile. Requests report back through
 * notifyRequestFinish, notifyRequestFinishAndKeepAlive or notifyRequestFinishAndRemove; the first
 * and last of these drop the request, and the first reports the success and failure totals to the
 * delegate once no request is left. While an upload runs, a repeating check timer and the
 * background and foreground observers forward to the open requests. cancel lets every request go
 * and reports each waiting file packet as failed.
 */
#include "upload/KSUploadModule2/KSUploadManager.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "upload/KSUploadModule2/Model/KSUploadKinds.h"
#include "upload/KSUploadModule2/Model/KSUploadRespPacket.h"
#include "upload/KSUploadModule2/Util/KSUploadLog.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

namespace {
// Notification names the application posts on leaving and returning to the foreground;
// applicationEventListen observes both.
constexpr const char* kKSUploadManagerBackground = "UIApplicationDidEnterBackgroundNotification";
constexpr const char* kKSUploadManagerForeground = "UIApplicationWillEnterForegroundNotification";

// Holds the shared manager with its own mutex, so instance() and resetForTesting() can swap it
// from any thread.
struct KSUploadManagerSlot {
  std::mutex mutex;
  std::shared_ptr<KSUploadManager> manager;
};
KSUploadManagerSlot& ksUploadManagerSlot() {
  static platform::Immortal<KSUploadManagerSlot> slot;
  return *slot;
}
}  // namespace

// Built with new because the constructor is private, which rules out make_shared. The manager must
// live in a shared_ptr, since openRequest, the timer and the observers take shared_from_this or
// weak_from_this.
std::shared_ptr<KSUploadManager> KSUploadManager::create() {
  return std::shared_ptr<KSUploadManager>(new KSUploadManager());
}

// Creates the manager on the first call; later calls return the same one until resetForTesting
// empties the slot.
std::shared_ptr<KSUploadManager> KSUploadManager::instance() {
  auto& slot = ksUploadManagerSlot();
  std::lock_guard<std::mutex> guard(slot.mutex);
  if (!slot.manager) slot.manager = create();
  return slot.manager;
}

// Takes the manager out under the slot mutex and cancels it after that mutex is released, so
// delegate callbacks run by cancel can call instance() without blocking on the non-recursive
// mutex; the next instance() builds a fresh manager.
void KSUploadManager::resetForTesting() {
  std::shared_ptr<KSUploadManager> old;
  {
    auto& slot = ksUploadManagerSlot();
    std::lock_guard<std::mutex> guard(slot.mutex);
    old = std::move(slot.manager);
  }
  if (old) old->cancel();
}

// The timer and observer callbacks hold only weak pointers, so once destruction has begun none of
// them can lock the manager again.
KSUploadManager::~KSUploadManager() {
  backgroundToken_.reset();
  foregroundToken_.reset();
  stopCheckTimer();
}

// Replaces the whole waiting queue with the given packets in order: optional::emplace destroys any
// earlier deque and builds a new one from the range.
void KSUploadManager::setFiles(std::vector<std::shared_ptr<KSUploadPacket>> files) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  files_.emplace(files.begin(), files.end());
}

// Copies the waiting packets; an unset queue gives an empty list.
std::vector<std::shared_ptr<KSUploadPacket>> KSUploadManager::files() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!files_) return {};
  return {files_->begin(), files_->end()};
}

size_t KSUploadManager::requestCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return reqQueue_.size();
}

// The request is added to reqQueue_ before upload() runs, so its first getNextUploadFile finds it
// in the list; a request missing from the list is treated as let go and gets no file.
void KSUploadManager::openRequest() {
  ksupLog(3, "[KSUP] open one request");
  auto request = KSUploadRequest::create();
  request->setUploadManager(shared_from_this());
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    reqQueue_.push_back(request);
  }
  request->upload();
}

// Caller holds lock_. Compares the exact dynamic type, so only a packet whose most derived type is
// KSUploadConection counts.
bool KSUploadManager::hasConnectionPacketLocked() const {
  if (!files_) return false;
  return std::any_of(files_->begin(), files_->end(),
                     [](const auto& p) { return p && typeid(*p) == typeid(KSUploadConection); });
}

// Does nothing while no file waits. With keep-alive on and requests already open, no new request
// opens: each open request either keeps its connection timer alive, when a keep-alive packet is
// queued, or is told to send its next file. Otherwise one request opens, and appendItem or
// notifyConnected may add more.
void KSUploadManager::start() {
  std::vector<std::shared_ptr<KSUploadRequest>> open;
  bool connectionPacket = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!files_ || files_->empty()) return;
    // The list is copied under the lock, so the requests are driven below without holding it.
    open = reqQueue_;
    connectionPacket = hasConnectionPacketLocked();
  }
  applicationEventListen();
  startCheckTimer();
  beginTime_ = platform::Clock::wallTime();
  const bool keepAlive = KSUploadUtil::keepConnectionAlive();
  if (keepAlive && !open.empty()) {
    ksupLog(2, "connection already exist files:%zu isConnectionPacket:%d", files().size(), connectionPacket ? 1 : 0);
    for (auto& r : open) {
      if (connectionPacket) {
        r->perform([](KSUploadRequest& q) { q.keepConnectionTimerAlive(); });
      } else {
        r->perform([](KSUploadRequest& q) { q.sendNextFile(); });
      }
    }
    return;
  }
  if (keepAlive) ksupLog(2, "[KSUP] start upload. total file:%zu, queue count:%zu", files().size(), open.size());
  openRequest();
}

std::shared_ptr<KSUploadPacket> KSUploadManager::getNextUploadFile(const KSUploadRequest& asking) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ksupLog(3, "getNextUploadFile before:%zu", files_ ? files_->size() : 0);
  // Decided under the lock that cancel() holds while it lets its requests go: a request that saw no
  // cancel just before it asked still gets nothing of the files queued after the cancel.
  const bool ours =
      std::any_of(reqQueue_.begin(), reqQueue_.end(), [&](const auto& r) { return r.get() == &asking; });
  if (!ours) {
    ksupLog(2, "getNextUploadFile: request(%p) was let go", static_cast<const void*>(&asking));
    return nullptr;
  }
  // Oldest first. Once taken here, the packet is gone from the queue, so deleteItem can reach it
  // only through the request that holds it.
  if (!files_ || files_->empty()) return nullptr;
  auto packet = files_->front();
  files_->pop_front();
  ksupLog(3, "getNextUploadFile end:%zu", files_->size());
  return packet;
}

// Opens a request when none is open, or when fewer than maxUpCnt_ are open, open requests do not
// outnumber waiting files and at least three files wait. For example, with maxUpCnt_ 3, one open
// request and three waiting files, the checks 1<3, 1<=3 and 3>=3 all pass and a second request
// opens; with two files waiting, none opens.
void KSUploadManager::appendItem(std::shared_ptr<KSUploadPacket> packet) {
  bool open = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // startCheckTimer leaves a still-valid timer alone, so appending repeatedly keeps a single
    // timer.
    startCheckTimer();
    ksupLog(3, "[KSUP] append file:%s", packet ? packet->name().c_str() : "");
    if (!files_) files_.emplace();
    files_->push_back(std::move(packet));
    const size_t requests = reqQueue_.size();
    const size_t waiting = files_->size();
    open = requests == 0 ||
           (requests < static_cast<size_t>(maxUpCnt_) && requests <= waiting && waiting >= 3);
  }
  // openRequest takes lock_ itself and starts the upload, so it is called after the guard is
  // released.
  if (open) openRequest();
}

// Looks at the packet each open request is currently sending; only the first match is cancelled.
bool KSUploadManager::cancelRunningFile(const std::string& path) {
  for (auto& r : reqQueue_) {
    auto p = r->packet();
    if (p && p->filePath() == path) {
      // The request may move on to its next file before it gets to the cancel: the cancel names
      // this file and does nothing once the file is no longer the request's current one.
      r->perform([p](KSUploadRequest& q) { q.cancelCurrentFile(p); });
      return true;
    }
  }
  return false;
}

// A file still waiting is simply removed and gets no result of its own; a file already handed to a
// request is cancelled through that request.
bool KSUploadManager::deleteItem(const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ksupLog(3, "[KSUP] delete file:%s", path.c_str());
  if (files_) {
    auto it = std::find_if(files_->begin(), files_->end(), [&](const auto& p) { return p && p->filePath() == path; });
    if (it != files_->end()) {
      files_->erase(it);
      return true;
    }
  }
  return cancelRunningFile(path);
}

// Affects only a file a request is sending: a waiting file with this path stays queued, and false
// is returned for it.
bool KSUploadManager::pause(const std::string& path) {
  if (path.empty()) return false;
  ksupLog(2, "[KSUP] cancel file:%s", path.c_str());
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return cancelRunningFile(path);
}

void KSUploadManager::cancel() {
  ksupLog(2, "[KSUP] cancel upload");
  // Stopped first, so checkState cannot open a new request for files that are about to be cleared.
  stopCheckTimer();
  std::vector<std::shared_ptr<KSUploadRequest>> requests;
  std::vector<std::shared_ptr<KSUploadPacket>> waiting;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    requests = std::move(reqQueue_);
    // A moved-from vector is left valid but not guaranteed empty, so it is cleared explicitly.
    reqQueue_.clear();
    // Under the lock, as getNextUploadFile asks: once a request is no longer the manager's, it is
    // also marked cancelled, and ends instead of keeping its connection for files to come.
    for (auto& r : requests) r->cancelFromManager();
    // The waiting packets are copied before reset() drops the queue, so they can still be reported
    // after the lock is released.
    if (files_) waiting.assign(files_->begin(), files_->end());
  }
  // Clears the queue and zeroes both counters, so the cancel failures reported below start
  // failNum_ afresh.
  reset();
  // Files that never reached a request are reported too: every file queued ends in one result.
  auto d = delegate();
  for (auto& p : waiting) {
    // Null entries and keep-alive packets get no result.
    if (!p || typeid(*p) == typeid(KSUploadConection)) continue;
    int32_t index = 0;
    // Only photo packets carry an index (their curNum); every other kind reports index 0.
    if (auto photo = std::dynamic_pointer_cast<KSUploadPhoto>(p)) index = photo->curNum;
    notifyFail(index, p->filePath(), {KSUploadRequest::kErrCancelled, KSUploadRequest::kCancelledDomain});
  }
  (void)d;
}

void KSUploadManager::clearUpInfo() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  files_.reset();
}

// Empties the waiting queue and zeroes both counters; open requests are left as they are.
void KSUploadManager::reset() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  clearUpInfo();
  succNum_ = 0;
  failNum_ = 0;
}

// Forgets the requests without cancelling them, then drops the waiting queue.
void KSUploadManager::freeAllData() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  reqQueue_.clear();
  clearUpInfo();
}

// Iterates over a copy of reqQueue_ and tells each request to finish rather than cancel; the timer
// then stops and requests and waiting files are dropped.
void KSUploadManager::checkRetainCountBeforeRelease() {
  for (auto& r : std::vector<std::shared_ptr<KSUploadRequest>>(reqQueue_)) {
    r->perform([](KSUploadRequest& q) { q.finishUpload(); });
  }
  stopCheckTimer();
  freeAllData();
}

// Opens one more request only when at least three files wait and fewer than maxUpCnt_ requests are
// open. Unlike appendItem, it does not compare the number of requests with the number of waiting
// files.
void KSUploadManager::notifyConnected() {
  bool open = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const size_t waiting = files_ ? files_->size() : 0;
    open = waiting >= 3 && reqQueue_.size() < static_cast<size_t>(maxUpCnt_);
  }
  if (open) openRequest();
}

// Runs every kCheckSeconds from the check timer. Each open request checks itself, and when no
// request is open but files still wait, a new one opens, so such a queue does not stall.
void KSUploadManager::checkState() {
  std::vector<std::shared_ptr<KSUploadRequest>> requests;
  bool open = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ksupLog(2, "begin check state queue count:%zu", reqQueue_.size());
    requests = reqQueue_;
    open = reqQueue_.empty() && files_ && !files_->empty();
  }
  for (auto& r : requests) r->perform([](KSUploadRequest& q) { q.checkStatus(); });
  if (open) openRequest();
  // Only logs when the shared request queue holds more operations than its concurrency limit;
  // nothing is changed.
  auto queue = KSUploadRequest::sharedQueue();
  if (static_cast<int>(queue->operationCount()) > queue->maxConcurrentOperationCount()) {
    ksupLog(0, "maxConcurrentOperationCount:%d operationCount:%zu", queue->maxConcurrentOperationCount(),
            queue->operationCount());
  }
}

// Keeps a single repeating timer and leaves a valid one in place. The callback holds a weak
// pointer, so the timer does not keep the manager alive.
void KSUploadManager::startCheckTimer() {
  if (checkTimer_ && checkTimer_->isValid()) return;
  std::weak_ptr<KSUploadManager> weak = weak_from_this();
  checkTimer_ = platform::Timer::scheduledSeconds(kCheckSeconds, true, [weak] {
    if (auto self = weak.lock()) self->checkState();
  });
}

void KSUploadManager::stopCheckTimer() {
  if (checkTimer_) checkTimer_->invalidate();
  checkTimer_.reset();
}

// Replaces a timer that exists but has become invalid. A timer that was stopped, and so reset to
// null, is not restarted here.
void KSUploadManager::checkTimerStatus() {
  if (checkTimer_ && !checkTimer_->isValid()) {
    ksupLog(0, "manager monitor time invalid...");
    checkTimer_.reset();
    startCheckTimer();
  }
}

// Resets the earlier tokens before taking new ones, so each start() leaves one background and one
// foreground token.
void KSUploadManager::applicationEventListen() {
  removeApplicationEventListen();
  std::weak_ptr<KSUploadManager> weak = weak_from_this();
  auto& center = platform::NotificationCenter::defaultCenter();
  backgroundToken_ = center.addObserverForName(kKSUploadManagerBackground, platform::Value(), [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->applicationWillEnterBackground();
  });
  foregroundToken_ = center.addObserverForName(kKSUploadManagerForeground, platform::Value(), [weak](const platform::Notification&) {
    if (auto self = weak.lock()) self->applicationWillEnterForeground();
  });
}

void KSUploadManager::removeApplicationEventListen() {
  backgroundToken_.reset();
  foregroundToken_.reset();
}

// Restarts the check timer if it has become invalid, then forwards the event to each open request
// over a copy of the list.
void KSUploadManager::applicationWillEnterBackground() {
  ksupLog(3, "manager applicationWillEnterBackground");
  checkTimerStatus();
  for (auto& r : std::vector<std::shared_ptr<KSUploadRequest>>(reqQueue_)) {
    r->perform([](KSUploadRequest& q) { q.applicationWillEnterBackground(); });
  }
}

// Same order as the background case: the timer is checked first, then each open request is told.
void KSUploadManager::applicationWillEnterForeground() {
  ksupLog(3, "manager applicationWillEnterForeground");
  checkTimerStatus();
  for (auto& r : std::vector<std::shared_ptr<KSUploadRequest>>(reqQueue_)) {
    r->perform([](KSUploadRequest& q) { q.applicationWillEnterForeground(); });
  }
}

// The path form is tried first; the index form is used only when the delegate answers false.
void KSUploadManager::notifySucess(int32_t index, const std::string& file, const std::shared_ptr<KSUploadRespPacket>& data) {
  ksupLog(2, "notifySuccess");
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ++succNum_;
  }
  if (auto d = delegate()) {
    if (!d->ksUploadSucess(file, data)) d->ksUploadIndexSucess(index, data);
  }
  // A picture response that carries an album id is also broadcast under kAlbumPicOkNotification
  // with the file path and album id.
  auto pic = std::dynamic_pointer_cast<KSUploadPicInfoResp>(data);
  if (pic && !pic->albumId.empty()) {
    platform::Value::Dictionary info;
    info["file"] = platform::Value(file);
    info["albumId"] = platform::Value(pic->albumId);
    platform::NotificationCenter::defaultCenter().postNotificationName(kAlbumPicOkNotification, platform::Value(info));
  }
}

void KSUploadManager::notifyFail(int32_t index, const std::string& file, const KSUploadError& error) {
  ksupLog(2, "notifyFail");
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ++failNum_;
  }
  // Same fallback as for success: the index form is used only when the path form answers false.
  if (auto d = delegate()) {
    if (!d->ksUploadFail(file, error)) d->ksUploadIndexFail(index, error);
  }
}

void KSUploadManager::notifyProcess(int32_t index, const std::string& file, int64_t recvlen, int64_t totallen) {
  auto d = delegate();
  if (!d) return;
  // The counts come from the server's progress replies as well: the app sees 0..1 of the whole.
  totallen = std::max<int64_t>(totallen, 0);
  recvlen = std::clamp<int64_t>(recvlen, 0, totallen);
  // Forms are tried in order (received/total, path progress, index progress), and the first one
  // that answers true ends the chain.
  if (d->ksUploadRecvTotal(file, recvlen, totallen)) return;
  // Example: recvlen 150 with totallen 100 is clamped to 100, giving 1.0; a totallen of 0 gives 0
  // without dividing.
  const float progress = totallen != 0 ? static_cast<float>(recvlen) / static_cast<float>(totallen) : 0.0f;
  if (d->ksUploadProgress(file, progress)) return;
  d->ksUploadIndexProgress(index, progress);
}

void KSUploadManager::notifyReadyUploadV2(const std::string& path, bool state) {
  if (auto d = delegate()) d->ksUploadReadyV2(path, state);
}

void KSUploadManager::notifyBeginUpload(const std::shared_ptr<KSUploadPacket>& packet) {
  if (auto d = delegate()) d->ksUploadBegin(packet);
}

// Removes the request. Only the last request to finish reports the totals, drops the observers,
// stops the timer and calls ksUploadFinish; a null request is ignored.
void KSUploadManager::notifyRequestFinish(const std::shared_ptr<KSUploadRequest>& request, bool isExplicitCancel) {
  if (!request) return;
  int32_t succ = 0, fail = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    reqQueue_.erase(std::remove(reqQueue_.begin(), reqQueue_.end(), request), reqQueue_.end());
    if (!reqQueue_.empty()) return;
    succ = succNum_;
    fail = failNum_;
  }
  // Elapsed time runs from the last start() or restart in notifyRequestFinishAndRemove, converted
  // to milliseconds.
  ksupLog(2, "[KSUpload] notifyRequestFinish send all file cost time:%f ms succNum:%d failNum:%d isExplicitCancel:%d",
          (platform::Clock::wallTime() - beginTime_) * 1000, succ, fail, isExplicitCancel ? 1 : 0);
  removeApplicationEventListen();
  stopCheckTimer();
  if (auto d = delegate()) d->ksUploadFinish(succ, fail, isExplicitCancel);
}

// Reports the totals without touching reqQueue_ or the observers, so the request stays open for
// later files; only the timer stops.
void KSUploadManager::notifyRequestFinishAndKeepAlive(bool isExplicitCancel) {
  int32_t succ = 0, fail = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    succ = succNum_;
    fail = failNum_;
  }
  ksupLog(2, "[KSUpload] notifyRequestFinishAndKeepAlive send all file cost time:%f ms succNum:%d failNum:%d isExplicitCancel:%d",
          (platform::Clock::wallTime() - beginTime_) * 1000, succ, fail, isExplicitCancel ? 1 : 0);
  stopCheckTimer();
  if (auto d = delegate()) d->ksUploadFinish(succ, fail, isExplicitCancel);
}

// Drops the request and stops the timer. When no request is left, files still wait and none of
// them is a keep-alive packet, a fresh request opens and the elapsed-time clock and the timer
// restart. No totals reach the delegate here.
void KSUploadManager::notifyRequestFinishAndRemove(const std::shared_ptr<KSUploadRequest>& request) {
  bool open = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    reqQueue_.erase(std::remove(reqQueue_.begin(), reqQueue_.end(), request), reqQueue_.end());
    const bool connectionPacket = hasConnectionPacketLocked();
    const size_t waiting = files_ ? files_->size() : 0;
    ksupLog(2, "[KSUpload] notifyRequestFinishAndRemove filecount:%zu isConnectionPacket:%d", waiting, connectionPacket ? 1 : 0);
    open = reqQueue_.empty() && waiting > 0 && !connectionPacket;
  }
  stopCheckTimer();
  if (open) {
    beginTime_ = platform::Clock::wallTime();
    openRequest();
    startCheckTimer();
  }
}
