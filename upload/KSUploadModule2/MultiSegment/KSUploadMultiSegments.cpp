/*
 * Uploads one video packet as fixed-size parts posted in parallel, each on its own KSUploadHttp
 * with its own timeout timer. upload() takes the next part at currOffset_ and posts it, repeating
 * until complicatingCount_ parts are in flight or the data runs out. The delegate calls sendNext()
 * once it has decoded a part's reply; sendNext retires that part, adds its size to writeBytes_ and
 * refills the freed slot. A part that times out or fails is resent on the same connection up to
 * videoPartRetryCount times; after that, everything is cancelled and the delegate is told of the
 * failure. The recursive lock_ guards the list and the offsets, and upload() is entered again
 * under it from sendNext.
 */
#include "upload/KSUploadModule2/MultiSegment/KSUploadMultiSegments.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "upload/KSUploadModule2/Model/KSUploadVideo.h"
#include "upload/KSUploadModule2/Util/KSUploadLog.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

std::string KSMultiSegmentsUploadInfo::description() const {
  return ksupFormat("offset = %lld, writeBytes = %lld, totalBytes = %lld, retryTime = %d, startTime = %f",
                    static_cast<long long>(offset), static_cast<long long>(writeBytes),
                    static_cast<long long>(totalBytes), retryTime, startTime);
}

// Afterwards timer is null, so a timer that fires late no longer matches this part in timeOut.
void KSMultiSegmentsUploadInfo::stopTimer() {
  if (timer) timer->invalidate();
  timer.reset();
}

// A part that leaves the list through sendNext, cancel or the owner's destruction still has its
// connection cancelled and its timer stopped once its last reference goes.
KSMultiSegmentsUploadInfo::~KSMultiSegmentsUploadInfo() {
  stopTimer();
  if (httpUpload) httpUpload->cancel();
}

// The constructor is private so the object always lives in a shared_ptr; getHttpUpload and
// updateTimer rely on shared_from_this and weak_from_this. Part size, concurrency and the first
// timeout are read once here.
std::shared_ptr<KSUploadMultiSegments> KSUploadMultiSegments::create(std::shared_ptr<KSUploadPacket> packet) {
  auto self = std::shared_ptr<KSUploadMultiSegments>(new KSUploadMultiSegments());
  self->videosize_ = KSUploadUtil::videoPartSize();
  self->complicatingCount_ = KSUploadUtil::videoComplicatingCount();
  self->timeoutSecs_ = KSUploadUtil::dataTimeoutSecs();
  self->initWithPacket(std::move(packet));
  ksupLog(2, "init: _currOffset = %lld, _totalBytes = %lld", static_cast<long long>(self->currOffset_),
          static_cast<long long>(self->totalBytes_));
  return self;
}

KSUploadMultiSegments::~KSUploadMultiSegments() {
  delegate_ = nullptr;
  uploadInfoList_.clear();
}

// Only a KSUploadVideo sets the offsets; other packet types keep the previous values. totalBytes_
// is the file size plus the description size, for example 10,000,000 + 200 = 10,000,200.
// currOffset_ and writeBytes_ both start at the packet's offset, so bytes from an earlier attempt
// already count as written.
void KSUploadMultiSegments::initWithPacket(std::shared_ptr<KSUploadPacket> packet) {
  if (!packet) return;
  packet_ = std::move(packet);
  if (std::dynamic_pointer_cast<KSUploadVideo>(packet_)) {
    currOffset_ = packet_->offset;
    totalBytes_ = static_cast<int64_t>(KSUploadUtil::getFileSize(packet_->filePath())) +
                  static_cast<int64_t>(packet_->descData().size());
    writeBytes_ = packet_->offset;
  }
}

// Used after cancel(), which zeroes the offsets, to load them again from the same or a new packet.
void KSUploadMultiSegments::setPacket(std::shared_ptr<KSUploadPacket> packet) {
  if (!packet) return;
  initWithPacket(std::move(packet));
  ksupLog(2, "setPacket: _currOffset = %lld, _totalBytes = %lld", static_cast<long long>(currOffset_),
          static_cast<long long>(totalBytes_));
}

size_t KSUploadMultiSegments::partsInFlight() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return uploadInfoList_.size();
}

bool KSUploadMultiSegments::isUploading() const { return partsInFlight() > 0; }

// Called from upload() with lock_ already held. Returning null when the list is full is what ends
// upload()'s loop. The delegate is this object, and replies are matched back to their part by the
// http object's address.
std::shared_ptr<KSUploadHttp> KSUploadMultiSegments::getHttpUpload() {
  if (static_cast<int32_t>(uploadInfoList_.size()) >= complicatingCount_) {
    ksupLog(2, "getHttpUpload: _uploadInfoList is full");
    return nullptr;
  }
  auto http = KSUploadHttp::create();
  http->setDelegate(std::static_pointer_cast<KSUploadHttpDelegate>(shared_from_this()));
  http->setPort(port_);
  http->setUrl(address_);
  http->setHostName(hostName_);
  ksupLog(2, "getHttpUpload: port = %d, addr = %s", port_, address_.c_str());
  return http;
}

// The body is a header followed by the part's bytes. The header is built from the part length, the
// part's offset and the bytes left from that offset. For example, with totalBytes_ 1000, offset
// 600 and a 300-byte part, it carries 300, 600 and 400.
void KSUploadMultiSegments::postPart(KSMultiSegmentsUploadInfo& info, const platform::Data& part) {
  auto video = std::static_pointer_cast<KSUploadVideo>(packet_);
  platform::Data body = video->packHeadWithPartDataLen(static_cast<int64_t>(part.size()), info.offset,
                                                       totalBytes_ - info.offset);
  body.insert(body.end(), part.begin(), part.end());
  info.httpUpload->postData(body);
}

// The loop ends on an empty or missing part (the end of the data) or when no slot is free. For
// example, with 1 MiB parts, 3 slots and 2.5 MiB of data, it posts parts at 0, 1 MiB and 2 MiB
// (0.5 MiB), then stops at the empty read. currOffset_ moves by the real part size, so the last
// short part lands exactly on the end.
void KSUploadMultiSegments::upload() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto video = std::dynamic_pointer_cast<KSUploadVideo>(packet_);
  if (!video) return;
  for (;;) {
    auto part = video->getSegmentData(currOffset_, videosize_);
    if (!part || part->empty()) return;
    auto http = getHttpUpload();
    if (!http) return;
    auto info = std::make_shared<KSMultiSegmentsUploadInfo>();
    info->httpUpload = http;
    info->offset = currOffset_;
    info->totalBytes = static_cast<int64_t>(part->size());
    currOffset_ += info->totalBytes;
    ksupLog(2, "httpUpload:%p part:%zu, offset:%lld, filelen:%lld", static_cast<void*>(http.get()), part->size(),
            static_cast<long long>(info->offset), static_cast<long long>(totalBytes_ - info->offset));
    uploadInfoList_.push_back(info);
    // The timer is armed before the post, so a part whose connection never reports anything still
    // times out.
    updateTimer(*info, timeoutSecs_);
    info->startTime = platform::Clock::wallTime();
    postPart(*info, *part);
    ksupLog(2, "upload: uploadInfo = %s", info->description().c_str());
  }
}

// The delay is never below dataTimeoutSecs. A live timer only has its fire date moved forward from
// now. The callback needs the timer's own address to find its part, but that address exists only
// after scheduledSeconds returns, so it is written into the shared holder afterwards. The weak
// pointer keeps a pending timer from holding this object alive.
void KSUploadMultiSegments::updateTimer(KSMultiSegmentsUploadInfo& info, int32_t seconds) {
  const int32_t secs = std::max(seconds, KSUploadUtil::dataTimeoutSecs());
  if (info.timer && info.timer->isValid()) {
    info.timer->setFireDate(platform::Clock::now() + platform::seconds(secs));
    return;
  }
  std::weak_ptr<KSUploadMultiSegments> weak = weak_from_this();
  std::shared_ptr<platform::Timer> timer;
  auto holder = std::make_shared<const platform::Timer*>(nullptr);
  timer = platform::Timer::scheduledSeconds(secs, false, [weak, holder] {
    if (auto self = weak.lock()) self->timeOut(*holder);
  });
  *holder = timer.get();
  info.timer = timer;
}

// Returns null for a connection whose part was already retired or cancelled, so late callbacks
// from it are ignored.
std::shared_ptr<KSMultiSegmentsUploadInfo> KSUploadMultiSegments::getUploadInfo(const KSUploadHttp& http) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& i : uploadInfoList_) {
    if (i->httpUpload.get() == &http) return i;
  }
  return nullptr;
}

// The part's count is clamped to its own size. Overall progress is writeBytes_ (finished parts
// plus any resumed offset) plus what each in-flight part has written. For example, 2 MiB done with
// parts at 300 KiB and 100 KiB gives 2.4 MiB. Each report also pushes that part's timeout back.
void KSUploadMultiSegments::httpUploadSend(int64_t written, int64_t total, KSUploadHttp& http) {
  (void)total;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto info = getUploadInfo(http);
  if (!info) return;
  info->writeBytes = std::min(written, info->totalBytes);
  updateTimer(*info, timeoutSecs_);
  int64_t sent = writeBytes_;
  for (const auto& i : uploadInfoList_) sent += i->writeBytes;
  if (delegate_) delegate_->notifySegmentProcess(sent, totalBytes_);
}

// Both references are held because the delegate's handling may call sendNext or cancel, dropping
// this object's or the owner's last reference to either of them during the call.
void KSUploadMultiSegments::httpUploadRecvData(const platform::Data& data, KSUploadHttp& http) {
  auto keep = shared_from_this();
  auto keepHttp = http.shared_from_this();
  if (!getUploadInfo(http)) return;
  ksupLog(2, "segment reply connect:%f data:%f", http.connectTime(), http.dataTime());
  if (delegate_) delegate_->notifySegmentDecode(data, http);
}

// The timer is stopped and the delegate detached before removal, so the finished connection's
// later callbacks no longer reach this object. upload() then fills the freed slot.
void KSUploadMultiSegments::sendNext(KSUploadHttp& http) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto info = getUploadInfo(http);
  if (!info) return;
  writeBytes_ += info->totalBytes;
  info->stopTimer();
  info->httpUpload->setDelegate({});
  uploadInfoList_.erase(std::remove(uploadInfoList_.begin(), uploadInfoList_.end(), info), uploadInfoList_.end());
  upload();
  if (currOffset_ == totalBytes_ && uploadInfoList_.empty()) ksupLog(2, "sendNext: all finished!");
}

// Each timeout doubles timeoutSecs_ for every later timer of this object. Resetting writeBytes
// makes overall progress drop this part's bytes until it is resent. Once retries run out, all
// parts are cancelled before the delegate hears kErrPartTimeout.
void KSUploadMultiSegments::timeOut(const platform::Timer* timer) {
  auto keep = shared_from_this();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  timeoutSecs_ = 2 * KSUploadUtil::dataTimeoutSecs();
  std::shared_ptr<KSMultiSegmentsUploadInfo> info;
  for (const auto& i : uploadInfoList_) {
    if (i->timer && i->timer.get() == timer) {
      info = i;
      break;
    }
  }
  if (!info) return;
  info->stopTimer();
  info->writeBytes = 0;
  ksupLog(2, "time out address:%s, port:%d uploadInfo = %s", address_.c_str(), port_, info->description().c_str());
  if (retryUpload(info.get())) return;
  if (packet_) packet_->traceFormat("timeout address:%s,port:%d info:%s", address_.c_str(), port_, info->description().c_str());
  cancel();
  if (delegate_) delegate_->notifySegmentFailed(kErrPartTimeout, "分片发送超时");
}

// Same path as a timeout, except that the delegate gets kErrPartFailed with the error's domain.
void KSUploadMultiSegments::httpUploadFail(const platform::NetError& error, KSUploadHttp& http) {
  auto keep = shared_from_this();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto info = getUploadInfo(http);
  if (!info) return;
  info->writeBytes = 0;
  info->stopTimer();
  ksupLog(2, "httpUploadFail:errorCode = %d, uploadInfo = %s", error.code, info->description().c_str());
  if (retryUpload(info.get())) return;
  if (packet_) packet_->traceFormat("httpUploadFail address:%s,port:%d info:%s", address_.c_str(), port_, info->description().c_str());
  cancel();
  if (delegate_) delegate_->notifySegmentFailed(kErrPartFailed, error.domain);
}

// Returns false when the limit is reached, the packet is not a video or the part cannot be read
// again. The caller then cancels everything. With a limit of 3, a part is posted at most four
// times. The same http object is reused, so getUploadInfo still finds this part.
bool KSUploadMultiSegments::retryUpload(KSMultiSegmentsUploadInfo* info) {
  if (!info) return false;
  ksupLog(2, "retryUpload:uploadInfo = %s", info->description().c_str());
  if (info->retryTime >= KSUploadUtil::videoPartRetryCount()) return false;
  auto video = std::dynamic_pointer_cast<KSUploadVideo>(packet_);
  if (!video) return false;
  info->httpUpload->cancel();
  auto part = video->getSegmentData(info->offset, videosize_);
  if (!part) return false;
  ++info->retryTime;
  updateTimer(*info, timeoutSecs_);
  postPart(*info, *part);
  return true;
}

// Delegates are detached before each connection is cancelled, so the cancel does not call back
// into this object. writeBytes_ is left as it is; setPacket sets it again for a video packet.
void KSUploadMultiSegments::cancel() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ksupLog(2, "cancel upload");
  for (auto& i : uploadInfoList_) {
    i->httpUpload->setDelegate({});
    i->httpUpload->cancel();
    i->stopTimer();
  }
  uploadInfoList_.clear();
  currOffset_ = 0;
  totalBytes_ = 0;
}

// Re-arms any part whose timer is missing or no longer valid. It always returns true.
bool KSUploadMultiSegments::checkTimerValid() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (auto& i : uploadInfoList_) {
    if (!(i->timer && i->timer->isValid())) {
      ksupLog(0, "KSMultiSegmentsUploadInfo timer invalid");
      updateTimer(*i, timeoutSecs_);
    }
  }
  return true;
}

// Pushes every part's timeout forward from now.
void KSUploadMultiSegments::applicationWillEnterForeground() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (auto& i : uploadInfoList_) updateTimer(*i, timeoutSecs_);
}
