/*
 * Runs a network speed test. It fetches a list of test addresses from the service, rate-limited by
 * the time and result of the last fetch kept in CacheTable, and keeps only addresses known as the
 * service's own. Each address is probed in turn, first over TCP and then over HTTP if TCP fails,
 * and the connect, upstream, accept-wait and downstream times are stored in IPSpeedInfo. All
 * results are then packed and sent as one report. Control runs getTestIpList → onGetTestIPList →
 * testIpSpeed → testWithTCP/testWithHttp → the connection delegate callbacks → finishTestCurrentIP
 * → the next index → allTestsFinished. probe_ is a generation number: timers and posted steps
 * capture it and do nothing once it has moved on, and callbacks from any connection other than
 * tcpConn_ or httpConn_ are ignored.
 */
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestMgr.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "Brio/PackUvo.h"
#include "Brio/hxp/HXP_SERVICE.h"
#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/ConfigHandler.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/Connection/KynHttpStream.h"
#include "KynSDK/Connection/KynTcpConnection.h"
#include "KynSDK/IPSpeedTestMgr/IPSpeedTestRequests.h"
#include "KynSDK/IPStrategyMgr/IPInfoModel.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace {

std::mutex gIPSpeedTestMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<IPSpeedTestMgr>> gIPSpeedTestMgrInstanceHolder;
// A reference to the instance inside the holder, guarded by gIPSpeedTestMgrInstanceMutex.
constinit std::shared_ptr<IPSpeedTestMgr>& gIPSpeedTestMgrInstance = *gIPSpeedTestMgrInstanceHolder;

template <typename T>
platform::Data packBody(const T& value) {
  std::vector<char> buffer(IPSpeedTestMgr::kBodyBufferSize);
  // length goes in as the buffer's size; afterwards, the bytes up to length form the body.
  int32_t length = static_cast<int32_t>(buffer.size());
  int32_t ret = PackUvo(value, buffer.data(), length);
  // A long result list does not fit the usual buffer: packed again into one of its size.
  for (size_t room = buffer.size() * 4; ret == -100 && room <= 16 * 1024 * 1024; room *= 4) {
    buffer.assign(room, 0);
    length = static_cast<int32_t>(buffer.size());
    ret = PackUvo(value, buffer.data(), length);
  }
  // Any other non-zero result, or -100 still returned at the size limit, yields an empty body.
  if (ret != 0) {
    KYN_LOG(0, "speed test body not packed, ret {}", ret);
    return {};
  }
  return platform::Data(buffer.begin(), buffer.begin() + length);
}

// Milliseconds of a measured phase, truncated toward zero; an answered probe reports at least 1.
int64_t milliseconds(double seconds, bool answered) {
  const auto ms = static_cast<int64_t>(std::trunc(seconds * 1000.0));
  // Examples: 0.0004 s answered gives 0, raised to 1; unanswered it stays 0; 0.0123 s gives 12.
  return answered && ms <= 0 ? 1 : ms;
}

int32_t testSpeedConnTimeout() {
  auto parameters = DataStore::sharedInstance()->commonParm();
  const int32_t seconds = parameters ? parameters->testSpeedConnTimeout() : 0;
  // A missing or non-positive setting falls back to 20 s; the request timeout below falls back to
  // 30 s.
  return seconds > 0 ? seconds : 20;
}

int32_t testSpeedReqTimeout() {
  auto parameters = DataStore::sharedInstance()->commonParm();
  const int32_t seconds = parameters ? parameters->testSpeedReqTimeout() : 0;
  return seconds > 0 ? seconds : 30;
}

}  // namespace

std::shared_ptr<IPSpeedTestMgr> IPSpeedTestMgr::GetInstance() {
  std::lock_guard lock(gIPSpeedTestMgrInstanceMutex);
  // Created on first use and kept until resetForTesting.
  if (!gIPSpeedTestMgrInstance) gIPSpeedTestMgrInstance = std::make_shared<IPSpeedTestMgr>();
  return gIPSpeedTestMgrInstance;
}

void IPSpeedTestMgr::resetForTesting() {
  std::shared_ptr<IPSpeedTestMgr> old;
  {
    std::lock_guard lock(gIPSpeedTestMgrInstanceMutex);
    // The instance is taken out under the lock and cleaned up outside it; the next GetInstance
    // creates a fresh one.
    old = std::move(gIPSpeedTestMgrInstance);
  }
  if (old) {
    old->stopProbeTimer();
    old->clearTCPConnection();
    old->clearHTTPConnection();
  }
}

void IPSpeedTestMgr::takeOverOnCurrentThread() {
  std::shared_ptr<IPSpeedTestMgr> manager;
  {
    std::lock_guard lock(gIPSpeedTestMgrInstanceMutex);
    manager = gIPSpeedTestMgrInstance;
  }
  if (!manager || !manager->isTesting()) return;
  KYN_LOG(2, "speed test dropped with the request thread it ran on");
  // Bumping probe_ turns the old probe's pending timer and posted steps into no-ops.
  ++manager->probe_;
  manager->stopProbeTimer();
  manager->clearTCPConnection();
  manager->clearHTTPConnection();
}

IPSpeedTestMgr::~IPSpeedTestMgr() {
  stopProbeTimer();
  clearTCPConnection();
  clearHTTPConnection();
}

double IPSpeedTestMgr::now() {
  // Phase fields hold these absolute stamps while a phase runs.
  return platform::Clock::timeIntervalSinceReferenceDate();
}

// ---- bodies ----

platform::Data IPSpeedTestMgr::buildGetTestIpBody(int32_t apn) {
  HXP_SERVICE::KynCmdGetTestSpeedIpListReq request;
  request.Apn = static_cast<char>(apn);
  return packBody(request);
}

std::optional<std::vector<IPSpeedInfo>> IPSpeedTestMgr::parseTestIpList(const std::vector<char>& body) {
  HXP_SERVICE::KynCmdGetTestSpeedIpListRsp reply;
  if (UnpackUvo(body.data(), static_cast<int32_t>(body.size()), reply) != 0) {
    KYN_LOG(0, "speed test address list cannot be read");
    return std::nullopt;
  }
  std::vector<IPSpeedInfo> list;
  for (const auto& entry : reply.IpList) {
    // A numeric Ip wins over Domain; entries with neither are skipped, so the list may be shorter
    // than IpList.
    if (entry.Ip != 0) {
      list.emplace_back(ipToString(static_cast<uint32_t>(entry.Ip)), false, entry.Port);
    } else if (!entry.Domain.empty()) {
      list.emplace_back(entry.Domain, true, entry.Port);
    } else {
      KYN_LOG(0, "ip is empty!");
    }
  }
  return list;
}

platform::Data IPSpeedTestMgr::buildReportBody(const std::vector<IPSpeedInfo>& list, int32_t apn) {
  HXP_SERVICE::KynCmdSpeed4TestReq request;
  for (const auto& info : list) {
    // Only answered probes have their times raised to at least 1 ms; failed ones had their times
    // cleared and report 0.
    const bool answered = info.ret() == IPSpeedInfo::kRetTCP || info.ret() == IPSpeedInfo::kRetHTTP;
    HXP_SERVICE::KynReportTestIpInfo item;
    item.Ret = info.ret();
    // A domain is reported with Ip 0 and the name in Domain.
    item.Ip = info.isDomain() ? 0 : static_cast<int>(stringToIp(info.ip()));
    item.Domain = info.isDomain() ? info.ip() : std::string();
    item.Port = info.port();
    item.TimeCost.Connect = milliseconds(info.connect(), answered);
    item.TimeCost.UpStream = milliseconds(info.upStream(), answered);
    item.TimeCost.DownStream = milliseconds(info.downStream(), answered);
    item.TimeCost.Accepty = milliseconds(info.accepty(), answered);
    item.Apn = static_cast<char>(apn);
    item.Lbs = info.lbs().value_or("");
    request.ReportList.push_back(std::move(item));
  }
  return packBody(request);
}

bool IPSpeedTestMgr::isServiceAddress(const IPSpeedInfo& info) {
  const std::string& address = info.ip();
  // A domain counts only as the service or CDN domain; a numeric address is looked up in the
  // speed-test server list, the installed list, and the detect and optimum lists when present.
  if (info.isDomain()) return address == IPInfoModel::serviceDomain() || address == IPInfoModel::cdnDomain();
  auto table = CacheTable::sharedInstance();
  std::vector<IpInfoList> lists{ConfigHandler::sharedInstance()->speedTestServerList(), table->getInstalledIpList()};
  if (auto detect = table->getDetectIpList()) lists.push_back(*detect);
  if (auto optimum = table->getOptimumIpList()) lists.push_back(*optimum);
  for (const auto& list : lists) {
    for (const auto& entry : list) {
      if (entry && entry->ip() == address) return true;
    }
  }
  return false;
}

// ---- fetching the list ----

double IPSpeedTestMgr::lastGetTime() {
  return CacheTable::sharedInstance()->dataForKey(kLastGetTimeKey).doubleValue();
}

bool IPSpeedTestMgr::lastGetResult() {
  return CacheTable::sharedInstance()->dataForKey(kLastGetResultKey).boolValue();
}

void IPSpeedTestMgr::recordLastGetTime() {
  CacheTable::sharedInstance()->setDataForKey(kLastGetTimeKey, platform::Value(now()));
}

void IPSpeedTestMgr::recordLastGetResult(bool result) {
  CacheTable::sharedInstance()->setDataForKey(kLastGetResultKey, platform::Value(result));
}

bool IPSpeedTestMgr::canGetTestIpList(int32_t interval, int32_t failInterval) {
  const double last = lastGetTime();
  // A stored time of 0 means no fetch yet, so fetching is allowed.
  if (last == 0) return true;
  const double wait = lastGetResult() ? (interval > 0 ? interval : kDefaultInterval)
                                      : (failInterval > 0 ? failInterval : kDefaultFailInterval);
  // The comparison is strict. With last = 1000 and interval = 3600, a fetch is refused at 4600 and
  // allowed just after.
  return now() - last > wait;
}

void IPSpeedTestMgr::getTestIpList(int32_t interval, int32_t failInterval) {
  KYN_LOG(2, "begin get test ip list");
  if (!canGetTestIpList(interval, failInterval)) {
    KYN_LOG(2, "Not reach the time interval");
    return;
  }
  // Clears any list left over from an unfinished run.
  ipSpeedList_.clear();
  std::weak_ptr<IPSpeedTestMgr> weak = weak_from_this();
  IPSpeedTestRequests::current()->sendGetTestIP(buildGetTestIpBody(IpInfoMgr::getApn()),
                                                [weak](const std::optional<std::vector<char>>& body) {
                                                  auto self = weak.lock();
                                                  if (!self) return;
                                                  // The reply is dropped if the manager is gone; an
                                                  // unreadable body becomes nullopt and counts as a
                                                  // failed fetch.
                                                  self->onGetTestIPList(body ? parseTestIpList(*body) : std::nullopt);
                                                });
  // Stamped when the request is sent, so a fetch still in flight also holds back the next one.
  recordLastGetTime();
}

void IPSpeedTestMgr::onGetTestIPList(const std::optional<std::vector<IPSpeedInfo>>& list) {
  KYN_LOG(2, "ip list getted, count = {}", list ? list->size() : 0);
  // A list whose entries are all filtered out still counts as success, and allTestsFinished then
  // returns without reporting.
  if (!list || list->empty()) {
    recordLastGetResult(false);
    return;
  }
  recordLastGetResult(true);
  for (const auto& info : *list) {
    if (!isServiceAddress(info)) {
      KYN_LOG(0, "speed test address {}:{} is not one of the service's servers, left out", info.ip(), info.port());
      continue;
    }
    ipSpeedList_.push_back(info);
  }
  currIpIndex_ = 0;
  testIpSpeed();
}

// ---- probing ----

IPSpeedInfo* IPSpeedTestMgr::getCurrentIpInfo() {
  // An index past the end yields nullptr, which ends the run in testIpSpeed.
  if (currIpIndex_ < 0 || currIpIndex_ >= static_cast<int32_t>(ipSpeedList_.size())) return nullptr;
  return &ipSpeedList_[static_cast<size_t>(currIpIndex_)];
}

void IPSpeedTestMgr::testIpSpeed() {
  if (getCurrentIpInfo()) {
    testWithTCP();
  } else {
    allTestsFinished();
  }
}

void IPSpeedTestMgr::testWithTCP() {
  clearTCPConnection();
  clearHTTPConnection();
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  // A new generation, so the previous probe's timer and posted steps no longer act.
  ++probe_;
  receiving_ = false;
  KYN_LOG(2, "begin test for ip:{}, port:{}", info->ip(), info->port());
  tcpConn_ = KynTcpConnection::create();
  tcpConn_->setDelegate(std::static_pointer_cast<KynConnectionV2Delegate>(shared_from_this()));
  info->setConnect(now());
  // The timer covers the connect and request timeouts together: 20 + 30 = 50 s by default.
  startProbeTimer(false);
  // A local copy keeps the connection alive even if a callback during connect clears tcpConn_.
  auto connection = tcpConn_;
  connection->connect(info->ip(), static_cast<uint16_t>(info->port()), testSpeedConnTimeout());
}

void IPSpeedTestMgr::sendWithTCP() {
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info || !tcpConn_) return;
  info->setUpStream(now());
  KYN_LOG(2, "ip connected, connect time = {:f}, begin send data", info->connect());
  dataToSend_ = IPSpeedTestRequests::current()
                    ->probePacket(info->ip(), static_cast<uint16_t>(info->port()))
                    .value_or(platform::Data());
  if (dataToSend_.empty()) {
    KYN_LOG(0, "no probe packet for ip:{}, switch test to http", info->ip());
    // Posted, so HTTP starts after the current delegate call returns; later also bumps probe_,
    // which stales the TCP timer.
    later(&IPSpeedTestMgr::testWithHttp);
    return;
  }
  auto connection = tcpConn_;
  connection->send(dataToSend_, 0);
}

void IPSpeedTestMgr::testWithHttp() {
  clearTCPConnection();
  clearHTTPConnection();
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  ++probe_;
  receiving_ = false;
  // Drops the TCP attempt's partial times, so the HTTP timings start from zero.
  info->clearTimes();
  KYN_LOG(2, "begin test for ip:{}, port:{}", info->ip(), info->port());
  dataToSend_ = IPSpeedTestRequests::current()
                    ->probePacket(info->ip(), static_cast<uint16_t>(info->port()))
                    .value_or(platform::Data());
  httpConn_ = KynHttpStream::create(info->ip(), static_cast<uint16_t>(info->port()),
                                    std::static_pointer_cast<KynHttpStreamDelegate>(shared_from_this()));
  info->setConnect(now());
  startProbeTimer(true);
  auto stream = httpConn_;
  if (dataToSend_.empty() || stream->send(dataToSend_) != 0) {
    KYN_LOG(0, "http probe of ip:{} not sent", info->ip());
    // A callback during send may already have replaced or cleared httpConn_; in that case it has
    // handled the outcome itself.
    if (httpConn_ == stream) {
      info->setRet(static_cast<int16_t>(RawHttpStream::kErrorWrite));
      laterFinish(false);
    }
  }
}

void IPSpeedTestMgr::finishTestCurrentIP(bool succeeded) {
  stopProbeTimer();
  // Callbacks still on the way for the finished probe become stale.
  ++probe_;
  IPSpeedInfo* info = getCurrentIpInfo();
  if (info) {
    KYN_LOG(2, "test finished for ip: {}, index = {}, isSucceeded = {}", info->ip(), currIpIndex_, succeeded);
    // A failed probe keeps its ret code but reports zero times.
    if (!succeeded) info->clearTimes();
  }
  currIpIndex_ += 1;
  testIpSpeed();
}

void IPSpeedTestMgr::allTestsFinished() {
  KYN_LOG(2, "begin report test results");
  if (ipSpeedList_.empty()) {
    KYN_LOG(0, "_ipSpeedList is empty!");
    return;
  }
  std::weak_ptr<IPSpeedTestMgr> weak = weak_from_this();
  IPSpeedTestRequests::current()->sendSpeedTestReport(
      buildReportBody(ipSpeedList_, IpInfoMgr::getApn()),
      [weak] {
        if (auto self = weak.lock()) self->didSpeedTestReportSuccess();
      },
      [weak](int32_t code) {
        if (auto self = weak.lock()) self->didSpeedTestReportFail(code);
      });
  // The body was already packed, so clearing the list does not affect the report.
  ipSpeedList_.clear();
  clearTCPConnection();
  clearHTTPConnection();
}

void IPSpeedTestMgr::didSpeedTestReportSuccess() {
  KYN_LOG(3, "Report speed test result success.");
}

void IPSpeedTestMgr::didSpeedTestReportFail(int32_t code) {
  KYN_LOG(3, "Report speed test fail : {}", code);
}

void IPSpeedTestMgr::clearTCPConnection() {
  if (!tcpConn_) return;
  // tcpConn_ is null before DisConnect runs, and the delegate is cleared first, so the closing
  // connection reaches none of this manager's handlers.
  auto connection = std::move(tcpConn_);
  connection->clearDelegate();
  connection->DisConnect();
}

void IPSpeedTestMgr::clearHTTPConnection() {
  if (!httpConn_) return;
  auto stream = std::move(httpConn_);
  stream->cancel();
}

void IPSpeedTestMgr::clearIPTestData() {
  if (IPSpeedInfo* info = getCurrentIpInfo()) info->clearTimes();
}

void IPSpeedTestMgr::startProbeTimer(bool overHttp) {
  stopProbeTimer();
  std::weak_ptr<IPSpeedTestMgr> weak = weak_from_this();
  // The timer fires once and acts only if no other step has bumped probe_ since it was started.
  const uint64_t probe = probe_;
  probeTimer_ =
      platform::Timer::scheduledSeconds(testSpeedConnTimeout() + testSpeedReqTimeout(), false, [weak, probe, overHttp] {
        auto self = weak.lock();
        if (!self || self->probe_ != probe) return;
        // Released first, so finishTestCurrentIP's stopProbeTimer does not invalidate the timer
        // that is firing.
        self->probeTimer_.reset();
        KYN_LOG(0, "probe without answer, {}", overHttp ? "give up" : "switch test to http");
        // A TCP timeout falls back to HTTP; an HTTP timeout records kErrorRead and finishes the
        // address as failed.
        if (overHttp) {
          if (IPSpeedInfo* info = self->getCurrentIpInfo())
            info->setRet(static_cast<int16_t>(RawHttpStream::kErrorRead));
          self->clearHTTPConnection();
          self->finishTestCurrentIP(false);
        } else {
          self->testWithHttp();
        }
      });
}

void IPSpeedTestMgr::stopProbeTimer() {
  if (probeTimer_) {
    probeTimer_->invalidate();
    probeTimer_.reset();
  }
}

void IPSpeedTestMgr::later(void (IPSpeedTestMgr::*step)()) {
  std::weak_ptr<IPSpeedTestMgr> weak = weak_from_this();
  // Bumping probe_ when posting makes this step the only one for the current probe to act: later
  // callbacks and the probe timer become stale, and the step runs only if nothing else bumps
  // probe_ before it runs.
  const uint64_t probe = ++probe_;
  platform::RunLoop::current()->post([weak, step, probe] {
    auto self = weak.lock();
    if (self && self->probe_ == probe) (self.get()->*step)();
  });
}

void IPSpeedTestMgr::laterFinish(bool succeeded) {
  std::weak_ptr<IPSpeedTestMgr> weak = weak_from_this();
  // The same generation rule as later(), applied to finishing the current address.
  const uint64_t probe = ++probe_;
  platform::RunLoop::current()->post([weak, succeeded, probe] {
    auto self = weak.lock();
    if (self && self->probe_ == probe) self->finishTestCurrentIP(succeeded);
  });
}

// ---- the TCP probe ----

void IPSpeedTestMgr::NotifyOldState(KynConnectionV2& connection, int32_t oldState, int32_t newState, int32_t errCode,
                                    const std::optional<std::string>& msg) {
  if (&connection != tcpConn_.get()) return;
  KYN_LOG(2, "oldState = {}, newState = {}", oldState, newState);
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  if (newState == KynConnectionV2::kStateConnected) {
    // The start stamp becomes elapsed seconds: started at 100.00 and connected at 100.25 gives
    // 0.25.
    info->setConnect(now() - info->connect());
    sendWithTCP();
  } else if (newState == KynConnectionV2::kStateDisconnected && errCode != 0) {
    KYN_LOG(0, "error = {}, msg = {}, switch test to http", errCode, msg.value_or("(null)"));
    later(&IPSpeedTestMgr::testWithHttp);
  }
}

void IPSpeedTestMgr::NotifySendResultState(KynConnectionV2& connection, int32_t state, int32_t, int32_t) {
  if (&connection != tcpConn_.get()) return;
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  if (state == KynConnectionV2::kSendResultSent) {
    info->setUpStream(now() - info->upStream());
    // accepty holds the send-finished stamp until the first bytes arrive.
    info->setAccepty(now());
    KYN_LOG(2, "send finished, send time = {:f}", info->upStream());
  } else if (state == KynConnectionV2::kSendResultDropped || state == KynConnectionV2::kSendResultTimedOut) {
    KYN_LOG(0, "error state = {}, switch test to http", state);
    later(&IPSpeedTestMgr::testWithHttp);
  }
}

void IPSpeedTestMgr::NotifyBytesAvailable(KynConnectionV2& connection) {
  // receiving_ makes only the first bytes end the accept wait; later chunks change nothing here.
  if (&connection != tcpConn_.get() || receiving_) return;
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  receiving_ = true;
  info->setAccepty(now() - info->accepty());
  info->setDownStream(now());
  KYN_LOG(2, "begin recieve data,wait time = {:f}", info->accepty());
}

void IPSpeedTestMgr::NotifyKynData(KynConnectionV2& connection, const std::shared_ptr<KynData>&) {
  if (&connection != tcpConn_.get()) return;
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  info->setDownStream(now() - info->downStream());
  KYN_LOG(2, "recieve data finished, recieve time = {:f}", info->downStream());
  info->setRet(IPSpeedInfo::kRetTCP);
  stopProbeTimer();
  // Finishing is posted, which also stales the probe and any further callbacks from this
  // connection.
  laterFinish(true);
}

// ---- the HTTP probe ----

void IPSpeedTestMgr::connectiondidConnected(RawHttpStream& stream) {
  if (&stream != httpConn_.get()) return;
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  info->setConnect(now() - info->connect());
  // Over HTTP the upstream phase starts at connect; the body is already handed to the stream.
  info->setUpStream(now());
  KYN_LOG(2, "ip connected, connect time = {:f}, begin send data", info->connect());
}

void IPSpeedTestMgr::connectionDidSendBodyData(RawHttpStream& stream, int32_t, int32_t totalBytesWritten,
                                               int32_t totalBytesExpectedToWrite) {
  // Upstream ends only when the whole body has been written.
  if (&stream != httpConn_.get() || totalBytesWritten != totalBytesExpectedToWrite) return;
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  info->setUpStream(now() - info->upStream());
  info->setAccepty(now());
  KYN_LOG(2, "send finished, send time = {:f}", info->upStream());
}

void IPSpeedTestMgr::connectionbytesAvailable(RawHttpStream& stream) {
  if (&stream != httpConn_.get() || receiving_) return;
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  receiving_ = true;
  info->setAccepty(now() - info->accepty());
  info->setDownStream(now());
  KYN_LOG(2, "begin recieve data,wait time = {:f}", info->accepty());
}

void IPSpeedTestMgr::connectionDidFinishLoading(RawHttpStream& stream) {
  if (&stream != httpConn_.get()) return;
  IPSpeedInfo* info = getCurrentIpInfo();
  if (!info) return;
  info->setDownStream(now() - info->downStream());
  KYN_LOG(2, "recieve data finished, recieve time = {:f}", info->downStream());
  info->setRet(IPSpeedInfo::kRetHTTP);
  stopProbeTimer();
  laterFinish(true);
}

void IPSpeedTestMgr::connectionDidFailWithError(RawHttpStream& stream, const platform::NetError& error) {
  if (&stream != httpConn_.get()) return;
  KYN_LOG(0, "error = {}, msg = {}, switch test to http", error.code, error.domain);
  // The error code is narrowed to int16 and stored as ret, which is reported for this address.
  if (IPSpeedInfo* info = getCurrentIpInfo()) info->setRet(static_cast<int16_t>(error.code));
  stopProbeTimer();
  laterFinish(false);
}
