#pragma once
// CacheTable: everything the network service remembers across launches, one key/value table kept
// in memory and mirrored to Documents/kynCacheData.plist (a keyed archive of the whole table,
// replaced atomically on every store, readable and writable by the owner only because it holds
// the login tickets). Values are property-list values or archivable records (IpInfo, AppInfo,
// LogCtrlInfo, LogUploadInfo, CommonParameter, the address strategy's LatestIpModel).
//
// The core operations hold one recursive lock for their whole work, archiving and writing
// included, so the file always holds a consistent snapshot. Composite accessors read and then
// store in two locked steps.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/Configuration/IpInfo.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class AppInfo;
class CommonParameter;
class LatestIpModel;
class LogCtrlInfo;
class LogUploadInfo;

using LogUploadList = std::vector<std::shared_ptr<LogUploadInfo>>;

class CacheTable {
 public:
  static constexpr const char* kFileName = "kynCacheData.plist";
  // Owner read and write only.
  static constexpr uint32_t kFilePermissions = 0600;

  // The built-in addresses used when the server has delivered no list (deployment data).
  struct BuiltInAddresses {
    std::string backupUnicom, backupMobile, backupTelecom;  // "InstalledIpList", in this order
    std::string reportMobile;                               // "BackupRptIpList"
    std::string picReportUnicom, picReportTelecom;          // "BackupPicRptIpList"
  };
  static BuiltInAddresses builtInAddresses();
  static void setBuiltInAddresses(BuiltInAddresses addresses);

  // The one table, loaded from the file on first use.
  static std::shared_ptr<CacheTable> sharedInstance();
  // Forgets the table (the next use loads the file of the current sandbox again).
  static void resetForTesting();
  // Registers the archivable records of the configuration with the keyed unarchiver.
  static void registerRecordClasses();

  static std::string dataFilePath();

  // ---- core ----
  // The stored value, or null.
  platform::Value dataForKey(const std::string& key);
  // Puts a non-null value under the key, then rewrites the whole file (also for a null value).
  void setDataForKey(const std::string& key, const platform::Value& data);
  // Removes the key and rewrites the file.
  void removeDataForKey(const std::string& key);
  platform::Value cacheData();
  void setCacheData(platform::Value data);

  // ---- typed accessors: a setter given none removes the key ----
  void setDetectIpList(const std::optional<IpInfoList>& list);
  std::optional<IpInfoList> getDetectIpList();
  void setOptimumIpList(const std::optional<IpInfoList>& list);
  std::optional<IpInfoList> getOptimumIpList();
  void setInstalledIp(const std::shared_ptr<IpInfo>& ip);
  std::shared_ptr<IpInfo> getInstalledIp();
  void setInstalledIpList(const std::optional<IpInfoList>& list);
  // The stored list when present (even empty), else the built-in backup servers.
  IpInfoList getInstalledIpList();
  void setBackupRptIpList(const std::optional<IpInfoList>& list);
  IpInfoList getBackupRptIpList();
  void setBackupPicRptIpList(const std::optional<IpInfoList>& list);
  IpInfoList getBackupPicRptIpList();
  void setUid(const std::optional<platform::Data>& uid);
  std::optional<platform::Data> getUid();
  void setLastestServerListTime(const platform::Value& time);
  platform::Value getLastestServerListTime();
  void setAppInfo(const std::shared_ptr<AppInfo>& info);
  std::shared_ptr<AppInfo> getAppInfo();
  void setLogCtrlInfo(const std::shared_ptr<LogCtrlInfo>& info);
  std::shared_ptr<LogCtrlInfo> getLogCtrlInfo();
  void setLogUploadList(const std::optional<LogUploadList>& list);
  std::optional<LogUploadList> getLogUploadList();
  void setTestIp(const std::optional<std::string>& ip);
  std::optional<std::string> getTestIp();
  void setCommonParm(const std::shared_ptr<CommonParameter>& parameter);
  std::shared_ptr<CommonParameter> getCommonParm();
  void setLocationIp(const std::optional<std::string>& ip);
  std::optional<std::string> getLocationIp();
  void setDeviceInfo(const std::optional<std::string>& info);
  std::optional<std::string> getDeviceInfo();
  void setDeviceToken(const std::optional<std::string>& token);
  std::optional<std::string> getDeviceToken();
  void setConfigCookie(const std::optional<std::string>& cookie);
  std::optional<std::string> getConfigCookie();
  platform::Value getDNS();

  // An empty list removes the key; the getters answer the defaults then.
  void setPortList(const std::vector<int32_t>& ports);
  std::vector<int32_t> getPortList();  // 80, 443, 8080, 14000
  void setCDNPortList(const std::vector<int32_t>& ports);
  std::vector<int32_t> getCDNPortList();  // 80

  void setHeartBeatInterval(int32_t seconds);
  int32_t getHeartBeatInterval();  // 60
  void setUseTestIp(bool use);
  bool getUseTestIp();
  void setPushTime(uint32_t time);
  uint32_t getPushTime();
  void setMsgKynFlag(int32_t flag);  // stored as decimal text
  int32_t getRvfKynFlag();           // -1
  // A count of 0 or less is ignored; the getters answer 2 for none.
  void setTCPParallelConnCount(int32_t count);
  int32_t getTCPParallelConnCount();
  void setHTTPParallelConnCount(int32_t count);
  int32_t getHTTPParallelConnCount();

  // ---- composite accessors ----
  // "LatestIP_tcp_<apn>" for protocol 0, "LatestIP_http_<apn>" otherwise.
  static std::string getLatestKey(int32_t protocol, int32_t apn);
  platform::Value getLatestAvailableDict(int32_t protocol, int32_t apn);
  std::shared_ptr<LatestIpModel> getLatestAvailableIp(int32_t protocol, int32_t apn,
                                                      const std::optional<std::string>& bssid);
  void setLatestAvailableIp(const std::shared_ptr<LatestIpModel>& model);
  // Seconds since the reference date of the key's time stamp; an absent key first stores now.
  double getLastIpTime(const std::string& key);
  void updateLastIpTime(const std::string& key);
  void setWifiOptimumIP(const std::string& ip, const platform::Value& port, const std::optional<std::string>& bssid);
  std::optional<std::string> getWifiOptimumIp(int32_t apn, const std::optional<std::string>& bssid);
  std::optional<std::vector<int32_t>> getWifiOptimumPort(int32_t apn, const std::optional<std::string>& bssid);
  void setWifiCarrierType(const std::string& bssid, const std::string& carrier);
  std::optional<std::string> getWifiCarrierType(const std::string& bssid);

  CacheTable();

 private:
  void load();
  void writeFile();  // lock held
  void storeOrRemove(const std::string& key, const platform::Value& value);
  void storeList(const std::string& key, const std::optional<IpInfoList>& list);
  std::optional<IpInfoList> listForKey(const std::string& key);
  void storeText(const std::string& key, const std::optional<std::string>& text);
  std::optional<std::string> textForKey(const std::string& key);
  void storeObject(const std::string& key, const std::shared_ptr<platform::ValueObject>& object);
  void setBssidEntry(const std::string& key, const std::string& bssid, const platform::Value& value);

  std::recursive_mutex lock_;
  platform::Value cacheData_;
};
