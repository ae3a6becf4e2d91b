/*
 * Keeps one process-wide dictionary of settings, address lists and per-network records, loaded
 * from a file in the documents folder when a table is built. The whole dictionary is archived and
 * handed to the store writer after each change. lock_ guards the dictionary, and writeFile is
 * called while it is held, so each archive is taken from a consistent state. The typed accessors
 * wrap key lookups and treat a value of the wrong type as unset. Several of them return built-in
 * defaults in that case.
 */
#include "KynSDK/Configuration/CacheTable.h"

#include <fmt/format.h>

#include "KynSDK/Common/KynAutoLock.h"
#include "KynSDK/Configuration/AppInfo.h"
#include "KynSDK/Configuration/CommonParameter.h"
#include "KynSDK/Configuration/LatestIpModel.h"
#include "KynSDK/Configuration/LogCtrlInfo.h"
#include "KynSDK/Configuration/LogUploadInfo.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "KynSDK/extern/OrvoSDK/Util/OrvoStoreWriter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Sandbox.h"

namespace {

// Guards creating and dropping the shared table.
std::mutex gCacheTableInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<CacheTable>> gCacheTableInstanceHolder;
constinit std::shared_ptr<CacheTable>& gCacheTableInstance = *gCacheTableInstanceHolder;

std::mutex gAddressesMutex;
// The addresses used when no stored list exists; setBuiltInAddresses can replace them.
CacheTable::BuiltInAddresses gAddresses{"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};

// Stores each IpInfo as an object value, so it can be archived with the rest of the table.
platform::Value listValue(const IpInfoList& list) {
  platform::Value::Array array;
  array.reserve(list.size());
  for (const auto& ip : list) array.emplace_back(std::static_pointer_cast<platform::ValueObject>(ip));
  return platform::Value(std::move(array));
}

// Every fallback entry gets the same remaining constructor values; only the address and apn
// differ.
IpInfoList backupList(std::initializer_list<std::pair<std::string, int32_t>> entries) {
  IpInfoList list;
  for (const auto& [ip, apn] : entries) list.push_back(std::make_shared<IpInfo>(apn, ip, 0, "", 5));
  return list;
}

std::vector<int32_t> portsOf(const platform::Value& value) {
  std::vector<int32_t> ports;
  for (const auto& v : value.array()) ports.push_back(v.intValue());
  return ports;
}

platform::Value portsValue(const std::vector<int32_t>& ports) {
  platform::Value::Array array;
  for (int32_t p : ports) array.emplace_back(p);
  return platform::Value(std::move(array));
}

}  // namespace

// Returned by value under the lock, so a caller never sees a half-replaced set.
CacheTable::BuiltInAddresses CacheTable::builtInAddresses() {
  std::lock_guard lock(gAddressesMutex);
  return gAddresses;
}

void CacheTable::setBuiltInAddresses(BuiltInAddresses addresses) {
  std::lock_guard lock(gAddressesMutex);
  gAddresses = std::move(addresses);
}

// Registration runs once per process, however many tables are built. The record classes must be
// registered before load, or the archived objects could not be read back.
void CacheTable::registerRecordClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::registerCodingClass<IpInfo>(IpInfo::kClassName);
    platform::registerCodingClass<AppInfo>(AppInfo::kClassName);
    platform::registerCodingClass<LogCtrlInfo>(LogCtrlInfo::kClassName);
    platform::registerCodingClass<LogUploadInfo>(LogUploadInfo::kClassName);
    platform::registerCodingClass<CommonParameter>(CommonParameter::kClassName);
  });
}

std::shared_ptr<CacheTable> CacheTable::sharedInstance() {
  std::lock_guard lock(gCacheTableInstanceMutex);
  // A table is only built, and the file only read, on first use after start or after a reset.
  if (!gCacheTableInstance) gCacheTableInstance = std::make_shared<CacheTable>();
  return gCacheTableInstance;
}

void CacheTable::resetForTesting() {
  std::lock_guard lock(gCacheTableInstanceMutex);
  // The next sharedInstance reads the file again.
  gCacheTableInstance.reset();
}

std::string CacheTable::dataFilePath() {
  return platform::Sandbox::documentsPath() + "/" + kFileName;
}

CacheTable::CacheTable() {
  registerRecordClasses();
  load();
}

void CacheTable::load() {
  // What an earlier table of this process asked to be written is there first.
  OrvoStoreWriter::shared().waitForWrites();
  std::string path = dataFilePath();
  // A missing file and an empty file both leave the dictionary to be set empty below.
  if (platform::FileManager::fileExists(path)) {
    auto bytes = platform::FileManager::contentsAtPath(path);
    if (bytes && !bytes->empty()) {
      std::string error;
      auto root = platform::KeyedUnarchiver::unarchiveObject(*bytes, &error);
      if (root && root->isDictionary()) {
        cacheData_ = std::move(*root);
      } else {
        KYN_LOG(0, "cache data damaged ({}), removed", error.empty() ? "not a table" : error);
        // A file that does not unarchive to a dictionary is deleted, so the next write starts it
        // afresh.
        platform::FileManager::removeItem(path);
      }
    }
  }
  // Keeps the rule that cacheData_ is always a dictionary.
  if (!cacheData_.isDictionary()) cacheData_ = platform::Value::emptyDictionary();
  // A memory of sealed units an earlier version kept: nothing reads it.
  OrvoStoreWriter::shared().remove(platform::Sandbox::libraryPath() + "/kyn_taken_units");
}

void CacheTable::writeFile() {
  std::string error;
  platform::Data bytes = platform::KeyedArchiver::archivedData(cacheData_, &error);
  // If archiving fails, the file on disk is left as it was.
  if (bytes.empty()) {
    KYN_LOG(0, "cache data not archived: {}", error);
    return;
  }
  // Written off this thread (the request thread takes answers): the store writer's. A failure is
  // told here in the service's log, as when this thread wrote the file.
  OrvoStoreWriter::shared().write(dataFilePath(), std::move(bytes), kFilePermissions, [](const std::string& why) {
    KYN_LOG(0, "cache data not written: {}", why);
  });
}

platform::Value CacheTable::dataForKey(const std::string& key) {
  KynAutoLock guard(&lock_);
  return cacheData_[key];
}

void CacheTable::setDataForKey(const std::string& key, const platform::Value& data) {
  KynAutoLock guard(&lock_);
  // A null value leaves the entry unchanged, but the file is still rewritten.
  if (!data.isNull()) cacheData_.set(key, data);
  writeFile();
}

void CacheTable::removeDataForKey(const std::string& key) {
  KynAutoLock guard(&lock_);
  // A missing key causes no write.
  if (!cacheData_.contains(key)) return;
  cacheData_.erase(key);
  writeFile();
}

platform::Value CacheTable::cacheData() {
  KynAutoLock guard(&lock_);
  return cacheData_;
}

void CacheTable::setCacheData(platform::Value data) {
  KynAutoLock guard(&lock_);
  // Anything but a dictionary becomes an empty one. Nothing is written to the file here.
  cacheData_ = data.isDictionary() ? std::move(data) : platform::Value::emptyDictionary();
}

// ---- helpers ----

void CacheTable::storeOrRemove(const std::string& key, const platform::Value& value) {
  // A null value means unset, so the key is removed instead of stored.
  if (value.isNull())
    removeDataForKey(key);
  else
    setDataForKey(key, value);
}

void CacheTable::storeList(const std::string& key, const std::optional<IpInfoList>& list) {
  storeOrRemove(key, list ? listValue(*list) : platform::Value());
}

std::optional<IpInfoList> CacheTable::listForKey(const std::string& key) {
  platform::Value value = dataForKey(key);
  // A stored value that is not an array counts as no list.
  if (!value.isArray()) return std::nullopt;
  IpInfoList list;
  for (const auto& v : value.array())
    if (auto ip = v.objectAs<IpInfo>()) list.push_back(ip);
  return list;
}

void CacheTable::storeText(const std::string& key, const std::optional<std::string>& text) {
  storeOrRemove(key, text ? platform::Value(*text) : platform::Value());
}

std::optional<std::string> CacheTable::textForKey(const std::string& key) {
  platform::Value value = dataForKey(key);
  if (!value.isString()) return std::nullopt;
  return value.string();
}

void CacheTable::storeObject(const std::string& key, const std::shared_ptr<platform::ValueObject>& object) {
  storeOrRemove(key, object ? platform::Value(object) : platform::Value());
}

// ---- typed accessors ----

void CacheTable::setDetectIpList(const std::optional<IpInfoList>& list) {
  storeList("DetectIpList", list);
}
std::optional<IpInfoList> CacheTable::getDetectIpList() {
  return listForKey("DetectIpList");
}
void CacheTable::setOptimumIpList(const std::optional<IpInfoList>& list) {
  storeList("OptimumIpList", list);
}
std::optional<IpInfoList> CacheTable::getOptimumIpList() {
  return listForKey("OptimumIpList");
}
void CacheTable::setInstalledIp(const std::shared_ptr<IpInfo>& ip) {
  storeObject("InstalledIp", ip);
}
std::shared_ptr<IpInfo> CacheTable::getInstalledIp() {
  return dataForKey("InstalledIp").objectAs<IpInfo>();
}

void CacheTable::setInstalledIpList(const std::optional<IpInfoList>& list) {
  storeList("InstalledIpList", list);
}
IpInfoList CacheTable::getInstalledIpList() {
  // Without a stored list, three fallback entries are built with apn 2, 1 and 3, in that order.
  if (auto list = listForKey("InstalledIpList")) return *list;
  auto a = builtInAddresses();
  return backupList({{a.backupUnicom, 2}, {a.backupMobile, 1}, {a.backupTelecom, 3}});
}

void CacheTable::setBackupRptIpList(const std::optional<IpInfoList>& list) {
  storeList("BackupRptIpList", list);
}
IpInfoList CacheTable::getBackupRptIpList() {
  if (auto list = listForKey("BackupRptIpList")) return *list;
  // The single report fallback uses apn 1.
  return backupList({{builtInAddresses().reportMobile, 1}});
}

void CacheTable::setBackupPicRptIpList(const std::optional<IpInfoList>& list) {
  storeList("BackupPicRptIpList", list);
}
IpInfoList CacheTable::getBackupPicRptIpList() {
  if (auto list = listForKey("BackupPicRptIpList")) return *list;
  auto a = builtInAddresses();
  // The picture-report fallbacks use apn 2 and 3.
  return backupList({{a.picReportUnicom, 2}, {a.picReportTelecom, 3}});
}

void CacheTable::setUid(const std::optional<platform::Data>& uid) {
  storeOrRemove("UID", uid ? platform::Value(*uid) : platform::Value());
}
std::optional<platform::Data> CacheTable::getUid() {
  platform::Value value = dataForKey("UID");
  // Only a data value counts; text under the same key is treated as unset.
  if (!value.isData()) return std::nullopt;
  return value.data();
}

void CacheTable::setLastestServerListTime(const platform::Value& time) {
  storeOrRemove("LastestServerListTime", time);
}
platform::Value CacheTable::getLastestServerListTime() {
  return dataForKey("LastestServerListTime");
}

void CacheTable::setAppInfo(const std::shared_ptr<AppInfo>& info) {
  storeObject("AppInfo", info);
}
std::shared_ptr<AppInfo> CacheTable::getAppInfo() {
  return dataForKey("AppInfo").objectAs<AppInfo>();
}
void CacheTable::setLogCtrlInfo(const std::shared_ptr<LogCtrlInfo>& info) {
  storeObject("LogCtrlInfo", info);
}
std::shared_ptr<LogCtrlInfo> CacheTable::getLogCtrlInfo() {
  return dataForKey("LogCtrlInfo").objectAs<LogCtrlInfo>();
}

void CacheTable::setLogUploadList(const std::optional<LogUploadList>& list) {
  KynAutoLock guard(&lock_);
  // A missing list removes the stored one.
  if (!list) {
    removeDataForKey("LogUploadList");
    return;
  }
  platform::Value::Array array;
  for (const auto& info : *list) array.emplace_back(std::static_pointer_cast<platform::ValueObject>(info));
  setDataForKey("LogUploadList", platform::Value(std::move(array)));
}

std::optional<LogUploadList> CacheTable::getLogUploadList() {
  platform::Value value = dataForKey("LogUploadList");
  if (!value.isArray()) return std::nullopt;
  LogUploadList list;
  // Entries that are not LogUploadInfo objects are dropped.
  for (const auto& v : value.array())
    if (auto info = v.objectAs<LogUploadInfo>()) list.push_back(info);
  return list;
}

void CacheTable::setTestIp(const std::optional<std::string>& ip) {
  storeText("TestIp", ip);
}
std::optional<std::string> CacheTable::getTestIp() {
  return textForKey("TestIp");
}
void CacheTable::setCommonParm(const std::shared_ptr<CommonParameter>& parameter) {
  storeObject("CommonParameter", parameter);
}
std::shared_ptr<CommonParameter> CacheTable::getCommonParm() {
  return dataForKey("CommonParameter").objectAs<CommonParameter>();
}
void CacheTable::setLocationIp(const std::optional<std::string>& ip) {
  storeText("LocationIp", ip);
}
std::optional<std::string> CacheTable::getLocationIp() {
  return textForKey("LocationIp");
}
void CacheTable::setDeviceInfo(const std::optional<std::string>& info) {
  storeText("DeviceInfo", info);
}
std::optional<std::string> CacheTable::getDeviceInfo() {
  return textForKey("DeviceInfo");
}
void CacheTable::setDeviceToken(const std::optional<std::string>& token) {
  storeText("DeviceToken", token);
}
std::optional<std::string> CacheTable::getDeviceToken() {
  return textForKey("DeviceToken");
}
void CacheTable::setConfigCookie(const std::optional<std::string>& cookie) {
  storeText("ConfigCookie", cookie);
}
std::optional<std::string> CacheTable::getConfigCookie() {
  return textForKey("ConfigCookie");
}
platform::Value CacheTable::getDNS() {
  return dataForKey("DNS");
}

void CacheTable::setPortList(const std::vector<int32_t>& ports) {
  // An empty list removes the entry, so the getter falls back to 80, 443, 8080 and 14000.
  storeOrRemove("PortList", ports.empty() ? platform::Value() : portsValue(ports));
}
std::vector<int32_t> CacheTable::getPortList() {
  platform::Value value = dataForKey("PortList");
  if (value.isArray() && !value.array().empty()) return portsOf(value);
  return {80, 443, 8080, 14000};
}

void CacheTable::setCDNPortList(const std::vector<int32_t>& ports) {
  // As with the TCP ports, an empty list removes the entry, and the getter then returns 80 alone.
  storeOrRemove("CDNPortList", ports.empty() ? platform::Value() : portsValue(ports));
}
std::vector<int32_t> CacheTable::getCDNPortList() {
  platform::Value value = dataForKey("CDNPortList");
  if (value.isArray() && !value.array().empty()) return portsOf(value);
  return {80};
}

void CacheTable::setHeartBeatInterval(int32_t seconds) {
  setDataForKey("HeartBeatInterval", platform::Value(seconds));
}
int32_t CacheTable::getHeartBeatInterval() {
  platform::Value value = dataForKey("HeartBeatInterval");
  // A missing or non-number value gives 60 seconds.
  return value.isNumber() ? value.intValue() : 60;
}

void CacheTable::setUseTestIp(bool use) {
  setDataForKey("UseTestIp", platform::Value(use));
}
bool CacheTable::getUseTestIp() {
  return dataForKey("UseTestIp").boolValue();
}

void CacheTable::setPushTime(uint32_t time) {
  setDataForKey("PushTime", platform::Value(time));
}
uint32_t CacheTable::getPushTime() {
  return dataForKey("PushTime").unsignedIntValue();
}

void CacheTable::setMsgKynFlag(int32_t flag) {
  // Stored as decimal text.
  setDataForKey("RvfKynFlag", platform::Value(std::to_string(flag)));
}
int32_t CacheTable::getRvfKynFlag() {
  platform::Value value = dataForKey("RvfKynFlag");
  // Only a missing entry gives -1; a stored value is read with intValue.
  return value.isNull() ? -1 : value.intValue();
}

void CacheTable::setTCPParallelConnCount(int32_t count) {
  // Zero or a negative count is ignored, and the stored value is kept.
  if (count <= 0) return;
  setDataForKey("TCPParallelConnCount", platform::Value(count));
}
int32_t CacheTable::getTCPParallelConnCount() {
  int32_t count = dataForKey("TCPParallelConnCount").intValue();
  // Missing or non-positive counts read as 2.
  return count > 0 ? count : 2;
}

void CacheTable::setHTTPParallelConnCount(int32_t count) {
  // Zero or a negative count is ignored, as for TCP.
  if (count <= 0) return;
  setDataForKey("HTTPParallelConnCount", platform::Value(count));
}
int32_t CacheTable::getHTTPParallelConnCount() {
  int32_t count = dataForKey("HTTPParallelConnCount").intValue();
  return count > 0 ? count : 2;
}

// ---- composite accessors ----

std::string CacheTable::getLatestKey(int32_t protocol, int32_t apn) {
  // Any non-zero protocol is http. For example, protocol 1 on apn 4 gives "LatestIP_http_4", and
  // protocol 0 on apn 2 gives "LatestIP_tcp_2".
  return fmt::format("LatestIP_{}_{}", protocol != 0 ? "http" : "tcp", apn);
}

platform::Value CacheTable::getLatestAvailableDict(int32_t protocol, int32_t apn) {
  return dataForKey(getLatestKey(protocol, apn));
}

std::shared_ptr<LatestIpModel> CacheTable::getLatestAvailableIp(int32_t protocol, int32_t apn,
                                                                const std::optional<std::string>& bssid) {
  // Apn 4 records are keyed by BSSID, so without one there is nothing to look up.
  if (apn == 4 && !bssid) return nullptr;
  platform::Value dict = getLatestAvailableDict(protocol, apn);
  if (!dict.isDictionary()) return nullptr;
  // Apn 4 looks up the BSSID; other apns look up their own number as text, e.g. "2" inside
  // "LatestIP_tcp_2".
  std::string subKey = apn == 4 ? *bssid : std::to_string(apn);
  return dict[subKey].objectAs<LatestIpModel>();
}

void CacheTable::setLatestAvailableIp(const std::shared_ptr<LatestIpModel>& model) {
  if (!model) return;
  auto bssid = model->apnInfo();
  // The model's apnInfo serves as the BSSID, and an apn 4 model without one is not stored.
  if (model->apnUse() == 4 && !bssid) return;
  std::string key = getLatestKey(model->protocol(), model->apnUse());
  platform::Value dict = dataForKey(key);
  if (!dict.isDictionary()) dict = platform::Value::emptyDictionary();
  std::string subKey = model->apnUse() == 4 ? *bssid : std::to_string(model->apnUse());
  // Only this model's sub-entry is replaced; other BSSIDs or apns under the same key are kept.
  dict.set(subKey, platform::Value(std::static_pointer_cast<platform::ValueObject>(model)));
  setDataForKey(key, dict);
}

double CacheTable::getLastIpTime(const std::string& key) {
  double now = platform::Clock::timeIntervalSinceReferenceDate();
  // An empty key returns the current time without storing anything.
  if (key.empty()) return now;
  platform::Value value = dataForKey(key);
  if (value.isNumber()) return value.doubleValue();
  // The first read of a key stores the current time, so later reads measure from that moment.
  updateLastIpTime(key);
  return now;
}

void CacheTable::updateLastIpTime(const std::string& key) {
  if (key.empty()) return;
  setDataForKey(key, platform::Value(platform::Clock::timeIntervalSinceReferenceDate()));
}

void CacheTable::setBssidEntry(const std::string& key, const std::string& bssid, const platform::Value& value) {
  // Read, change and write back as separate locked steps on the whole sub-dictionary.
  platform::Value dict = dataForKey(key);
  if (!dict.isDictionary()) dict = platform::Value::emptyDictionary();
  dict.set(bssid, value);
  setDataForKey(key, dict);
}

void CacheTable::setWifiOptimumIP(const std::string& ip, const platform::Value& port,
                                  const std::optional<std::string>& bssid) {
  std::string portText = port.isNull() ? "(null)" : port.description();
  // A port below 80 is rejected; 79 fails and 80 passes. A null port is logged as "(null)".
  if (ip.empty() || port.intValue() < 80) {
    KYN_LOG(0, "setWifiOptimumIP: ip or port data error. ip = {}, port = {}", ip, portText);
    return;
  }
  if (!bssid || bssid->empty()) {
    KYN_LOG(0, "setWifiOptimumIP: current wifi bssid is empty");
    return;
  }
  KYN_LOG(2, "setWifiOptimumIP ip {}, port {}, bssid {}", ip, portText, *bssid);
  // Address and port go into two dictionaries under the same BSSID, so the two getters answer for
  // the same network.
  setBssidEntry("WifiOptimalIP", *bssid, platform::Value(ip));
  setBssidEntry("WifiOptimalPort", *bssid, port);
}

std::optional<std::string> CacheTable::getWifiOptimumIp(int32_t apn, const std::optional<std::string>& bssid) {
  // Only apn 4 with a non-empty BSSID can have a stored address.
  if (apn != 4 || !bssid || bssid->empty()) return std::nullopt;
  platform::Value value = dataForKey("WifiOptimalIP")[*bssid];
  if (!value.isString()) return std::nullopt;
  return value.string();
}

std::optional<std::vector<int32_t>> CacheTable::getWifiOptimumPort(int32_t apn,
                                                                   const std::optional<std::string>& bssid) {
  if (apn != 4 || !bssid || bssid->empty()) return std::nullopt;
  platform::Value value = dataForKey("WifiOptimalPort")[*bssid];
  if (!value.isNumber()) return std::nullopt;
  // The single stored port is returned as a one-element list.
  return std::vector<int32_t>{value.intValue()};
}

void CacheTable::setWifiCarrierType(const std::string& bssid, const std::string& carrier) {
  // An empty BSSID or carrier is logged and nothing is stored.
  if (bssid.empty() || carrier.empty()) {
    KYN_LOG(0, "setWifiCarrierType, bssid({}) or carrier({}) invalid ", bssid, carrier);
    return;
  }
  setBssidEntry("WifiBssidCarrier", bssid, platform::Value(carrier));
}

std::optional<std::string> CacheTable::getWifiCarrierType(const std::string& bssid) {
  // An empty BSSID is logged and read as unset.
  if (bssid.empty()) {
    KYN_LOG(0, "getWifiCarrierType, bssid({}) invalid ", bssid);
    return std::nullopt;
  }
  platform::Value value = dataForKey("WifiBssidCarrier")[bssid];
  if (!value.isString()) return std::nullopt;
  return value.string();
}
