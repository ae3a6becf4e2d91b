/*
 * Runs one log upload as a request that owns itself, on the run loop that called start. A detached
 * thread reads the requested period from the logger and posts the text back. sendLog wraps that
 * text in a packet from the channel and sends it over a fresh connection: first to the address in
 * the upload info, then to the backup report server after a failure or timeout. Every ending
 * passes through stop, which the atomic finished_ flag lets run once, so the delegate hears at
 * most one outcome and later callbacks are ignored.
 */
#include "KynSDK/Logger/HttpLogReportRequest.h"

#include <thread>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynHttpLogConnection.h"
#include "KynSDK/Logger/LogRequestChannel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {
// Renders a period bound as whole seconds for the log line; for example, 3600 gives "3600".
std::string dateText(int32_t seconds) {
  return fmt::format("{}", static_cast<int64_t>(seconds));
}
}  // namespace

std::shared_ptr<HttpLogReportRequest> HttpLogReportRequest::create(std::shared_ptr<LogUploadInfo> info,
                                                                   std::shared_ptr<LogRequestChannel> channel) {
  // Built with make_shared, so shared_from_this and weak_from_this work from start onward.
  return std::make_shared<HttpLogReportRequest>(std::move(info), std::move(channel));
}

HttpLogReportRequest::HttpLogReportRequest(std::shared_ptr<LogUploadInfo> info,
                                           std::shared_ptr<LogRequestChannel> channel)
    : info_(std::move(info)), channel_(std::move(channel)) {
  int32_t requestTimeout = DataStore::sharedInstance()->commonParm()->requestTimeout();
  // A requestTimeout of 30 gives a 120-second overall timer; zero or a negative value falls back
  // to 240.
  timeout_ = requestTimeout > 0 ? requestTimeout * 4.0 : 240.0;
  // A missing info or a non-positive limit keeps 20000 lines.
  maxLogLines_ = info_ && info_->maxLogLines() > 0 ? info_->maxLogLines() : 20000;
  reportLevel_ = info_ ? info_->reportLogLevel() : 0;
}

void HttpLogReportRequest::start() {
  // Abandoned before its start ran (taken over at a hand-over): the one that replaced it runs.
  if (finished_) return;
  // Every later post and timer goes to this loop, so start must run on the thread whose loop
  // should own the request.
  loop_ = platform::RunLoop::current();
  // The request holds itself until finish or abandon, so the caller need not keep a reference.
  keepAlive_ = shared_from_this();
  // seqNo_ tags the packet, and onSendResult uses it to drop results carrying any other tag.
  seqNo_ = channel_ ? channel_->nextSeqNo() : 0;
  // The timer starts before admission is checked, so a stalled upload still ends through
  // onRequestTimeout.
  restartTimer();
  // A missing channel counts as -602; any nonzero code skips collection and goes straight to the
  // retry path.
  int32_t admission = channel_ ? channel_->admissionCode() : -602;
  if (admission != 0) {
    onRequestFail(admission);  // nothing collected: the backup server gets an empty body
    return;
  }
  executeRequest();
}

void HttpLogReportRequest::restartTimer() {
  if (timer_) timer_->invalidate();
  // The weak capture lets the request be freed while the timer is pending; a timer that fires
  // after that does nothing.
  std::weak_ptr<HttpLogReportRequest> weak = weak_from_this();
  timer_ = platform::Timer::scheduledSeconds(
      timeout_, false,
      [weak] {
        if (auto self = weak.lock()) self->onRequestTimeout();
      },
      loop_);
}

void HttpLogReportRequest::executeRequest() {
  std::lock_guard lock(executeLock_);
  // The lock and flag start collection at most once, even if executeRequest is reached twice.
  if (executed_) return;
  executed_ = true;
  // The thread holds a strong reference until processFileThread returns, so the object outlives
  // the detached work.
  std::thread([self = shared_from_this()] { self->processFileThread(); }).detach();
}

void HttpLogReportRequest::processFileThread() {
  KYN_LOG(2, "Get log, level = {}, start time = {}, end time = {}", reportLevel_, dateText(info_->reportBeginTime()),
          dateText(info_->reportEndTime()));
  std::string text = KynLogger::instance()->logStringBegin(info_->reportBeginTime(), info_->reportEndTime());
  std::weak_ptr<HttpLogReportRequest> weak = weak_from_this();
  // The text goes back to loop_ so the rest of the request runs on one thread; if the request is
  // gone by then, the text is dropped.
  loop_->post([weak, text = std::move(text)]() mutable {
    if (auto self = weak.lock()) self->collected(std::move(text));
  });
}

void HttpLogReportRequest::collected(std::string text) {
  // A request that ended while the thread was reading ignores the text.
  if (finished_) return;
  // An empty log is failure code 0 and takes the same retry path as any other failure.
  if (text.empty()) {
    KYN_LOG(0, "upload log, but log Length is 0");
    onRequestFail(0);
    return;
  }
  KYN_LOG(0, "log Length is {}", text.size());
  // body_ is kept so a backup attempt resends the same text without reading the logs again.
  body_ = platform::dataFromString(text);
  sendLog(false);
}

void HttpLogReportRequest::sendLog(bool useBackup) {
  if (finished_) return;
  // The old connection's delegate is cleared before release, so its late callbacks cannot reach
  // this request.
  if (connection_) connection_->clearDelegate();
  connection_.reset();
  std::string address;
  int32_t port = 0;
  if (!useBackup) {
    address = info_->ip();
    port = info_->port();
  } else {
    auto backup = IpInfoMgr::sharedInstance()->backupRptIp();
    if (!backup) {
      // Without a backup server the upload ends here as a failure, so the uploader is free again.
      KYN_LOG(0, "Backup log server = NULL.");
      if (auto delegate = delegate_.lock()) delegate->didUploadFail(info_, -630);
      finish();
      return;
    }
    address = backup->ip();
    // Built-in entries carry port 0: they pair with the first port of the port list.
    port = backup->port();
    if (port <= 0) {
      auto ports = IpInfoMgr::sharedInstance()->portList();
      // With no port list either, port 80 is used.
      port = ports.empty() ? 80 : ports.front();
    }
  }
  connection_ = KynHttpLogConnection::create(address, static_cast<uint16_t>(port));
  // retryCount_ starts at 1 and drops with each send; a failure or timeout ends the request only
  // once it is below zero, that is, after two sends.
  --retryCount_;
  std::weak_ptr<HttpLogReportRequest> weak = weak_from_this();
  connection_->setCallbacks(
      [weak](int32_t state, int64_t length, int32_t tag) {
        if (auto self = weak.lock()) self->onSendResult(state, length, tag);
      },
      [weak](const platform::Data& reply) {
        if (auto self = weak.lock()) self->handleData(reply);
      });
  // A missing channel, or a packet the channel cannot build, fails with -605 and retries toward
  // the backup.
  auto packet = channel_ ? channel_->buildLogReportPacket(seqNo_, body_) : std::nullopt;
  if (!packet) {
    KYN_LOG(0, "upload log: packet not built");
    onRequestFail(-605);
    return;
  }
  KYN_LOG(3, "upload log compressed size:{}", packet->size());
  sendBegin_ = platform::Clock::wallTime();
  int32_t requestTimeout = DataStore::sharedInstance()->commonParm()->requestTimeout();
  // The per-send timeout is at least 60 seconds: a requestTimeout of 30 gives 60, and one of 90
  // gives 90.
  connection_->send(*packet, seqNo_, std::max(60.0, static_cast<double>(requestTimeout)));
}

void HttpLogReportRequest::onSendResult(int32_t state, int64_t length, int32_t tag) {
  if (finished_ || tag != seqNo_) return;
  KYN_LOG(3, "Send command {}, result = {}, tag = {} seqNo = {}", kCommand, state, tag, seqNo_);
  double cost = platform::Clock::wallTime() - sendBegin_;
  // State 2 only means the packet went out; the request keeps waiting for the reply in handleData.
  if (state == 2) {
    KYN_LOG(3, "发送成功 packet size = {} (cost time = {:.4f}s)", length, cost);
    return;
  }
  KYN_LOG(3, "发送失败 :({}) (cost time = {:.4f}s)", getSendResultName(state), cost);
  bool reachable = platform::Reachability::networkStatus() != platform::Reachability::Status::NotReachable;
  // A failed send reports -602 when the device has no network and -605 otherwise.
  onRequestFail(reachable ? -605 : -602);
}

void HttpLogReportRequest::handleData(const platform::Data& reply) {
  if (finished_) return;
  KYN_LOG(2, "command = {}, seqNo = {}", kCommand, seqNo_);
  // An unreadable reply, or a missing channel, fails with code 0 and may retry on the backup.
  auto code = channel_ ? channel_->unpackReplyServiceCode(reply) : std::nullopt;
  if (!code) {
    KYN_LOG(0, "Invalid response data for log report request.");
    onRequestFail(0);
    return;
  }
  onReceivedData(code);
}

void HttpLogReportRequest::onReceivedData(std::optional<int32_t> serviceCode) {
  if (!serviceCode) {
    onRequestFail(0);
    return;
  }
  KYN_LOG(3, "日志上报返回 : KynCode = {}", *serviceCode);
  auto delegate = delegate_.lock();
  // Service code 0 is success; any other code is reported as -805 and is not retried.
  if (*serviceCode == 0) {
    if (delegate) delegate->didUploadSuccess(info_);
  } else if (delegate) {
    delegate->didUploadFail(info_, -805);
  }
  finish();
}

void HttpLogReportRequest::onRequestFail(int32_t code) {
  if (finished_) return;
  KYN_LOG(3, "entry");
  // With two sends spent, the failure code goes to the delegate and the request ends.
  if (retryCount_ < 0) {
    if (auto delegate = delegate_.lock()) delegate->didUploadFail(info_, code);
    finish();
    return;
  }
  // A fresh full timeout covers the backup attempt.
  restartTimer();
  std::weak_ptr<HttpLogReportRequest> weak = weak_from_this();
  // The backup send is posted rather than called, so it runs after the current callback has
  // unwound.
  loop_->post([weak] {
    if (auto self = weak.lock()) self->sendLog(true);
  });
}

void HttpLogReportRequest::onRequestTimeout() {
  if (finished_) return;
  KYN_LOG(3, "entry");
  // Follows the same retry rule as onRequestFail, but the delegate hears of a timeout instead of a
  // code.
  if (retryCount_ < 0) {
    if (auto delegate = delegate_.lock()) delegate->didUploadTimeout(info_);
    finish();
    return;
  }
  restartTimer();
  // Called directly, since the timer fires on loop_ already.
  sendLog(true);
}

void HttpLogReportRequest::abandon() {
  if (!stop()) return;
  KYN_LOG(2, "log upload abandoned with the loop it ran on");
  // Not inside a call of its own, and its loop would never run a release posted there.
  keepAlive_.reset();
}

void HttpLogReportRequest::finish() {
  if (!stop()) return;
  // Let go of ourselves once the current call has returned.
  auto self = std::move(keepAlive_);
  // Without a loop, the reference is released when this function returns.
  if (loop_ && self) loop_->post([self] {});
}

bool HttpLogReportRequest::stop() {
  // exchange lets exactly one caller through, even across threads, so teardown and the final
  // report happen once.
  if (finished_.exchange(true)) return false;
  if (timer_) timer_->invalidate();
  timer_.reset();
  // Clearing the delegate first keeps a late callback of this connection from reaching the
  // request.
  if (connection_) connection_->clearDelegate();
  connection_.reset();
  return true;
}
