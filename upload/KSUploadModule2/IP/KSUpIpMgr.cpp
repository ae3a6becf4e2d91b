/*
 * Builds the ordered list of upload addresses to try and remembers, per category and network,
 * which ones last succeeded. KSUpIpSource reads hosts, carrier-specific optimum and backup IPs and
 * ports from the app config, falling back to built-in values. load() puts the cached successes
 * first, then appends protocol-by-port combinations for the optimum IP, the resolved domain and a
 * backup, and getIp() hands these out in order. update() moves a successful candidate to the front
 * and persists the cache as a binary property list. Debug builds can replace the whole list with a
 * fixed test environment.
 */
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"

#include <algorithm>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/DNSMgr/KSUploadDNSMgr.h"
#include "upload/KSUploadModule2/Util/KSUploadUtil.h"

using platform::Value;

// Row 0 serves backIp1 and row 1 serves backIp2; builtInBackup picks the column from the carrier
// type.
const char* const KSUpIpSource::kBuiltInBackups[2][3] = {
    {"203.0.113.11", "203.0.113.12", "203.0.113.13"},
    {"203.0.113.21", "203.0.113.22", "203.0.113.23"},
};

namespace {

void ipMgrLog(int level, const std::string& text) { KSUploadConfigManager::log(level, text); }
AppConfigDict& config() { return KSUploadConfigManager::sharedInstance().appConfig(); }

// This needs an exact match on the raw carrier type and has no fallback, unlike backupIp.
std::optional<std::string> optimumIp(const std::optional<std::vector<ConfigIpRecord>>& list) {
  if (!list) return std::nullopt;
  const int c = KSUploadUtil::carrierType();
  for (const auto& r : *list) {
    if (r.carrierType == c) return r.ip;
  }
  return std::nullopt;
}

// The fallback order is the current (possibly remapped) carrier, then carrier type 2, then the
// first record. For example, records for carriers {3, 2} with current carrier 1 return the
// carrier-2 record.
std::optional<std::string> backupIp(const std::optional<std::vector<ConfigIpRecord>>& list) {
  if (!list || list->empty()) return std::nullopt;
  const int c = KSUpIpSource::currentCarrierType();
  for (const auto& r : *list) {
    if (r.carrierType == c) return r.ip;
  }
  for (const auto& r : *list) {
    if (r.carrierType == 2) return r.ip;
  }
  return list->front().ip;
}

std::string builtInBackup(int set) {
  const int c = KSUpIpSource::currentCarrierType();
  // Carrier 1 maps to column 0 and carrier 2 to column 1; every other value, including 3 and 4,
  // maps to column 2.
  return KSUpIpSource::kBuiltInBackups[set][c == 1 ? 0 : c == 2 ? 1 : 2];
}

Value encodeInfo(const KSUpIpInfo& i) {
  Value d = Value::emptyDictionary();
  d.set("ip", Value(i.ip));
  d.set("port", Value(static_cast<int32_t>(i.port)));
  d.set("carrierName", Value(i.carrierName));
  d.set("carrierType", Value(static_cast<int32_t>(i.carrierType)));
  d.set("protocol", Value(static_cast<int32_t>(i.protocol)));
  d.set("ipType", Value(static_cast<int32_t>(i.ipType)));
  d.set("ipValue", Value(static_cast<int32_t>(i.ipValue)));
  d.set("ipStatus", Value(static_cast<int32_t>(i.ipStatus)));
  d.set("domain", Value(i.domain));
  return d;
}

// The keys must match encodeInfo's exactly, or cached records won't round-trip through the file.
KSUpIpInfo decodeInfo(const Value& d) {
  KSUpIpInfo i;
  i.ip = d["ip"].string();
  i.port = d["port"].intValue();
  i.carrierName = d["carrierName"].string();
  i.carrierType = d["carrierType"].intValue();
  i.protocol = d["protocol"].intValue();
  i.ipType = d["ipType"].intValue();
  i.ipValue = d["ipValue"].intValue();
  i.ipStatus = d["ipStatus"].intValue();
  i.domain = d["domain"].string();
  return i;
}

// Test environments (debug builds only): IP, ports, protocols.
struct TestRow {
  const char* name;
  const char* ip;
  const char* ports;
  bool httpOnly;
};
// Index 0 is the production entry with no test IP; pickerIndex() returning 0 means test mode is
// off.
const TestRow kTestRows[] = {
    {"外网环境", "", nullptr, false},
    {"预发布环境", "192.0.2.1", "19995", false},
    {"测试环境", "192.0.2.2", "19994", false},
    {"联调环境", "192.0.2.3", "19994", false},
    {"开发环境", "192.0.2.3", "19994", false},
    {"广东移动环境", KSUpIpSource::kBuiltInBackups[0][0], "80,443,8080,14000", false},
    {"广东联通环境", KSUpIpSource::kBuiltInBackups[0][1], "80,443,8080,14000", false},
    {"广东电信环境", KSUpIpSource::kBuiltInBackups[0][2], "80,443,8080,14000", false},
    {"上海联通环境", "192.0.2.4", "80,443,8080,14000", false},
    {"图片HTTP上传", KSUpIpSource::kBuiltInBackups[0][2], "80,443,8080,14000", true},
    {"其它HTTP上传", KSUpIpSource::kBuiltInBackups[1][2], "80,443,8080,14000", true},
    {"上海联通1", "192.0.2.5", "80,443,8080,14000", false},
    {"上海联通2", "192.0.2.6", "80,443,8080,14000", false},
    {"香港", "192.0.2.7", "80,443,8080,14000", false},
};

}  // namespace

std::string KSUpIpSource::domainName1() {
  const auto& s = config().photoSvrListCfg;
  return s && !s->photoURL1.empty() ? s->photoURL1 : kBuiltInPicHost;
}
std::string KSUpIpSource::domainName2() {
  const auto& s = config().photoSvrListCfg;
  return s && !s->photoURL2.empty() ? s->photoURL2 : kBuiltInOtherHost;
}
std::optional<std::string> KSUpIpSource::picOptimumIp() { return optimumIp(config().photoSvrListCfg->optimumIP1); }
std::optional<std::string> KSUpIpSource::otherOptimumIp() { return optimumIp(config().photoSvrListCfg->optimumIP2); }
// value_or evaluates its argument eagerly, so builtInBackup, and the logging in
// currentCarrierType, runs even when the config supplies an address.
std::string KSUpIpSource::backIp1() { return backupIp(config().photoSvrListCfg->backupIP1).value_or(builtInBackup(0)); }
std::string KSUpIpSource::backIp2() { return backupIp(config().photoSvrListCfg->backupIP2).value_or(builtInBackup(1)); }

int KSUpIpSource::currentCarrierType() {
  int c = KSUploadUtil::carrierType();
  // Carrier 4 is remapped only when readBackupIpWithClientInfo is set. For example, a configured
  // value of 2 gives 2, while 0 or 7 keeps 4.
  if (c == 4 && KSUploadUtil::readBackupIpWithClientInfo()) {
    const int configured = config().appSettingInfo ? config().appSettingInfo->carrierType : 0;
    ipMgrLog(2, "configType:" + std::to_string(configured) + " cType:" + std::to_string(c));
    c = configured >= 1 && configured <= 3 ? configured : 4;
    ipMgrLog(2, "cType after update:" + std::to_string(c));
  }
  return c;
}

std::vector<int> KSUpIpSource::portList() {
  const auto& cfg = config().photoUploadCfg;
  if (cfg && !cfg->uploadPort.empty()) return cfg->uploadPort;
  return {80, 443, 8080, 14000};
}

namespace {
std::mutex& ipMgrSharedMutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<KSUpIpMgr>& ipMgrSharedSlot() {
  static std::unique_ptr<KSUpIpMgr> slot;
  return slot;
}
}  // namespace

KSUpIpMgr& KSUpIpMgr::instance() {
  std::lock_guard<std::mutex> lock(ipMgrSharedMutex());
  auto& slot = ipMgrSharedSlot();
  // The instance lives in a resettable slot, so after exit() the next call builds a fresh manager
  // that re-reads the cache file.
  if (!slot) slot = std::make_unique<KSUpIpMgr>(platform::Sandbox::documentsPath(), nullptr);
  return *slot;
}

void KSUpIpMgr::exit() {
  std::lock_guard<std::mutex> lock(ipMgrSharedMutex());
  ipMgrSharedSlot().reset();
}

KSUpIpMgr::KSUpIpMgr(std::string documentsFolder, Resolver resolver)
    : documents_(std::move(documentsFolder)), resolver_(std::move(resolver)) {
  if (!resolver_) {
    // Empty hosts, an unreachable network and non-IP answers all yield nullopt, so
    // initCategoryList falls back to KSUploadDNSMgr's cache.
    resolver_ = [](const std::string& host) -> std::optional<std::string> {
      if (host.empty() || !KSUploadUtil::isRealNetReachable()) return std::nullopt;
      auto ip = KSUploadUtil::addressForHostname(host);
      if (ip && !KSUploadUtil::isValidIp(*ip)) return std::nullopt;
      return ip;
    };
  }
  // The file read here depends on whether test mode is on at construction time.
  readFile();
}

int KSUpIpMgr::pickerIndex() const {
#ifndef NDEBUG
  // The test-environment switch exists only in debug builds.
  const std::string path = documents_ + "/Upload.plist";
  auto attributes = platform::FileManager::attributesOfItem(path);
  // The size is checked before parsing; a missing, oversized or unreadable file means index 0,
  // which is production.
  if (!attributes || attributes->size > kMaxLatestFileBytes) return 0;
  auto value = platform::PropertyList::readFromFile(path);
  if (!value) return 0;
  const int index = (*value)["ConditionIndex"].intValue();
  return index >= 0 && index < static_cast<int>(std::size(kTestRows)) ? index : 0;
#else
  return 0;
#endif
}

bool KSUpIpMgr::testEnviromentIsOpen() const { return pickerIndex() != 0; }

std::string KSUpIpMgr::latestIpPath() const {
  // Test mode uses its own file, so successes in a test environment never enter the production
  // cache.
  return documents_ + "/" + (testEnviromentIsOpen() ? kLatestTestFile : kLatestFile);
}

void KSUpIpMgr::readFile() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::string path = latestIpPath();
  // A missing file leaves the cache empty without logging; a file that is present but unreadable
  // is logged.
  if (!platform::FileManager::fileExists(path)) return;
  auto attributes = platform::FileManager::attributesOfItem(path);
  std::optional<Value> root;
  if (attributes && attributes->size <= kMaxLatestFileBytes) root = platform::PropertyList::readFromFile(path);
  if (!root || !root->isDictionary()) {
    ipMgrLog(0, "Failed to unarchive KSUploadCacheFile.");
    return;
  }
  for (const auto& [catKey, perNetwork] : root->dictionary()) {
    for (const auto& [netKey, list] : perNetwork.dictionary()) {
      // operator[] merges the file's entries into cache_ instead of replacing it.
      auto& out = cache_[catKey.string()][netKey.string()];
      for (const auto& item : list.array()) out.push_back(decodeInfo(item));
    }
  }
}

// This takes no lock itself; update() calls it while holding lock_.
void KSUpIpMgr::writeToFile() {
  Value root = Value::emptyDictionary();
  for (const auto& [catKey, perNetwork] : cache_) {
    Value nets = Value::emptyDictionary();
    for (const auto& [netKey, list] : perNetwork) {
      Value array = Value::emptyArray();
      for (const auto& info : list) array.push(encodeInfo(info));
      nets.set(Value(netKey), array);
    }
    root.set(Value(catKey), nets);
  }
  auto data = platform::PropertyList::write(root, platform::PropertyList::Format::Binary);
  // The folder is created first, and the atomic write keeps a crash from leaving a half-written
  // cache.
  platform::FileManager::createDirectory(documents_);
  if (!data || !platform::FileManager::writeAtomically(latestIpPath(), *data)) ipMgrLog(0, "Failed to archive KSUploadCacheFile.");
}

std::optional<std::string> KSUpIpMgr::getLatestApnKey() { return KSUploadDNSMgr::getApnKey(); }

void KSUpIpMgr::setIpCategory(int category) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  category_ = category;
}
int KSUpIpMgr::ipCategory() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return category_;
}
std::vector<KSUpIpInfo> KSUpIpMgr::ipList() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return list_;
}
int KSUpIpMgr::ipIndex() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return index_;
}

// Every protocol is combined with every port. With two protocols and the default four ports, one
// address gives up to 8 candidates, minus those already among the cached successes.
void KSUpIpMgr::appendCandidates(std::vector<KSUpIpInfo>& list, const std::string& ip, int ipType,
                                 const std::string& domain, const std::vector<KSUpIpInfo>& latest) const {
  const int carrier = KSUploadUtil::carrierType();
  for (int protocol : KSUpIpSource::protocolList()) {
    for (int port : KSUpIpSource::portList()) {
      KSUpIpInfo info;
      info.ip = ip;
      info.port = port;
      info.protocol = protocol;
      info.carrierType = carrier;
      info.ipType = ipType;
      info.ipValue = ipType;
      info.domain = domain;
      // sameCandidate includes ipType, so a cached IP reappears here if it comes back with a
      // different type.
      const bool seen = std::any_of(latest.begin(), latest.end(), [&](const KSUpIpInfo& l) { return l.sameCandidate(info); });
      if (seen) {
        ipMgrLog(3, "ip 去重:" + info.description());
        continue;
      }
      list.push_back(info);
    }
  }
}

void KSUpIpMgr::initCategoryList(std::vector<KSUpIpInfo>& list, const std::vector<KSUpIpInfo>& latest) {
  const bool picture = category_ == 0;
  // On carrier 4 the optimum IP is skipped, since it is chosen by carrier.
  if (KSUploadUtil::carrierType() != 4) {
    auto optimum = picture ? KSUpIpSource::picOptimumIp() : KSUpIpSource::otherOptimumIp();
    if (optimum && !optimum->empty()) appendCandidates(list, *optimum, 1, "", latest);
  }
  const std::string host = picture ? KSUpIpSource::domainName1() : KSUpIpSource::domainName2();
  ipMgrLog(2, picture ? "READY PARSE PICTURE DOMAIN..." : "READY PARSE OTHER DOMAIN...");
  // This resolves synchronously on the caller's thread; if that fails, the address KSUploadDNSMgr
  // cached for the current network is used.
  std::optional<std::string> address = resolver_(host);
  if (!address) {
    auto dns = KSUploadDNSMgr::sharedInstance();
    address = picture ? dns->getPictureDomainIP() : dns->getOtherDomainIP();
  }
  // Domain candidates are added even without an address; their ip is then empty, and update()
  // fills it once a connection reports the resolved IP.
  appendCandidates(list, address.value_or(""), 4, host, latest);
  const std::string backup = picture ? KSUpIpSource::backIp1() : KSUpIpSource::backIp2();
  if (!backup.empty()) appendCandidates(list, backup, 5, "", latest);
}

void KSUpIpMgr::load() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Test mode ignores the cache and the config entirely.
  if (testEnviromentIsOpen()) {
    switchToTestIP();
    index_ = 0;
    return;
  }
  std::vector<KSUpIpInfo> list;
  std::vector<KSUpIpInfo> latest;
  if (auto key = getLatestApnKey()) {
    // cache_ is keyed first by getFileTypeKey() and then by the network key, and each list keeps
    // its most recent success first.
    auto cat = cache_.find(getFileTypeKey());
    if (cat != cache_.end()) {
      auto it = cat->second.find(*key);
      if (it != cat->second.end()) latest = it->second;
    }
  }
  list = latest;
  initCategoryList(list, latest);
  list_ = std::move(list);
  index_ = 0;
  ipMgrLog(2, "ipList count:" + std::to_string(list_.size()));
}

void KSUpIpMgr::switchToTestIP() {
  const TestRow& row = kTestRows[pickerIndex()];
  std::vector<int> ports;
  if (row.ports) {
    std::string text = row.ports;
    size_t start = 0;
    // For example, "80,443,8080,14000" yields the four ports in order.
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      ports.push_back(std::atoi(text.substr(start, comma - start).c_str()));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // HTTP-only rows produce just protocol 1; the others produce 0 and 1 for every port.
  std::vector<int> protocols = row.httpOnly ? std::vector<int>{1} : std::vector<int>{0, 1};
  list_.clear();
  for (int protocol : protocols) {
    for (int port : ports) {
      KSUpIpInfo info;
      info.ip = row.ip;
      info.port = port;
      info.protocol = protocol;
      info.carrierType = KSUploadUtil::carrierType();
      list_.push_back(info);
    }
  }
}

std::optional<KSUpIpInfo> KSUpIpMgr::getIp() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The list is built lazily on the first call and again after reset() clears it.
  if (list_.empty()) load();
  ipMgrLog(3, "getIp ipIndex:" + std::to_string(index_) + " list count:" + std::to_string(list_.size()));
  // Once the list is exhausted, every call returns nullopt until reset() or update() sets the
  // index back to 0.
  if (index_ < 0 || index_ >= static_cast<int>(list_.size())) return std::nullopt;
  return list_[static_cast<size_t>(index_++)];
}

void KSUpIpMgr::reset() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  index_ = 0;
  list_.clear();
}

// Only addresses already known are accepted: those in the current list, any config optimum or
// backup list, or the built-in table.
bool KSUpIpMgr::isAllowedRedirect(const std::string& ip) const {
  if (!KSUploadUtil::isValidIp(ip)) return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& c : list_) {
    if (c.ip == ip) return true;
  }
  const auto& s = *config().photoSvrListCfg;
  for (const auto* list : {&s.optimumIP1, &s.optimumIP2, &s.backupIP1, &s.backupIP2}) {
    if (!*list) continue;
    for (const auto& r : **list) {
      if (r.ip == ip) return true;
    }
  }
  for (const auto& set : KSUpIpSource::kBuiltInBackups) {
    for (const char* builtIn : set) {
      if (ip == builtIn) return true;
    }
  }
  return false;
}

void KSUpIpMgr::update(KSUpIpInfo candidate, int result, const std::string& domainIp) {
  // Results other than 2 change nothing.
  if (result != 2) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  bool resolved = false;
  std::string resolvedDomain;
  // A domain candidate adopts the IP it actually connected to, if that IP is valid.
  if (candidate.ip.empty() && !domainIp.empty() && KSUploadUtil::isValidIp(domainIp)) {
    candidate.ip = domainIp;
    resolvedDomain = candidate.domain;
    resolved = true;
  }
  auto found = std::find_if(list_.begin(), list_.end(), [&](const KSUpIpInfo& i) { return i.sameCandidate(candidate); });
  if (found != list_.end()) {
    const KSUpIpInfo target = *found;
    ipMgrLog(2, "find ip exist:" + target.description());
    // equals() requires a non-empty ip, so this removes copies that share the carrier, IP, port
    // and protocol.
    list_.erase(std::remove_if(list_.begin(), list_.end(), [&](const KSUpIpInfo& i) { return i.equals(target); }),
                list_.end());
  } else {
    ipMgrLog(2, "find ip no exist");
  }
  list_.insert(list_.begin(), candidate);
  // With the candidate at the front and the index back at 0, the next getIp() returns it first.
  index_ = 0;
  if (resolved) {
    // Other ports and protocols of the same domain take the same IP, so they are not resolved
    // again.
    for (auto& i : list_) {
      if (i.ip.empty() && i.domain == resolvedDomain) i.ip = candidate.ip;
    }
  }
  auto key = getLatestApnKey();
  if (!key) return;
  auto& latest = cache_[getFileTypeKey()][*key];
  // At most one cached entry per protocol is replaced. For example, [TCP A:80, HTTP B:443] plus a
  // successful HTTP C:80 becomes [HTTP C:80, TCP A:80].
  auto same = std::find_if(latest.begin(), latest.end(), [&](const KSUpIpInfo& i) { return i.protocol == candidate.protocol; });
  if (same != latest.end()) {
    const KSUpIpInfo target = *same;
    latest.erase(std::remove_if(latest.begin(), latest.end(), [&](const KSUpIpInfo& i) { return i.equals(target); }),
                 latest.end());
  }
  latest.insert(latest.begin(), candidate);
  // The file is rewritten after every success.
  writeToFile();
}

void KSUpIpMgr::restLatestIpWhenEnvirChanged() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Only the in-memory entries for the current category are dropped, for all networks; the file
  // keeps them until the next writeToFile(), and list_ is left unchanged.
  cache_.erase(getFileTypeKey());
}

