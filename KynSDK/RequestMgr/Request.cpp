#include "KynSDK/RequestMgr/Request.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "Brio/hxp/HXP_PROTOCAL.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "KynSDK/Logger/LogReport.h"
#include "KynSDK/LoginMgr/LoginMgr.h"
#include "KynSDK/Protocol/CHxpCompressCli.h"
#include "KynSDK/Protocol/KSTraceString_.h"
#include "KynSDK/Protocol/KynData.h"
#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/KynPacketCodec.h"
#include "KynSDK/Protocol/KynPacketWrapper.h"
#include "KynSDK/Protocol/RequestDataPacker.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/RequestMgr/RequestMgr.h"
#include "KynSDK/SessionMgr/HorseRaceMgr.h"
#include "KynSDK/SessionMgr/KynSessionMgr.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"

namespace {

std::mutex gSeqMutex;
// The number handed out last (0: none yet in this process).
int32_t gSeqNo = 0;
std::atomic<bool> gUsePacker{false};
std::mutex gRenewerMutex;
Request::A2Renewer gRenewer;

// The request thread: a thread whose run loop runs until stopped; an exception that escapes a task
// ends it, and a new one takes its place. The service's objects are used by one request thread at
// a time: a thread holds `service` while it runs its loop, so that a successor made while the
// thread it replaces is still inside a task runs nothing until that task has returned.
struct RequestThreadState {
  std::mutex mutex;
  std::shared_ptr<platform::RunLoop> loop;
  std::vector<std::thread> threads;                       // ended or running; joined at reset
  std::vector<std::shared_ptr<platform::RunLoop>> loops;  // of every thread, stopped at reset
  // A thread was given up: the next one takes over what its loop served.
  bool handOverPending = false;
  // The loop of the last thread that got `service` and runs (its successor may still wait).
  std::shared_ptr<platform::RunLoop> started;
  std::mutex service;
};
RequestThreadState& threadState() {
  // Never destroyed: the thread may still run while the process exits.
  static auto* state = new RequestThreadState;
  return *state;
}

void doThreadException(const std::optional<std::string>& reason, const std::shared_ptr<platform::RunLoop>& loop);
void takeOverService();

void runRequests(std::shared_ptr<std::promise<std::shared_ptr<platform::RunLoop>>> ready, bool takeOver) {
  platform::Thread::setCurrentName("RequestThread");
  auto loop = platform::RunLoop::current();
  // Published first: the thread that made this one may be the one it waits for below.
  ready->set_value(loop);
  auto& st = threadState();
  std::unique_lock service(st.service);
  {
    std::lock_guard lock(st.mutex);
    st.started = loop;
    // Not when this thread was given up or reset meanwhile as well: its loop is stopped.
    if (takeOver) takeOver = st.loop == loop;
  }
  try {
    if (takeOver) takeOverService();
    loop->run();
  } catch (const std::exception& e) {
    KYN_LOG(0, "requestThread:({}) exception:{}", "Request", e.what());
    doThreadException(std::string(e.what()), loop);
  } catch (...) {
    KYN_LOG(0, "requestThread exception");
    doThreadException(std::nullopt, loop);
  }
}

void takeOverService() {
  // The thread given up has left its last task. Its loop no longer runs, so nothing it served
  // (the sessions' streams, the session and heartbeat timers, the reachability watcher) would be
  // heard again: the sessions are closed and opened anew here, with everything bound to this
  // thread's loop.
  KYN_LOG(0, "request thread replaced: the long connection is opened again on the new thread");
  KynSessionMgr::takeOverOnCurrentThread();
  HorseRaceMgr::takeOverOnCurrentThread();
  IPSpeedTestMgr::takeOverOnCurrentThread();
  // A pushed log level's timer, the log uploads under way (the log report's and the login
  // bridge's) and the DNS answers on their way back move here as well.
  LogReport::takeOverOnCurrentThread();
  LoginMgr::takeOverOnCurrentThread();
  KynDNSMgr::takeOverOnCurrentThread();
}

// On the failed thread, which still holds `service`: its successor runs nothing yet.
void doThreadException(const std::optional<std::string>& reason, const std::shared_ptr<platform::RunLoop>& loop) {
  bool current;
  {
    auto& st = threadState();
    std::lock_guard lock(st.mutex);
    current = st.loop == loop;
  }
  // A thread the watchdog gave up already has its successor, and the requests it held were failed
  // then; the requests made since belong to the successor.
  if (current && Request::releaseCurrentThread()) {
    Request::threadForRequest();
    RequestMgr::sharedInstance()->NotifyThreadException();
  }
  Request::performOnRequestThread([reason] { Request::reportThreadExceptionLog(reason); });
}

std::string getTimeStr(double referenceSeconds) {
  if (referenceSeconds == 0) return "";
  time_t t = static_cast<time_t>(referenceSeconds + platform::kReferenceDateOffset);
  struct tm tmv {};
  localtime_r(&t, &tmv);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
  return buf;
}

}  // namespace

// ---- class operations ----

int32_t Request::generateSeqNo() {
  std::lock_guard lock(gSeqMutex);
  // A random start per process: a reply recorded in an earlier run (under a key that may still be
  // the account's) names none of this run's numbers.
  if (gSeqNo == 0) gSeqNo = static_cast<int32_t>(platform::secureRandomUniform(INT32_MAX));
  gSeqNo = gSeqNo == INT32_MAX ? 1 : gSeqNo + 1;
  return gSeqNo;
}

std::string Request::getNetworkType() {
  switch (platform::Reachability::networkStatus()) {
    case platform::Reachability::Status::NotReachable:
      return "unknow";
    case platform::Reachability::Status::ReachableViaWWAN:
      return "3G";
    case platform::Reachability::Status::ReachableViaWiFi:
      return "wifi";
  }
  return "2G";
}

std::shared_ptr<platform::RunLoop> Request::threadForRequest() {
  auto& st = threadState();
  std::lock_guard lock(st.mutex);
  if (st.loop) return st.loop;
  // The thread stops before the process's statics (clock, logger) go away.
  static std::once_flag atExit;
  std::call_once(atExit, [] {
    platform::Clock::now();
    std::atexit([] { Request::resetForTesting(); });
  });
  auto ready = std::make_shared<std::promise<std::shared_ptr<platform::RunLoop>>>();
  auto future = ready->get_future();
  const bool takeOver = std::exchange(st.handOverPending, false);
  st.threads.emplace_back(runRequests, ready, takeOver);
  st.loop = future.get();
  st.loops.push_back(st.loop);
  return st.loop;
}

void Request::performOnRequestThread(std::function<void()> task) {
  threadForRequest()->post(std::move(task));
}

bool Request::releaseCurrentThread() {
  auto& st = threadState();
  std::lock_guard lock(st.mutex);
  // A thread given up while it still runs (stuck in a task) ends once that task returns; its
  // successor starts its work only then (see RequestThreadState), and first takes over what the
  // given-up loop served. That successor is not given up while it waits: its loop would stop
  // before it ran, with the tasks posted to it meanwhile.
  if (!st.loop || st.started != st.loop) return false;
  st.loop->stop();
  st.loop.reset();
  st.handOverPending = true;
  return true;
}

void Request::resetForTesting() {
  auto& st = threadState();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(st.mutex);
    for (auto& loop : st.loops) loop->stop();
    st.loops.clear();
    st.loop.reset();
    st.started.reset();
    st.handOverPending = false;
    threads.swap(st.threads);
  }
  for (auto& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else if (t.joinable()) {
      t.join();
    }
  }
  std::lock_guard lock(gSeqMutex);
  gUsePacker = false;
}

void Request::reportThreadExceptionLog(const std::optional<std::string>& reason) {
  KynReportMgr::instance()->reportData("kyn.internal.threadexception", -100,
                                       static_cast<int64_t>(DataStore::sharedInstance()->getCurUin()), 0, 0, 0, "2.0",
                                       "", std::nullopt, 0, reason);
}

void Request::reportThreadException() {
  KynReportMgr::instance()->reportData("kyn.internal.threadexception", -101,
                                       static_cast<int64_t>(DataStore::sharedInstance()->getCurUin()), 0, 0, 0, "2.0",
                                       "", std::nullopt, 0, "Request Thread莫名异常，无法继续执行");
}

void Request::setUsePacker(bool on) {
  gUsePacker = on;
}
bool Request::usePacker() {
  return gUsePacker;
}

// ---- creation ----

Request::Request() {
  initTime_ = now();
  sendBeginTime_ = initTime_;
  traceString_ = std::make_shared<KSTraceString_>();
  auto store = DataStore::sharedInstance();
  uin_ = store->getCurUin();
  seqNo_ = generateSeqNo();
  enc_ = kEncB2;
  int32_t configured = store->commonParm() ? static_cast<int32_t>(store->commonParm()->requestTimeout()) : 0;
  timeout_ = configured < 1 ? 60 : configured;
  requireLogin_ = true;
  requireConnection_ = true;
  waitResponse_ = true;
  retryCount_ = 1;
  flag_ = 0;
  fromQueue_ = platform::RunLoop::isMainThread() ? platform::DispatchQueue::main() : platform::DispatchQueue::global();
  // One reading of the account's keys serves the wrapper and the tickets.
  const KynLoginKeys keys = KynLoginKeys::current();
  wrapper_ = std::make_shared<KynPacketWrapper>(keys.b2Key, keys.stKey, keys.oldB2Key);
  wrapper_->setExpectedEnc(enc_);
  packer_ = std::make_shared<RequestDataPacker>();
  initKVOData(keys);
  traceString_->traceStr("初始化");
}

bool Request::observing() const {
  std::lock_guard lock(observerMutex_);
  return observer_ != nullptr;
}

Request::~Request() {
  enableKVO(false);
  {
    std::lock_guard lock(timerMutex_);
    if (timer_) timer_->invalidate();
  }
  double dealloc = now();
  KYN_LOG(3, "Dealloc: cmd = {}, seqNo = {}", command_, seqNo_);
  traceString_->traceFormat("析构 (life time:{:.4f}s, 排队时间:{:.4f}s)", dealloc - initTime_,
                            (beginRunTime_ != 0 ? beginRunTime_ : dealloc) - initTime_);
  KYN_LOG(3, "执行过程 : {}", traceString_->trace());
}

double Request::now() const {
  return platform::Date::now().timeIntervalSinceReferenceDate();
}

void Request::setEnc(uint8_t v) {
  enc_ = v;
  wrapper_->setExpectedEnc(v);
}

void Request::setCanRecvTLV(bool v) {
  canRecvTLV_ = v;
  if (v) {
    flag_ |= kFlagCanRecvTLV;
  } else {
    flag_ &= ~kFlagCanRecvTLV;
  }
}

bool Request::networkAvailable() const {
  return platform::Reachability::networkStatus() != platform::Reachability::Status::NotReachable;
}

void Request::start() {
  inProgress_ = true;
  auto self = shared_from_this();
  performOnRequestThread([self] { self->main(); });
}

void Request::cancelRequest() {
  auto self = shared_from_this();
  performOnRequestThread([self] { self->cancelRequestInThread(); });
}

void Request::cancelOnce() {
  if (cancelAsked_.exchange(true)) return;
  cancelRequest();
}

void Request::cancelRequestInThread() {
  // Decided: its outcome is on its way to the caller and finishes it there.
  if (finished_ || decided_) return;
  KYN_LOG(2, "cancelled: cmd = {}, seqNo = {}", command_, seqNo_);
  traceString_->traceFormat("cancelled: cmd = {}, seqNo = {}", command_, seqNo_);
  finishRequest();
}

// ---- run and readiness ----

void Request::main() {
  // Decided before it ran (failed at a hand-over, cancelled): it never starts.
  if (decided_) return;
  if (requireConnection_ && !networkAvailable()) {
    onRequestFail(kNoNetwork);
    return;
  }
  if (requireConnection_ && KynSessionMgr::instance()->state() != KynSessionMgr::kStateAvailable) {
    KynSessionMgr::instance()->start();
  }
  inProgress_ = true;
  cancelled_ = false;
  startTimer();
  if (!observing()) enableKVO(true);
  if (!readyForRun()) return;
  enableKVO(false);
  auto self = shared_from_this();
  performOnRequestThread([self] { self->executeRequest(); });
}

void Request::initKVOData() {
  initKVOData(KynLoginKeys::current());
}

void Request::initKVOData(const KynLoginKeys& keys) {
  a2_ = keys.a2 && !keys.a2->empty() ? keys.a2 : std::nullopt;
  if (!a2_) KYN_LOG(0, "read a2 error!");
  b2_ = keys.b2 && !keys.b2->empty() ? keys.b2 : std::nullopt;
}

bool Request::readyForRun() {
  initKVOData();
  if (requireLogin_ && !a2_) {
    traceString_->traceStr("Not login");
    return false;
  }
  if (enc_ == kEncB2 && !b2_) {
    traceString_->traceStr("No B2 & try getB2");
    return false;
  }
  if (!requireConnection_) {
    traceString_->traceStr("ready");
    return true;
  }
  int32_t state = KynSessionMgr::instance()->state();
  bool reachable = networkAvailable();
  if (state == KynSessionMgr::kStateAvailable && reachable) {
    traceString_->traceStr("ready");
    return true;
  }
  traceString_->traceFormat("sessionStatus:{} netAvail:{}", state, reachable ? 1 : 0);
  return false;
}

void Request::enableKVO(bool enable) {
  std::lock_guard lock(observerMutex_);
  observer_.reset();
  if (!enable) return;
  std::weak_ptr<Request> weak = weak_from_this();
  observer_ = platform::NotificationCenter::defaultCenter().addObserverForName(
      kDataUpdateNotification, platform::Value(), [weak](const platform::Notification&) {
        if (auto self = weak.lock()) performOnRequestThread([self] { self->updateKVOData(); });
      });
}

void Request::updateKVOData() {
  KYN_LOG(2, "updateKVOData");
  if (finished_ || decided_ || !observing()) return;
  if (!readyForRun()) return;
  enableKVO(false);
  auto self = shared_from_this();
  performOnRequestThread([self] { self->executeRequest(); });
}

// ---- execution and packing ----

void Request::executeRequest() {
  KYN_LOG(2, "executeRequest entry: cmd = {}, seqNo = {}", command_, seqNo_);
  auto store = DataStore::sharedInstance();
  int32_t appId = store->appInfo() ? static_cast<int32_t>(store->appInfo()->appId()) : 0;
  traceString_->traceFormat("开始运行 : appid = {}, uin = {}, 命令字 = {}, seqNo = {}", appId, uin_, command_, seqNo_);
  std::lock_guard lock(executeLock_);
  if (finished_ || decided_ || cancelled_ || retryCount_ < 0 || executed_) return;
  if (uin_ == 0) uin_ = store->getCurUin();
  if (retryCount_ == 1 && beginRunTime_ == 0) beginRunTime_ = now();
  if (gUsePacker) {
    sendWithPacker();
  } else {
    sendWithData();
  }
}

void Request::setServiceBody(std::optional<platform::Data> body) {
  busiDataRefused_ = !body;
  busiData_ = std::move(body);
}

bool Request::failRefusedBody() {
  if (!busiDataRefused_) return false;
  KYN_LOG(0, "Body does not fit its buffer: cmd = {}, seqNo = {}", command_, seqNo_);
  traceString_->traceStr("body too large");
  onRequestFail(kSendFailed);
  return true;
}

void Request::sendWithData() {
  try {
    buildBusiData();
    if (failRefusedBody()) return;
    traceString_->traceStr("build packet");
    requestData_ = buildRequestPacket();
    sendPacketSize_ = requestData_ ? static_cast<int32_t>(requestData_->size()) : 0;
    if (!requestData_ || requestData_->empty()) {
      KYN_LOG(0, "No data built to be transfered.");
      return;
    }
    retryCount_ -= 1;
    enableKVO(false);
    sendBeginTime_ = now();
    traceString_->traceStr("开始发包...");
    sendSuccess_ = false;
    executed_ = true;
    KynSessionMgr::instance()->send(*requestData_, seqNo_);
  } catch (const std::exception& e) {
    KYN_LOG(0, "Interval error! {}", e.what());
  }
}

void Request::initPackerData() {
  packer_->setUin(uin_);
  packer_->setSeqNo(seqNo_);
  packer_->setCommand(command_);
  packer_->setBusiBufUpFlag(busiBufUpFlag_);
  packer_->setBusiBufDownFlag(busiBufDownFlag_);
  packer_->setEnc(enc_);
  packer_->setTraceString(traceString_);
  packer_->setFlag(flag_);
  packer_->setRetryInfo(retryInfo_);
}

void Request::sendWithPacker() {
  try {
    buildBusiData();
    if (failRefusedBody()) return;
    traceString_->traceStr("build packer");
    initPackerData();
    // Its reply opens with the keys it goes out under, in its own mode only.
    wrapper_ = KynPacketWrapper::forRequest(enc_, KynLoginKeys::current());
    if (!packer_->doPack(busiData_)) {
      KYN_LOG(0, "Packer failed!");
      return;
    }
    retryCount_ -= 1;
    enableKVO(false);
    sendBeginTime_ = now();
    traceString_->traceStr("开始发包...");
    sendSuccess_ = false;
    executed_ = true;
    KynSessionMgr::instance()->sendWithPacker(*packer_, seqNo_);
  } catch (const std::exception& e) {
    KYN_LOG(0, "Interval error! {}", e.what());
  }
}

std::optional<platform::Data> Request::buildRequestPacket() {
  auto store = DataStore::sharedInstance();
  HXP_PROTOCAL::HxpUpstream up;
  up.Seq = seqNo_;
  up.ServiceCmd = command_;
  up.Uin = static_cast<long long>(uin_);
  auto appInfo = store->appInfo();
  up.Appid = appInfo ? static_cast<int>(appInfo->appId()) : 0;
  up.Xua = appInfo && appInfo->xua() ? *appInfo->xua() : std::string();
  up.DeviceInfo = store->deviceInfo().value_or("");
  if (!up.DeviceInfo.empty()) up.DeviceInfo += "&network=" + getNetworkType();
  if (retryInfo_) up.retryinfo = *retryInfo_;

  if (busiData_ && !busiData_->empty()) {
    if (busiBufUpFlag_) {
      KYN::CHxpCompressCli compressor;
      std::vector<uint8_t> out(std::max<size_t>(busiData_->size() * 2, 64));
      uint32_t outLen = static_cast<uint32_t>(out.size());
      int result =
          compressor.Compress(0x9, busiData_->data(), static_cast<uint32_t>(busiData_->size()), out.data(), &outLen);
      if (result != 0) {
        up.BusiBuff.assign(busiData_->begin(), busiData_->end());
        busiBufUpFlag_ = 0;
        KYN_LOG(2, "Compress = {}, origin length = {}, compress length = {}", result, busiData_->size(), outLen);
      } else {
        up.BusiBuff.assign(out.begin(), out.begin() + outLen);
      }
    } else {
      up.BusiBuff.assign(busiData_->begin(), busiData_->end());
    }
  }
  if (busiBufUpFlag_ != 0 || busiBufDownFlag_ != 0) {
    HXP_PROTOCAL::HxpBusiControl ctl;
    ctl.CompressFlag = busiBufUpFlag_ == 1 ? 1 : 0;
    ctl.OriginLength = busiData_ ? static_cast<long long>(busiData_->size()) : 0;
    ctl.AcceptCompress = busiBufDownFlag_ == 1 ? 1 : 0;
    uniExtra_.put(RequestDataPacker::kBusiCompCtl, ctl);
  }
  if (a2_) {
    token_.Type = RequestDataPacker::kTokenTypeA2;
    token_.Key.assign(a2_->begin(), a2_->end());
    up.Token = token_;
  } else {
    traceString_->traceStr("no A2");
  }

  KynLoginKeys keys = KynLoginKeys::current();
  platform::Data ticket;
  platform::Data key;
  switch (enc_) {
    case kEncB2:
      if (!b2_) {
        traceString_->traceStr("no B2");
        return std::nullopt;
      }
      if (!keys.b2Key || keys.b2Key->size() != 16) {
        // Only the length: the key never goes into a trace or a log.
        traceString_->traceFormat("B2 Length is Error b2 length:{}", keys.b2Key ? keys.b2Key->size() : 0);
        return std::nullopt;
      }
      ticket = *b2_;
      key = *keys.b2Key;
      break;
    case kEncST:
      if (!keys.stKey || keys.stKey->size() < 16) return std::nullopt;
      ticket = keys.st.value_or(platform::Data());
      key.assign(keys.stKey->begin(), keys.stKey->begin() + 16);
      break;
    case kEncZeroKey:
      key.assign(16, 0);
      break;
    default:
      break;
  }
  uniExtra_.encode(up.Extra);
  wrapper_ = KynPacketWrapper::forRequest(enc_, keys);
  return kyn_pack(3, enc_, static_cast<uint32_t>(seqNo_), flag_, static_cast<uint32_t>(up.Appid), uin_, ticket, key,
                  &up);
}

void Request::updateUsePacker() {
  gUsePacker = (wrapper_->flag() & kFlagUsePacker) != 0;
}

// ---- streamed replies ----

void Request::acceptStream(uint64_t streamId, const KynPacketWrapper& opened) {
  auto wrapper = std::make_shared<KynPacketWrapper>(opened);
  std::lock_guard lock(streamMutex_);
  streamId_ = streamId;
  streamWrapper_ = std::move(wrapper);
}

void Request::closeStream() {
  std::lock_guard lock(streamMutex_);
  streamId_ = 0;
  streamWrapper_.reset();
}

std::shared_ptr<KynPacketWrapper> Request::streamWrapper(uint64_t streamId) const {
  std::lock_guard lock(streamMutex_);
  if (!streamWrapper_ || streamId != streamId_) return nullptr;
  return streamWrapper_;
}

// ---- send result, reply, failures ----

void Request::Notify(int32_t state, int32_t length, int64_t tag) {
  // A decided request is neither answered nor sent again, whatever became of its packet.
  if (tag != seqNo_ || decided_) return;
  KYN_LOG(3, "Send command {}, result = {}, tag = {} seqNo = {}", command_, state, tag, seqNo_);
  if (state == 2) {
    {
      // Over HTTP the send is told when the exchange ends: the reply's head may be with its caller
      // already, whose thread reads the times (collectData) under this lock.
      std::lock_guard lock(executeLock_);
      sendFinishTime_ = now();
      sendSuccess_ = true;
      profile_sendtime_ = sendFinishTime_ - sendBeginTime_;
    }
    traceString_->traceFormat("发送成功 packet size = {} (绝对时间 = {}) (cost time = {:.4f}s)", length,
                              getTimeStr(sendFinishTime_), profile_sendtime_);
    if (!waitResponse_) deliverOutcome([](Request& r) { r.reportSuccess(platform::Value()); });
    return;
  }
  traceString_->traceFormat("发送失败 :({}) (cost time = {:.4f}s)", getSendResultName(state), now() - sendBeginTime_);
  if (retryCount_ < 0) {
    onRequestFail(networkAvailable() ? kSendFailed : kNoNetwork);
    return;
  }
  executed_ = false;
  traceString_->traceFormat("Retry count:{}", retryCount_);
  enableKVO(true);
  if (readyForRun()) {
    traceString_->traceStr("重试");
    auto self = shared_from_this();
    performOnRequestThread([self] { self->executeRequest(); });
    enableKVO(false);
  } else if (requireConnection_) {
    // Dropped with its session (cleared or cancelled): the next session sends it again once it
    // is available. Opened afterwards, not from inside the drop.
    performOnRequestThread([] {
      auto sessions = KynSessionMgr::instance();
      if (sessions->state() != KynSessionMgr::kStateAvailable) sessions->start();
    });
  }
}

bool Request::onReceivedData(const std::shared_ptr<KynData>& data) {
  if (data) recvPacketSize_ = static_cast<int32_t>(data->data().size());
  if (!hxpDownStream_) {
    traceString_->traceStr("received data is NULL.");
    errorInfo_.sdkCode = kEmptyReply;
    onRequestFail(kEmptyReply);
    return true;
  }
  recvFinishTime_ = now();
  profile_recvtime_ = recvFinishTime_ - sendFinishTime_;
  profile_networktime_ = profile_recvtime_ + profile_sendtime_;
  profile_queuetime_ = sendBeginTime_ - initTime_;
  profile_totaltime_ = recvFinishTime_ - initTime_;
  updateUsePacker();
  const auto& down = *hxpDownStream_;
  traceString_->traceFormat(
      "收到数据(size = {},接收完成绝对时间 = {},接收耗时:{:.4f}s(纯耗时{:.4f}s), 发送到接收完耗时:{:.4f}s):KynCode = "
      "{}, "
      "BizCode = {}, BusiBuff length = {}",
      recvPacketSize_, getTimeStr(recvFinishTime_), profile_recvtime_, data ? data->recvTime() : 0.0,
      profile_networktime_, down.KynCode, down.BizCode, down.BusiBuff.size());
  if (!down.BusiBuff.empty()) {
    if (down.Extra.empty()) {
      returnBusiData_ = platform::Data(down.BusiBuff.begin(), down.BusiBuff.end());
    } else {
      try {
        uvo::UniAttribute<> extra;
        extra.decode(down.Extra);
        if (!extra.containsKey(RequestDataPacker::kBusiCompCtl)) throw std::runtime_error("no busiCompCtl");
        HXP_PROTOCAL::HxpBusiControl ctl;
        extra.get(RequestDataPacker::kBusiCompCtl, ctl);
        if (ctl.CompressFlag == 1 && ctl.OriginLength != 0) {
          // OriginLength is capped when read, and the buffer grows only as bytes come out.
          std::vector<uint8_t> out;
          KYN::CHxpCompressCli compressor;
          int result = compressor.Uncompress(0xA, reinterpret_cast<const uint8_t*>(down.BusiBuff.data()),
                                             static_cast<uint32_t>(down.BusiBuff.size()),
                                             static_cast<uint32_t>(ctl.OriginLength), out);
          if (result == 0) {
            returnBusiData_ = std::move(out);
          } else {
            KYN_LOG(0, "Uncompress error : {}", result);
          }
        } else {
          returnBusiData_ = platform::Data(down.BusiBuff.begin(), down.BusiBuff.end());
        }
      } catch (const std::exception& e) {
        KYN_LOG(0, "Unpack Extra field error : {}", e.what());
      }
    }
  }
  errorInfo_.kynCode = down.KynCode;
  errorInfo_.bizCode = down.BizCode;
  if (RequestUtil::isReloginCode(errorInfo_.kynCode)) {
    KYN_LOG(0, "kyncode = {}, 将回到登录界面，重新登录", errorInfo_.kynCode);
    traceString_->traceFormat("A2/SID/B2... changed, need relogin, kyncode = {}", errorInfo_.kynCode);
    reLogin();
    return true;
  }
  switch (errorInfo_.kynCode) {
    case 1054:
      errorInfo_.sdkCode = kServerBusy;
      KYN_LOG(0, "receive kynCode:{}, seqNo:{}, set kynCode:{}", 1054, seqNo_, static_cast<int>(kServerBusy));
      errorInfo_.kynCode = kServerBusy;
      onRequestFail(kServerBusy);
      return true;
    case 1053:
      retryCount_ += 1;
      if (retryCount_ < 0) return true;
      executed_ = false;
      traceString_->traceFormat("Retry count:{}", retryCount_);
      enableKVO(true);
      if (readyForRun()) {
        packer_->setForceAddLongIndetifier(true);
        traceString_->traceStr("重试");
        auto self = shared_from_this();
        performOnRequestThread([self] { self->executeRequest(); });
        enableKVO(false);
      }
      return true;
    case 1905:
      KYN_LOG(0, "kyncode = {}, expired, ReNew...", errorInfo_.kynCode);
      traceString_->traceStr("A2 expired, renew A2");
      a2_.reset();
      executed_ = false;
      enableKVO(true);
      renewalA2(static_cast<uint64_t>(down.Uin));
      return true;
    default:
      if (errorInfo_.kynCode >= 2400 && errorInfo_.kynCode <= 2499) {
        errorInfo_.sdkCode = kServerRefused;
        onRequestFail(kServerRefused);
        return true;
      }
      return false;
  }
}

bool Request::onReceivedTLV(const std::shared_ptr<KynData>& data) {
  if (data) {
    traceString_->traceFormat("TLV(No.{}, size = {},time = {},纯耗时{:.4f}s)", data->tlvIndex(), data->data().size(),
                              KSTraceString_::visiableTimeString(), data->recvTime());
  }
  return false;
}

platform::Value Request::makeErrorDict(int32_t sdkCode) const {
  return makeResultDict(sdkCode, errorInfo_.kynCode, errorInfo_.kynDesc, errorInfo_.bizCode, errorInfo_.bizDesc);
}

void Request::onRequestFail(int32_t code) {
  if (!decide()) {
    traceString_->traceFormat("失败:{} after the outcome: dropped", code);
    return;
  }
  didFail(code);
}

void Request::didFail(int32_t code) {
  traceString_->traceFormat("失败:{}(cost time:{:.4f}s)", code, now() - sendBeginTime_);
  errorInfo_.sdkCode = code;
  platform::Value dict = makeErrorDict(code);
  deliver([dict](Request& r) { r.reportError(dict); });
}

void Request::onRequestTimeout() {
  if (decided_) return;
  traceString_->traceFormat("超时(cost time:{:.4f}s)", now() - initTime_);
  recvFinishTime_ = finishTime_ = now();
  if (!networkAvailable()) {
    onRequestFail(kNoNetwork);
    return;
  }
  deliverOutcome([](Request& r) { r.reportTimeout(); });
}

void Request::reportSuccess(const platform::Value& /*result*/) {
  finishRequest();
}
void Request::reportError(const platform::Value& /*errorDict*/) {
  finishRequest();
}
void Request::reportTimeout() {
  finishRequest();
}

void Request::deliver(std::function<void(Request&)> task) {
  auto self = shared_from_this();
  fromQueue_->async([self, task = std::move(task)] { task(*self); });
}

bool Request::deliverOutcome(std::function<void(Request&)> task) {
  if (!decide()) return false;
  deliver(std::move(task));
  return true;
}

void Request::reLogin() {
  if (failNeedingRelogin()) postReloginEvent();
}

bool Request::failNeedingRelogin() {
  if (failedForRelogin_.exchange(true)) return false;
  if (!decide()) return false;  // answered or failed already
  didFail(kNeedRelogin);
  return true;
}

void Request::postReloginEvent() {
  platform::DispatchQueue::main()->async(
      [] { platform::NotificationCenter::defaultCenter().postNotificationName(kNeedReloginNotification); });
}

void Request::renewalA2(uint64_t uin) {
  if (static_cast<int64_t>(uin) <= 10000) {
    KYN_LOG(2, "续票请求的uin非法");
    return;
  }
  // The login bridge renews the A2 ticket and posts the data-update notification; the request,
  // observing it, is sent anew. Until the bridge is installed the request ends by its time-out.
  A2Renewer renewer;
  {
    std::lock_guard lock(gRenewerMutex);
    renewer = gRenewer;
  }
  if (renewer) renewer(uin);
}

void Request::setA2Renewer(A2Renewer renewer) {
  std::lock_guard lock(gRenewerMutex);
  gRenewer = std::move(renewer);
}

// ---- timer ----

void Request::startTimer() {
  std::lock_guard lock(timerMutex_);
  if (timer_) return;
  double interval = timeout_ > 0 ? timeout_ : 60;
  std::weak_ptr<Request> weak = weak_from_this();
  timer_ = platform::Timer::scheduledSeconds(
      interval, false,
      [weak] {
        auto self = weak.lock();
        if (self && !self->isDecided()) self->onRequestTimeout();
      },
      threadForRequest());
}

void Request::stopTimer() {
  std::lock_guard lock(timerMutex_);
  if (timer_) timer_->invalidate();
  timer_.reset();
}

std::optional<double> Request::timerSecondsLeft() const {
  std::lock_guard lock(timerMutex_);
  if (!timer_ || !timer_->isValid()) return std::nullopt;
  return std::chrono::duration<double>(timer_->fireDate() - platform::Clock::now()).count();
}

void Request::updateRequestTimer() {
  std::lock_guard lock(timerMutex_);
  if (isDelayReq_ || !timer_ || !timer_->isValid()) return;
  double left = std::chrono::duration<double>(timer_->fireDate() - platform::Clock::now()).count();
  int32_t half = timeout_ / 2;
  if (left >= half) return;
  KYN_LOG(2, "update timer: cmd = {}, seqNo = {}, left = {:.2f}s", command_, seqNo_, left);
  isDelayReq_ = true;
  timer_->setFireDate(timer_->fireDate() + platform::seconds(half));
}

// ---- session events ----

void Request::NotifyDisconnect() {
  KYN_LOG(0, "NotifyDisconnect finish:{} sendSuccess:{} seqNo = {}", finished_ ? 1 : 0, sendSuccess_ ? 1 : 0, seqNo_);
  if (finished_ || decided_ || !sendSuccess_) return;
  KYN_LOG(0, "连接断开，请求已经发送: cmd = {}, seqNo = {}.", command_, seqNo_);
  onRequestFail(kDisconnected);
}

void Request::NotifyOpenSessionError() {
  if (decided_) return;
  KYN_LOG(0, "创建session失败，请求失败: cmd = {}, seqNo = {}.", command_, seqNo_);
  onRequestFail(kNoSession);
}

void Request::NotifyThreadException() {
  if (!decide()) return;
  traceString_->traceStr("request thread given up");
  deliver([](Request& r) { r.didFail(kDisconnected); });
}

// ---- finish ----

void Request::finishRequest() {
  decided_ = true;
  std::lock_guard lock(executeLock_);
  if (finished_) return;
  stopTimer();
  finishTime_ = now();
  traceString_->traceStr("请求完成");
  enableKVO(false);
  markAsFinished();
}

void Request::markAsFinished() {
  finished_ = true;
  inProgress_ = false;
  RequestMgr::sharedInstance()->removeRequest(seqNo_);
}
