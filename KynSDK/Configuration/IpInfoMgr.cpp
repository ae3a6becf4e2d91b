/*
 * Keeps the service's server address lists, ports and test-address option for one process-wide
 * manager, loaded once from the cache table at construction. The list update operations write only
 * the cache table, and the copies loaded into memory stay as they were. Ports and the test-address
 * option update both the table and memory. Address selection reads the in-memory lists under
 * mutex_ and matches each entry's apn against the carrier code that getISP derives from the
 * network code.
 */
#include "KynSDK/Configuration/IpInfoMgr.h"

#include "KynSDK/Common/KynCommon.h"
#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/Logger/KynReportMgr.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Reachability.h"

namespace {
std::mutex gIpInfoMgrInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<IpInfoMgr>> gIpInfoMgrInstanceHolder;
constinit std::shared_ptr<IpInfoMgr>& gIpInfoMgrInstance = *gIpInfoMgrInstanceHolder;
}  // namespace

std::shared_ptr<IpInfoMgr> IpInfoMgr::sharedInstance() {
  std::lock_guard lock(gIpInfoMgrInstanceMutex);
  if (!gIpInfoMgrInstance) gIpInfoMgrInstance = std::make_shared<IpInfoMgr>();
  return gIpInfoMgrInstance;
}

void IpInfoMgr::resetForTesting() {
  std::lock_guard lock(gIpInfoMgrInstanceMutex);
  gIpInfoMgrInstance.reset();
}

IpInfoMgr::IpInfoMgr() {
  auto table = CacheTable::sharedInstance();
  // An absent optimum list becomes an empty one, so getOptimumIp simply finds nothing.
  optimumIpList_ = table->getOptimumIpList().value_or(IpInfoList{});
  detectIpList_ = table->getDetectIpList();
  installedIpList_ = table->getInstalledIpList();
  backupRptIpList_ = table->getBackupRptIpList();
  backupPicRptIpList_ = table->getBackupPicRptIpList();
  portList_ = table->getPortList();
  useTestIp_ = table->getUseTestIp();
  testIp_ = table->getTestIp();
}

// Wi-Fi reachability gives 4; otherwise the carrier code from getISP, 0 when unknown.
int32_t IpInfoMgr::getApn() {
  auto internet = platform::Reachability::reachabilityForInternetConnection();
  if (internet->currentReachabilityStatus() == platform::Reachability::Status::ReachableViaWiFi) return 4;
  return getISP();
}

int32_t IpInfoMgr::getISP() {
  auto mnc = getMncInfo();
  KYN_LOG(2, "getISP mncInfo: {}", mnc.value_or("(null)"));
  if (!mnc) return 0;
  // The network code text maps to the apn codes 1 to 3 used by IpInfo. Missing or unlisted codes
  // give 0.
  if (*mnc == "46000" || *mnc == "46002" || *mnc == "46007") return 1;
  if (*mnc == "46001" || *mnc == "46006") return 2;
  if (*mnc == "46003" || *mnc == "46005") return 3;
  return 0;
}

// Writes only the cache table; the in-memory list that getOptimumIp reads is left unchanged.
void IpInfoMgr::updateOptimumIpList(const std::optional<IpInfoList>& list) {
  CacheTable::sharedInstance()->setOptimumIpList(list);
}
void IpInfoMgr::updateDetectIpList(const std::optional<IpInfoList>& list) {
  CacheTable::sharedInstance()->setDetectIpList(list);
}
void IpInfoMgr::updateInstalledIpList(const std::optional<IpInfoList>& list) {
  CacheTable::sharedInstance()->setInstalledIpList(list);
}
void IpInfoMgr::updateBackupReportIpList(const std::optional<IpInfoList>& list) {
  CacheTable::sharedInstance()->setBackupRptIpList(list);
}
void IpInfoMgr::updateBackupPicReportIpList(const std::optional<IpInfoList>& list) {
  CacheTable::sharedInstance()->setBackupPicRptIpList(list);
}

// The table is written before mutex_ is taken, so the lock covers only the member.
void IpInfoMgr::updatePortList(const std::vector<int32_t>& ports) {
  CacheTable::sharedInstance()->setPortList(ports);
  std::lock_guard lock(mutex_);
  portList_ = ports;
}

std::optional<IpInfoList> IpInfoMgr::getDetectIpList() {
  return CacheTable::sharedInstance()->getDetectIpList();
}

// An empty in-memory list falls back to the table, so clearing the ports in memory still yields
// what the table holds.
std::vector<int32_t> IpInfoMgr::portList() const {
  {
    std::lock_guard lock(mutex_);
    if (!portList_.empty()) return portList_;
  }
  return CacheTable::sharedInstance()->getPortList();
}

// Kind 0 selects the installed list, 1 the report list and 2 the picture report list. Any other
// kind gives null.
std::shared_ptr<IpInfo> IpInfoMgr::getBackUpIp(int32_t kind, const std::optional<std::string>& excluded) const {
  IpInfoList list;
  {
    std::lock_guard lock(mutex_);
    switch (kind) {
      case 0:
        list = installedIpList_;
        break;
      case 1:
        list = backupRptIpList_;
        break;
      case 2:
        list = backupPicRptIpList_;
        break;
      default:
        return nullptr;
    }
  }
  // The list is copied under the lock, so the search runs unlocked.
  int32_t carrier = getISP();
  std::shared_ptr<IpInfo> candidate;
  size_t unicomIndex = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& ip = list[i];
    // The last entry on the current carrier whose address differs from the excluded one wins.
    if (ip->apn() == carrier && (!excluded || ip->ip() != *excluded)) candidate = ip;
    // Records the last apn-2 entry. If there is none, the index stays 0 and the first entry
    // becomes the fallback.
    if (ip->apn() == 2) unicomIndex = i;
  }
  if (candidate) return candidate;
  // True only for an empty list.
  if (unicomIndex >= list.size()) return nullptr;
  auto chosen = list[unicomIndex];
  // Example: [x apn 1, y apn 2, z apn 3], carrier 0, excluded y: no candidate, the index is 1 and
  // y is excluded, so z is returned. When the excluded entry is last, it is returned anyway.
  if (excluded && chosen->ip() == *excluded && unicomIndex + 1 < list.size()) chosen = list[unicomIndex + 1];
  return chosen;
}

void IpInfoMgr::reportDnsLog(const std::optional<std::string>& address, int32_t costMs) {
  uint64_t uin = DataStore::sharedInstance()->getCurUin();
  std::string detail = fmt::format("apn:{} isp:{}", getApn(), getISP());
  // The result code is 0 when an address was resolved and -606 when none was.
  KynReportMgr::instance()->reportData("kyn.internal.dnsresolve", address ? 0 : -606, static_cast<int64_t>(uin), costMs,
                                       0, 0, "2.0", "", address, 0, detail);
}

void IpInfoMgr::setInstalledIp(const std::shared_ptr<IpInfo>& ip) {
  CacheTable::sharedInstance()->setInstalledIp(ip);
}

// Memory keeps the given test address either way, but the table stores it only while the option is
// on.
void IpInfoMgr::updateTestIpOption(bool useTestIp, const std::optional<std::string>& testIp) {
  {
    std::lock_guard lock(mutex_);
    useTestIp_ = useTestIp;
    testIp_ = testIp;
  }
  auto table = CacheTable::sharedInstance();
  table->setUseTestIp(useTestIp);
  table->setTestIp(useTestIp ? testIp : std::nullopt);
}

// Null is accepted and clears the latest address, without logging.
void IpInfoMgr::updateLastestAvailableIp(const std::shared_ptr<IpInfo>& ip) {
  if (ip) KYN_LOG(2, "updateLastestAvailableIp:ip = {}, apn = {}", ip->ip(), getApnName(ip->apn()));
  std::lock_guard lock(mutex_);
  latestAvailableIp_ = ip;
}

// A new object on every call, with cookie 6, the CDN source.
std::shared_ptr<IpInfo> IpInfoMgr::getCDN() const {
  return std::make_shared<IpInfo>(0, kCdnHostName, 80, "", 6);
}

// Matches the carrier code, not the Wi-Fi code 4, and takes the first matching entry in list
// order.
std::shared_ptr<IpInfo> IpInfoMgr::getOptimumIp() const {
  int32_t carrier = getISP();
  KYN_LOG(3, "Current apn = {}", getApnName(carrier));
  std::lock_guard lock(mutex_);
  for (const auto& ip : optimumIpList_)
    if (ip->apn() == carrier) return ip;
  return nullptr;
}

bool IpInfoMgr::useTestIp() const {
  std::lock_guard lock(mutex_);
  return useTestIp_;
}

std::optional<std::string> IpInfoMgr::testIp() const {
  std::lock_guard lock(mutex_);
  return testIp_;
}

std::shared_ptr<IpInfo> IpInfoMgr::latestAvailableIp() const {
  std::lock_guard lock(mutex_);
  return latestAvailableIp_;
}
