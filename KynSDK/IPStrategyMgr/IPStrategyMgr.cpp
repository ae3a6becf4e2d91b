/*
 * Builds and drives the two candidate lists of an address strategy. A lazily made singleton exists
 * per mode, and its constructor ties both lists to itself and loads them. load reads the network
 * (apn and, on Wi-Fi, the BSSID) and the cache table. It then fills the lists in a fixed order:
 * remembered latest address (foreground only), optimum address, the service host name, installed
 * backups, and CDN (HTTP only). Finally it sets each list's parallel limit. update and release are
 * forwarded to the list of the record's protocol, and a network change clears and reloads both
 * lists.
 */
#include "KynSDK/IPStrategyMgr/IPStrategyMgr.h"

#include <fmt/format.h>

#include <mutex>

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/IpInfoMgr.h"
#include "KynSDK/DNSMgr/KynDNSMgr.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Random.h"

namespace {

// One mutex guards both singleton pointers, not the strategies themselves.
std::mutex gInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<IPStrategyMgr>> gForegroundHolder;
constinit std::shared_ptr<IPStrategyMgr>& gForeground = *gForegroundHolder;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<IPStrategyMgr>> gBackgroundHolder;
constinit std::shared_ptr<IPStrategyMgr>& gBackground = *gBackgroundHolder;

// The codes of every network; a record loaded with these is offered on any of them.
const std::vector<int32_t> kAllAPNs{0, 1, 2, 3, 4};

std::shared_ptr<IPInfoModel> latestCopy(const std::shared_ptr<LatestIpModel>& stored) {
  // A stored record of another type, or none, gives null, which addLatestIPModel ignores.
  auto model = std::dynamic_pointer_cast<IPInfoModel>(stored);
  // The stored record stays as the cache table holds it; the list works on a copy.
  return model ? model->copy() : nullptr;
}

}  // namespace

bool IPStrategyMgr::isTestEnvironmentIP(const std::string& ip) {
  return ip == kTestEnvironmentIP1 || ip == kTestEnvironmentIP2;
}

std::shared_ptr<IPStrategyMgr> IPStrategyMgr::sharedInstance() {
  {
    std::lock_guard lock(gInstanceMutex);
    // The strategy is built outside the lock. If two threads race, the first one stored wins and
    // the other, already loaded, is dropped.
    if (gForeground) return gForeground;
  }
  auto made = std::make_shared<IPStrategyMgr>(false);
  std::lock_guard lock(gInstanceMutex);
  if (!gForeground) gForeground = std::move(made);
  return gForeground;
}

std::shared_ptr<IPStrategyMgr> IPStrategyMgr::backgroundInstance() {
  {
    std::lock_guard lock(gInstanceMutex);
    if (gBackground) return gBackground;
  }
  auto made = std::make_shared<IPStrategyMgr>(true);
  std::lock_guard lock(gInstanceMutex);
  if (!gBackground) gBackground = std::move(made);
  return gBackground;
}

void IPStrategyMgr::resetForTesting() {
  std::lock_guard lock(gInstanceMutex);
  gForeground.reset();
  gBackground.reset();
}

IPStrategyMgr::IPStrategyMgr(bool backgroundMode)
    : tcpListMgr_(2, IPInfoModel::kProtocolTCP), httpListMgr_(2, IPInfoModel::kProtocolHTTP) {
  tcpListMgr_.setOwner(this);
  httpListMgr_.setOwner(this);
  load();
  // backgroundMode_ and the lists' modes are set only after this first load.
  if (backgroundMode) setBackgroundMode(true);
}

void IPStrategyMgr::setBackgroundMode(bool v) {
  // Kept in step with both lists, which decide logging and DNS feeding by their own flag.
  backgroundMode_ = v;
  tcpListMgr_.setBackgroundMode(v);
  httpListMgr_.setBackgroundMode(v);
}

// ---- lists ----

void IPStrategyMgr::updateAPNInfo() {
  currentAPN_ = IpInfoMgr::getApn();
  // The BSSID is fetched only on Wi-Fi (apn 4); any other network clears it.
  bssid_ = currentAPN_ == 4 ? fetchWifiBSSID() : std::nullopt;
}

void IPStrategyMgr::load() {
  updateAPNInfo();
  // Starts a background resolution of the service's name when none is cached.
  KynDNSMgr::sharedInstance()->getIPbyDNS(IPInfoModel::serviceDomain(), currentAPN_, bssid_);

  // This path returns before the parallel limits are set, so the lists keep their previous maxNum.
  if (devMode_ && devIP_ && !backgroundMode_) {
    loadDevIP();
    return;
  }

  auto table = CacheTable::sharedInstance();
  auto latestTcp = latestCopy(table->getLatestAvailableIp(IPInfoModel::kProtocolTCP, currentAPN_, bssid_));
  auto latestHttp = latestCopy(table->getLatestAvailableIp(IPInfoModel::kProtocolHTTP, currentAPN_, bssid_));
  const auto optimum = getOptimumIP(currentAPN_);
  const auto wifiOptimumIp = table->getWifiOptimumIp(currentAPN_, bssid_);
  const auto wifiOptimumPort = table->getWifiOptimumPort(currentAPN_, bssid_);
  const IpInfoList installed = table->getInstalledIpList();
  const std::vector<int32_t> ports = table->getPortList();
  const std::vector<int32_t> cdnPorts = table->getCDNPortList();

  // Loaded first, so the latest address is the first candidate of each list.
  if (!backgroundMode_) {
    tcpListMgr_.addLatestIPModel(latestTcp);
    httpListMgr_.addLatestIPModel(latestHttp);
  }

  // Off Wi-Fi, the optimum address goes in on every port. Otherwise the stored Wi-Fi optimum is
  // loaded on its first port only, offered on apn 4, and only when both an address and a port are
  // stored.
  if (currentAPN_ != 4 && optimum) {
    tcpListMgr_.loadWithIP(*optimum, ports, IPInfoModel::kTypeOptimum, std::vector<int32_t>{currentAPN_});
    httpListMgr_.loadWithIP(*optimum, ports, IPInfoModel::kTypeOptimum, std::vector<int32_t>{currentAPN_});
  } else if (wifiOptimumIp && !wifiOptimumIp->empty() && wifiOptimumPort && !wifiOptimumPort->empty()) {
    const std::vector<int32_t> port{wifiOptimumPort->front()};
    tcpListMgr_.loadWithIP(*wifiOptimumIp, port, IPInfoModel::kTypeOptimum, std::vector<int32_t>{4});
    httpListMgr_.loadWithIP(*wifiOptimumIp, port, IPInfoModel::kTypeOptimum, std::vector<int32_t>{4});
  }

  const std::string service = IPInfoModel::serviceDomain();
  // The host name is offered on every network and resolved when handed out.
  tcpListMgr_.loadWithIP(service, ports, IPInfoModel::kTypeDNS, kAllAPNs);
  httpListMgr_.loadWithIP(service, ports, IPInfoModel::kTypeDNS, kAllAPNs);

  tcpListMgr_.loadWithIPArray(installed, ports, IPInfoModel::kTypeBackup, currentAPN_);
  httpListMgr_.loadWithIPArray(installed, ports, IPInfoModel::kTypeBackup, currentAPN_);

  // The CDN host name goes only into the HTTP list, on the CDN ports.
  httpListMgr_.loadWithIP(IPInfoModel::cdnDomain(), cdnPorts, IPInfoModel::kTypeCDN, kAllAPNs);

  tcpListMgr_.setMaxNum(table->getTCPParallelConnCount());
  httpListMgr_.setMaxNum(table->getHTTPParallelConnCount());

  KYN_LOG(3, "TCP count {}, HTTP count {}, TCP.maxNum {}, HTTP.maxNum {}", tcpListMgr_.ipList().size(),
          httpListMgr_.ipList().size(), tcpListMgr_.maxNum(), httpListMgr_.maxNum());
}

void IPStrategyMgr::loadDevIP() {
  const std::vector<int32_t> ports{80, 443, 8080, 14000};
  tcpListMgr_.loadWithIP(*devIP_, ports, IPInfoModel::kTypeDEV, kAllAPNs);
  httpListMgr_.loadWithIP(*devIP_, ports, IPInfoModel::kTypeDEV, kAllAPNs);
}

void IPStrategyMgr::reload() {
  // Clearing first makes reset start from an empty list, so the counters, keys and hasLatest_ flag
  // begin from zero before load refills them.
  tcpListMgr_.clearIPList();
  httpListMgr_.clearIPList();
  tcpListMgr_.reset();
  httpListMgr_.reset();
  load();
}

void IPStrategyMgr::reset() {
  bssid_.reset();
  reload();
}

IPInfoModelList IPStrategyMgr::getCandidateIPs() {
  KYN_LOG(2, "tcp latest {}, http latest {}, backgroundmode instance {}, onlyHTTP {}", tcpListMgr_.hasLatest(),
          httpListMgr_.hasLatest(), backgroundMode_, devOnlyHTTP_);
  IPInfoModelList result;
  if (shouldGetTCP()) {
    if (auto tcp = tcpListMgr_.getCandidateIPs(currentAPN_)) result.insert(result.end(), tcp->begin(), tcp->end());
    // In the foreground, HTTP is not asked while TCP tries its latest address alone or has already
    // succeeded; in the background, both are always asked.
    if (!backgroundMode_ && (tcpListMgr_.tryLatest() || tcpListMgr_.tryOK())) return result;
  }
  if (auto http = httpListMgr_.getCandidateIPs(currentAPN_)) result.insert(result.end(), http->begin(), http->end());
  return result;
}

void IPStrategyMgr::update(const std::shared_ptr<IPInfoModel>& model, int32_t result,
                           const std::optional<std::string>& serverIP) {
  if (!model) return;
  // A record of any other protocol is ignored.
  if (model->protocol() == IPInfoModel::kProtocolTCP) {
    tcpListMgr_.update(model, result, serverIP);
  } else if (model->protocol() == IPInfoModel::kProtocolHTTP) {
    httpListMgr_.update(model, result, serverIP);
  }
}

void IPStrategyMgr::release(const std::shared_ptr<IPInfoModel>& model) {
  if (!model) return;
  if (model->protocol() == IPInfoModel::kProtocolTCP) {
    tcpListMgr_.release(model);
  } else if (model->protocol() == IPInfoModel::kProtocolHTTP) {
    httpListMgr_.release(model);
  }
}

// ---- network ----

bool IPStrategyMgr::isBssidEqual(const std::optional<std::string>& oldBssid,
                                 const std::optional<std::string>& newBssid) {
  // Two absent BSSIDs count as equal; absent against present counts as different.
  if (!oldBssid && !newBssid) return true;
  if (!oldBssid || !newBssid) return false;
  return *oldBssid == *newBssid;
}

void IPStrategyMgr::checkApnInfoAndIPList() {
  const int32_t apn = IpInfoMgr::getApn();
  if (apn != currentAPN_) {
    KYN_LOG(2, "检查apn值已发生变化，重置策略表, old apn = {}, new apn = {}, backgroudMode {}", getApnName(currentAPN_),
            getApnName(apn), backgroundMode_);
    reset();
    return;
  }
  // On Wi-Fi with the same apn, a different BSSID is still another network and gets fresh lists.
  if (apn == 4) {
    const auto current = fetchWifiBSSID();
    if (!isBssidEqual(bssid_, current)) {
      KYN_LOG(2, "检查wifi bssid已发生变化，重置策略表, old bssid = {}, new bssid = {}, backgroudMode {}",
              bssid_.value_or("(null)"), current.value_or("(null)"), backgroundMode_);
      reset();
    }
  }
}

void IPStrategyMgr::notifyAPNChange(uint32_t status) {
  // A status of 0 (not reachable) is ignored, and the lists stay until a reachable network
  // arrives.
  if (status == 0) return;
  KynDNSMgr::sharedInstance()->apnChange();
  reset();
}

// ---- questions ----

bool IPStrategyMgr::shouldGetTCP() const {
  if (devOnlyHTTP_) {
    KYN_LOG(2, "self.devOnlyHTTP = {}, shouldGetTCP return NO;", devOnlyHTTP_);
    return false;
  }
  // In the foreground, TCP is skipped only when HTTP has a latest address and TCP has none.
  return tcpListMgr_.hasLatest() || !httpListMgr_.hasLatest() || backgroundMode_;
}

bool IPStrategyMgr::isNoProtocolHasLatestIP() {
  // The foreground reads the lists' flags. The background reads the cache table for the network
  // refreshed just now.
  if (!backgroundMode_) return !tcpListMgr_.hasLatest() && !httpListMgr_.hasLatest();
  updateAPNInfo();
  auto table = CacheTable::sharedInstance();
  return !table->getLatestAvailableIp(IPInfoModel::kProtocolTCP, currentAPN_, bssid_) &&
         !table->getLatestAvailableIp(IPInfoModel::kProtocolHTTP, currentAPN_, bssid_);
}

bool IPStrategyMgr::isTCPLatestIPException() {
  if (!backgroundMode_) return !tcpListMgr_.hasLatest() && httpListMgr_.hasLatest();
  updateAPNInfo();
  auto table = CacheTable::sharedInstance();
  return !table->getLatestAvailableIp(IPInfoModel::kProtocolTCP, currentAPN_, bssid_) &&
         table->getLatestAvailableIp(IPInfoModel::kProtocolHTTP, currentAPN_, bssid_) != nullptr;
}

bool IPStrategyMgr::isConfiguredAddress(const IPInfoModel& model) const {
  const std::string& ip = model.ip();
  if (ip.empty()) return false;
  for (const IPListMgr* list : {&tcpListMgr_, &httpListMgr_}) {
    // Redirect records never count; any other record of either list counts, or another record
    // holding the same address.
    if (model.type() != IPInfoModel::kTypeRedirect && list->contains(model)) return true;
    for (const auto& record : list->ipList()) {
      if (record->type() != IPInfoModel::kTypeRedirect && record->ip() == ip) return true;
    }
  }
  auto table = CacheTable::sharedInstance();
  // The stored optimum and installed lists are checked next; an absent optimum list is skipped.
  for (const auto& stored : {table->getOptimumIpList(), std::optional<IpInfoList>(table->getInstalledIpList())}) {
    if (!stored) continue;
    for (const auto& entry : *stored) {
      if (entry && entry->ip() == ip) return true;
    }
  }
  // The Wi-Fi optimum stored for the current BSSID is checked next.
  if (table->getWifiOptimumIp(4, bssid_) == ip) return true;
  auto dns = KynDNSMgr::sharedInstance();
  // Last come the DNS manager's answers for the service and CDN names.
  return dns->isResolvedAddressOf(IPInfoModel::serviceDomain(), ip) ||
         dns->isResolvedAddressOf(IPInfoModel::cdnDomain(), ip);
}

// ---- helpers ----

void IPStrategyMgr::setWifiCarrierType(const std::optional<std::string>& carrier) {
  // Stored only on Wi-Fi with a known BSSID; an absent carrier is stored as an empty string.
  if (currentAPN_ != 4 || !bssid_ || bssid_->empty()) return;
  CacheTable::sharedInstance()->setWifiCarrierType(*bssid_, carrier.value_or(""));
}

std::optional<std::string> IPStrategyMgr::getOptimumIP(int32_t apn) const {
  const auto list = CacheTable::sharedInstance()->getOptimumIpList();
  if (!list) return std::nullopt;
  std::vector<std::string> collected;
  for (const auto& entry : *list) {
    // Only entries of the network are kept, and consecutive repeats are collapsed: a,a,b gives
    // [a,b], each picked with chance one half.
    if (!entry || entry->ip().empty() || entry->apn() != apn) continue;
    if (!collected.empty() && collected.back() == entry->ip()) continue;
    collected.push_back(entry->ip());
  }
  if (collected.empty()) return std::nullopt;
  if (collected.size() == 1) {
    KYN_LOG(2, "待选最优ip: {}, backgroundMode {}", collected.front(), backgroundMode_);
    return collected.front();
  }
  // The shared generator, seeded once: every address is equally likely.
  const uint32_t index = platform::Random::shared().uniform(static_cast<uint32_t>(collected.size()));
  KYN_LOG(2, "待选最优ip: {}, count {}, random index {}, backgroundMode {}", collected[index], collected.size(), index,
          backgroundMode_);
  return collected[index];
}

std::string IPStrategyMgr::getIPbyDNS(const std::string& host) const {
  auto answer = KynDNSMgr::sharedInstance()->getIPbyDNS(host, currentAPN_, bssid_);
  // Falls back to the host itself, so a record keeps its name when no valid address is cached.
  if (answer && isValidIpAddress(answer)) return *answer;
  return host;
}

void IPStrategyMgr::reportDnsLog(const std::optional<std::string>& ip, int32_t costMs,
                                 const std::string& domain) const {
  // A valid address reports 0 and any other result a fixed error code; the detail carries network,
  // BSSID (empty when none) and domain.
  const bool valid = isValidIpAddress(ip);
  const std::string detail = fmt::format("apn:{}, bssid:{}, domain:{}", currentAPN_, bssid_.value_or(""), domain);
  SessionLog::report("kyn.internal.dnsresolve", valid ? 0 : -606, costMs, ip, 0, detail);
}

void IPStrategyMgr::setDevModeIP(bool devMode, std::optional<std::string> testIp) {
  // load uses the development list only when devMode is set and a test address is present.
  devMode_ = devMode;
  devIP_ = std::move(testIp);
}

void IPStrategyMgr::setOnlyHTTP(bool onlyHTTP) {
  KYN_LOG(2, "setOnlyHTTP, onlyHTTP {}", onlyHTTP);
  // shouldGetTCP reads this flag at each call.
  devOnlyHTTP_ = onlyHTTP;
}
