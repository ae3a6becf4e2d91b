/*
 * Keeps the upload module's configuration in one AppConfigDict owned by KSUploadConfigManager: the
 * tuning record, the server list, and the app, user and setting info. That dictionary is saved as
 * a binary property list in the documents folder. On construction, loadConfig decodes the archive
 * through decodeGraph, sets aside any file it cannot read, and fills every missing part with
 * defaults, so the setters can dereference photoSvrListCfg and photoUploadCfg without checks.
 * setAppConfig, setAppBasicInfo and setAppUserInfo save at once through encodeGraph, while the IP,
 * URL and port setters change memory only until the next save. The shared instance, the log
 * receiver and level, and a weak report delegate live in function-local statics, each behind its
 * own mutex.
 */
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"

#include <stdexcept>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"

using platform::Value;

namespace {

// The log state starts with an empty receiver and level 0, so nothing is delivered until
// setLogDelegate installs a receiver.
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
UploadLogReceiver& logReceiver() {
  static UploadLogReceiver r;
  return r;
}
int& logLevel() {
  static int level = 0;
  return level;
}

Value intArray(const std::vector<int>& values) {
  Value a = Value::emptyArray();
  for (int v : values) a.push(Value(static_cast<int32_t>(v)));
  return a;
}
Value stringArray(const std::vector<std::string>& values) {
  Value a = Value::emptyArray();
  for (const auto& v : values) a.push(Value(v));
  return a;
}
std::vector<int> readIntArray(const Value& v) {
  std::vector<int> out;
  for (const auto& e : v.array()) out.push_back(e.intValue());
  return out;
}
std::vector<std::string> readStringArray(const Value& v) {
  std::vector<std::string> out;
  for (const auto& e : v.array()) out.push_back(e.description());
  return out;
}
// The optional is dereferenced without a check; encodeGraph calls this only after testing that
// each list is present.
Value ipArray(const std::optional<std::vector<ConfigIpRecord>>& list) {
  Value a = Value::emptyArray();
  for (const auto& r : *list) {
    Value d = Value::emptyDictionary();
    d.set("ip", Value(r.ip));
    d.set("port", Value(static_cast<int32_t>(r.port)));
    d.set("protocol", Value(static_cast<int32_t>(r.protocol)));
    d.set("carrierType", Value(static_cast<int32_t>(r.carrierType)));
    a.push(d);
  }
  return a;
}
// A value that is not an array gives nullopt, so an absent list stays unset, while an empty array
// gives an empty vector.
std::optional<std::vector<ConfigIpRecord>> readIpArray(const Value& v) {
  if (!v.isArray()) return std::nullopt;
  std::vector<ConfigIpRecord> out;
  for (const auto& e : v.array()) out.push_back({e["ip"].string(), e["port"].intValue(), e["protocol"].intValue(), e["carrierType"].intValue()});
  return out;
}

// The tuning record's integer fields under their archive keys.
template <typename F>
void eachIntField(PhotoUploadConfig& c, F f) {
  // Encoding and decoding both go through this one list, so a field added here is written and read
  // under the same key; a field left out is neither saved nor loaded.
  f("maxNum", c.maxNum);
  f("connectTimeout", c.connectTimeout);
  f("dataTimeout", c.dataTimeout);
  f("timeoutRetryCount", c.timeoutRetryCount);
  f("maxConcurrentNum", c.maxConcurrentNum);
  f("videoPartRetryCount", c.videoPartRetryCount);
  f("videoFileRetryCount", c.videoFileRetryCount);
  f("videoPartSize", c.videoPartSize);
  f("videoPartConcurrentCount", c.videoPartConcurrentCount);
  f("albumMaxPhotoCount", c.albumMaxPhotoCount);
  f("keepConnectionSeconds", c.keepConnectionSeconds);
  f("reportLogSample", c.reportLogSample);
  f("noRouteToHostIPRetryCount", c.noRouteToHostIPRetryCount);
  f("noRouteToHostTimeoutSeconds", c.noRouteToHostTimeoutSeconds);
  f("keepConnectionAlive", c.keepConnectionAlive);
  f("noRouteToHostAlwaysRetry", c.noRouteToHostAlwaysRetry);
  f("loadWebViewTimeoutSeconds", c.loadWebViewTimeoutSeconds);
  f("readBackupIpWithClientInfo", c.readBackupIpWithClientInfo);
  f("connectionMonitorTimes", c.connectionMonitorTimes);
  f("timeOutFrequency", c.timeOutFrequency);
  f("canLoadWebview", c.canLoadWebview);
}

// Always writes "version"; every other part is written only when its pointer is set, and
// decodeGraph leaves an unwritten part null.
Value encodeGraph(const AppConfigDict& g) {
  Value root = Value::emptyDictionary();
  root.set("version", Value(static_cast<int32_t>(g.version)));
  if (g.photoUploadCfg) {
    // A copy is taken because eachIntField needs a mutable reference while g is const.
    PhotoUploadConfig c = *g.photoUploadCfg;
    Value d = Value::emptyDictionary();
    d.set("qualityLowArray", intArray(c.qualityLowArray));
    d.set("qualityHighArray", intArray(c.qualityHighArray));
    d.set("resolutionLowArray", stringArray(c.resolutionLowArray));
    d.set("resolutionHighArray", stringArray(c.resolutionHighArray));
    d.set("desc", Value(c.desc));
    d.set("uploadPort", intArray(c.uploadPort));
    eachIntField(c, [&](const char* key, int& v) { d.set(key, Value(static_cast<int32_t>(v))); });
    root.set("photoUploadCfg", d);
  }
  if (g.photoSvrListCfg) {
    const auto& s = *g.photoSvrListCfg;
    Value d = Value::emptyDictionary();
    if (s.optimumIP1) d.set("optimumIP1", ipArray(s.optimumIP1));
    if (s.optimumIP2) d.set("optimumIP2", ipArray(s.optimumIP2));
    if (s.backupIP1) d.set("backupIP1", ipArray(s.backupIP1));
    if (s.backupIP2) d.set("backupIP2", ipArray(s.backupIP2));
    d.set("photoURL1", Value(s.photoURL1));
    d.set("photoURL2", Value(s.photoURL2));
    root.set("photoSvrListCfg", d);
  }
  if (g.appBasicInfo) {
    Value d = Value::emptyDictionary();
    d.set("xua", Value(g.appBasicInfo->xua));
    d.set("deviceInfo", Value(g.appBasicInfo->deviceInfo));
    root.set("appBasicInfo", d);
  }
  if (g.appUserInfo) {
    Value d = Value::emptyDictionary();
    // Stored as a 64-bit value, so a uint32 uin above the int32 range keeps its value; decodeGraph
    // narrows it back to uint32.
    d.set("CurUin", Value(static_cast<int64_t>(g.appUserInfo->CurUin)));
    root.set("appUserInfo", d);
  }
  if (g.appSettingInfo) {
    Value d = Value::emptyDictionary();
    d.set("carrierType", Value(static_cast<int32_t>(g.appSettingInfo->carrierType)));
    root.set("appSettingInfo", d);
  }
  return root;
}

// A root that is not a dictionary fails the whole decode, and loadConfig then sets the file aside;
// a part that is missing or not a dictionary only stays null.
std::optional<AppConfigDict> decodeGraph(const Value& root) {
  if (!root.isDictionary()) return std::nullopt;
  AppConfigDict g;
  g.version = root["version"].intValue();
  if (const Value* v = root.find("photoUploadCfg"); v && v->isDictionary()) {
    auto c = std::make_shared<PhotoUploadConfig>();
    c->qualityLowArray = readIntArray((*v)["qualityLowArray"]);
    c->qualityHighArray = readIntArray((*v)["qualityHighArray"]);
    c->resolutionLowArray = readStringArray((*v)["resolutionLowArray"]);
    c->resolutionHighArray = readStringArray((*v)["resolutionHighArray"]);
    c->desc = (*v)["desc"].string();
    c->uploadPort = readIntArray((*v)["uploadPort"]);
    eachIntField(*c, [&](const char* key, int& f) { f = (*v)[key].intValue(); });
    g.photoUploadCfg = c;
  }
  if (const Value* v = root.find("photoSvrListCfg"); v && v->isDictionary()) {
    auto s = std::make_shared<PhotoSvrListConfig>();
    s->optimumIP1 = readIpArray((*v)["optimumIP1"]);
    s->optimumIP2 = readIpArray((*v)["optimumIP2"]);
    s->backupIP1 = readIpArray((*v)["backupIP1"]);
    s->backupIP2 = readIpArray((*v)["backupIP2"]);
    s->photoURL1 = (*v)["photoURL1"].string();
    s->photoURL2 = (*v)["photoURL2"].string();
    g.photoSvrListCfg = s;
  }
  if (const Value* v = root.find("appBasicInfo"); v && v->isDictionary()) {
    g.appBasicInfo = std::make_shared<AppBasicInfo>(AppBasicInfo{(*v)["xua"].string(), (*v)["deviceInfo"].string()});
  }
  if (const Value* v = root.find("appUserInfo"); v && v->isDictionary()) {
    g.appUserInfo = std::make_shared<AppUserInfo>(AppUserInfo{static_cast<uint32_t>((*v)["CurUin"].int64Value())});
  }
  if (const Value* v = root.find("appSettingInfo"); v && v->isDictionary()) {
    g.appSettingInfo = std::make_shared<AppSettingInfo>(AppSettingInfo{(*v)["carrierType"].intValue()});
  }
  return g;
}

// Version 2 with every part null; loadConfig fills each part right after this.
AppConfigDict freshGraph() {
  AppConfigDict g;
  g.version = 2;
  return g;
}

}  // namespace

// Each of the quality and resolution arrays holds three entries; loadConfig uses this record only
// when no saved tuning record was decoded.
PhotoUploadConfig PhotoUploadConfig::withDefaults() {
  PhotoUploadConfig c;
  c.qualityLowArray = {60, 60, 70};
  c.qualityHighArray = {60, 60, 70};
  c.resolutionLowArray = {"640*10000", "640*10000", "640*10000"};
  c.resolutionHighArray = {"1600*10000", "1600*10000", "1600*10000"};
  c.maxNum = 50;
  c.connectTimeout = 20;
  c.dataTimeout = 60;
  c.timeoutRetryCount = 2;
  c.maxConcurrentNum = 1;
  c.videoPartRetryCount = 3;
  c.videoFileRetryCount = 2;
  c.videoPartSize = 262144;
  c.videoPartConcurrentCount = 2;
  c.albumMaxPhotoCount = 1000;
  c.uploadPort = {80, 443, 8080, 14000};
  c.keepConnectionSeconds = 300;
  c.reportLogSample = 20;
  c.noRouteToHostIPRetryCount = 10;
  c.noRouteToHostTimeoutSeconds = 9;
  c.keepConnectionAlive = 1;
  c.noRouteToHostAlwaysRetry = 1;
  c.loadWebViewTimeoutSeconds = 120;
  c.readBackupIpWithClientInfo = 1;
  c.connectionMonitorTimes = 5;
  c.timeOutFrequency = 50;
  c.canLoadWebview = 1;
  return c;
}

namespace {
std::mutex& configSharedMutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<KSUploadConfigManager>& configSharedSlot() {
  static std::unique_ptr<KSUploadConfigManager> slot;
  return slot;
}
}  // namespace

// Built lazily under the mutex from the sandbox documents path. resetForTesting destroys it, so a
// reference taken before the reset must not be used afterwards; the next call builds a new manager
// that reloads from disk.
KSUploadConfigManager& KSUploadConfigManager::sharedInstance() {
  std::lock_guard<std::mutex> lock(configSharedMutex());
  auto& slot = configSharedSlot();
  if (!slot) slot = std::make_unique<KSUploadConfigManager>(platform::Sandbox::documentsPath());
  return *slot;
}

void KSUploadConfigManager::resetForTesting() {
  std::lock_guard<std::mutex> lock(configSharedMutex());
  configSharedSlot().reset();
}

// Loading in the constructor means every part of appConfig_ is non-null once construction ends.
KSUploadConfigManager::KSUploadConfigManager(std::string documentsFolder) : documents_(std::move(documentsFolder)) {
  loadConfig();
}

std::string KSUploadConfigManager::appConfigPath() const { return documents_ + "/" + kConfigFileName; }

void KSUploadConfigManager::loadConfig() {
  const std::string path = appConfigPath();
  bool haveGraph = false;
  if (platform::FileManager::fileExists(path)) {
    std::optional<AppConfigDict> loaded;
    auto attributes = platform::FileManager::attributesOfItem(path);
    // A file larger than kMaxArchiveBytes, or one whose attributes cannot be read, is treated like
    // an undecodable one and set aside.
    if (attributes && attributes->size <= kMaxArchiveBytes) {
      if (auto value = platform::PropertyList::readFromFile(path)) loaded = decodeGraph(*value);
    }
    if (loaded) {
      // setAppConfig also saves, so a loaded archive is written back at once in the current
      // encoding.
      setAppConfig(std::move(loaded));
      haveGraph = true;
    } else {
      // An unreadable archive is set aside, never deleted: a later version may still read it.
      // Each one gets a name of its own (".unreadable", then ".unreadable.1" ...); past the last
      // slot the newest takes that slot, so the copies stay few.
      std::string aside = path + ".unreadable";
      // Suppose kMaxSetAsideCopies were 3: the candidates would be ".unreadable", then
      // ".unreadable.1", then ".unreadable.2". If all three exist, the loop stops on
      // ".unreadable.2", and that copy is replaced.
      for (int n = 1; n < kMaxSetAsideCopies && platform::FileManager::fileExists(aside); ++n) {
        aside = path + ".unreadable." + std::to_string(n);
      }
      // This clears the chosen slot so the move can take it; when the slot is free there is
      // nothing to remove.
      platform::FileManager::removeItem(aside);
      platform::FileManager::moveItem(path, aside);
      log(0, "upload configuration unreadable; set aside");
    }
  }
  // haveGraph is false both when no file exists and when the file was set aside.
  if (!haveGraph) appConfig_ = freshGraph();
  if (!appConfig_.photoUploadCfg) appConfig_.photoUploadCfg = std::make_shared<PhotoUploadConfig>(PhotoUploadConfig::withDefaults());
  // The default URLs are used only when the whole server list is missing; a loaded list with empty
  // URLs keeps them empty.
  if (!appConfig_.photoSvrListCfg) {
    auto s = std::make_shared<PhotoSvrListConfig>();
    s->photoURL1 = kDefaultPhotoURL1;
    s->photoURL2 = kDefaultPhotoURL2;
    appConfig_.photoSvrListCfg = s;
  }
  if (!appConfig_.appBasicInfo) appConfig_.appBasicInfo = std::make_shared<AppBasicInfo>();
  if (!appConfig_.appUserInfo) appConfig_.appUserInfo = std::make_shared<AppUserInfo>();
  if (!appConfig_.appSettingInfo) appConfig_.appSettingInfo = std::make_shared<AppSettingInfo>();
}

// Creates the documents folder first, so the first save on a fresh folder can succeed. Returns
// false when encoding fails or when the write reports failure.
bool KSUploadConfigManager::saveConfig() {
  const std::string path = appConfigPath();
  platform::FileManager::createDirectory(documents_);
  auto data = platform::PropertyList::write(encodeGraph(appConfig_), platform::PropertyList::Format::Binary);
  if (!data) return false;
  return platform::FileManager::writeAtomically(path, *data);
}

// Deletes only the file; appConfig_ is unchanged, so the next save writes the file again.
void KSUploadConfigManager::removeConfig() {
  const std::string path = appConfigPath();
  if (platform::FileManager::fileExists(path)) platform::FileManager::removeItem(path);
}

// An empty optional changes nothing and causes no save.
void KSUploadConfigManager::setAppConfig(std::optional<AppConfigDict> dict) {
  if (!dict) return;
  appConfig_ = std::move(*dict);
  saveConfig();
}

// Stores a copy of the caller's record, so the pointer need not outlive the call; null is ignored.
void KSUploadConfigManager::setAppBasicInfo(const AppBasicInfo* info) {
  if (!info) return;
  appConfig_.appBasicInfo = std::make_shared<AppBasicInfo>(*info);
  saveConfig();
}

void KSUploadConfigManager::setAppUserInfo(const AppUserInfo* info) {
  if (!info) return;
  appConfig_.appUserInfo = std::make_shared<AppUserInfo>(*info);
  saveConfig();
}

// A null or empty list leaves its slot unchanged. ip1 is stored before ip2 is checked, so an
// invalid ip2 throws after ip1 has already changed. Nothing is saved here.
void KSUploadConfigManager::setOptimumIp(const std::vector<ConfigIpRecord>* ip1, const std::vector<ConfigIpRecord>* ip2) {
  if (ip1 && !ip1->empty()) {
    if (!isValidIps(*ip1)) throw std::invalid_argument("Invalid ip1 values");
    appConfig_.photoSvrListCfg->optimumIP1 = *ip1;
  }
  if (ip2 && !ip2->empty()) {
    if (!isValidIps(*ip2)) throw std::invalid_argument("Invalid ip2 values");
    appConfig_.photoSvrListCfg->optimumIP2 = *ip2;
  }
}

void KSUploadConfigManager::setBackupIp(const std::vector<ConfigIpRecord>* ip1, const std::vector<ConfigIpRecord>* ip2) {
  if (ip1 && !ip1->empty()) {
    if (!isValidIps(*ip1)) throw std::invalid_argument("Invalid ip1 values");
    appConfig_.photoSvrListCfg->backupIP1 = *ip1;
  }
  if (ip2 && !ip2->empty()) {
    if (!isValidIps(*ip2)) throw std::invalid_argument("Invalid ip2 values");
    appConfig_.photoSvrListCfg->backupIP2 = *ip2;
  }
}

// An empty string leaves its URL unchanged; the change stays in memory until the next save.
void KSUploadConfigManager::setPhotoUrl(const std::string& url1, const std::string& url2) {
  if (!url1.empty()) appConfig_.photoSvrListCfg->photoURL1 = url1;
  if (!url2.empty()) appConfig_.photoSvrListCfg->photoURL2 = url2;
}

// One out-of-range port rejects the whole list. An empty list passes the check and clears the
// stored ports.
void KSUploadConfigManager::setUploadPorts(const std::vector<int64_t>& ports) {
  if (!isValidPorts(ports)) return;
  appConfig_.photoUploadCfg->uploadPort.assign(ports.begin(), ports.end());
}

bool KSUploadConfigManager::isValidPorts(const std::vector<int64_t>& ports) {
  for (int64_t p : ports) {
    if (p < 1 || p > 65535) return false;
  }
  return true;
}

bool KSUploadConfigManager::isValidIps(const std::vector<ConfigIpRecord>& ips) {
  static const auto regex = platform::Regex::create(
      "^((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$", platform::Regex::kCaseInsensitive);
  for (const auto& r : ips) {
    if (!regex || !regex->matchesEntirely(r.ip)) return false;
  }
  return true;
}

// Messages whose level is at or below this level are delivered; a higher level filters more.
void KSUploadConfigManager::setLogDelegate(UploadLogReceiver receiver, int level) {
  std::lock_guard<std::mutex> lock(logMutex());
  logReceiver() = std::move(receiver);
  logLevel() = level;
}

// Lets callers skip building a message that log would drop.
bool KSUploadConfigManager::logs(int level) {
  std::lock_guard<std::mutex> lock(logMutex());
  return level <= logLevel() && static_cast<bool>(logReceiver());
}

// The receiver is copied under the lock and called outside it, so a receiver may itself call log
// or setLogDelegate without blocking on logMutex.
void KSUploadConfigManager::log(int level, const std::string& message) {
  UploadLogReceiver receiver;
  {
    std::lock_guard<std::mutex> lock(logMutex());
    if (level > logLevel()) return;
    receiver = logReceiver();
  }
  if (receiver) receiver(level, message);
}


namespace {
std::mutex& configReportMutex() {
  static platform::Immortal<std::mutex> mutex;
  return *mutex;
}
// Held weakly, so the manager never keeps the delegate alive; reportDelegate returns null once its
// owner has released it.
std::weak_ptr<KSUploadReportDelegate>& configReportDelegate() {
  static platform::Immortal<std::weak_ptr<KSUploadReportDelegate>> delegate;
  return *delegate;
}
}  // namespace

void KSUploadConfigManager::setReportDelegate(std::weak_ptr<KSUploadReportDelegate> delegate) {
  std::lock_guard<std::mutex> lock(configReportMutex());
  configReportDelegate() = std::move(delegate);
}

// Locking under the mutex hands the caller a strong pointer that keeps the delegate alive while
// the caller uses it.
std::shared_ptr<KSUploadReportDelegate> KSUploadConfigManager::reportDelegate() {
  std::lock_guard<std::mutex> lock(configReportMutex());
  return configReportDelegate().lock();
}
